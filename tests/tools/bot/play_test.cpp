// The play behaviour in process, without a server: a bot on a map built in code with an enemy
// placed by the test, its sent messages logged. Aim by skill, sight, roles and teams, replans.
#include <gtest/gtest.h>

#include <cmath>

#include "common/protocol/playerinit.h"
#include "common/world/physics.h"
#include "tools/bot/combat.h"
#include "tools/bot/play.h"
#include "tools/bot/roles.h"

namespace {

constexpr int FLOOR = 40;
constexpr float FRAME = 1.0f / 60.0f;

// A joined bot of team 0 at (100, 100) and an enemy of team 1 at (ex, 100), on flat ground
// with an optional wall across x = 110. The enemy Intel lies behind the bot, so it walks away.
std::unique_ptr<Bot> arena(int skill, int ex, bool wall) {
    auto b = botcreate(true);
    mapfromsolid(*b->world, [wall](int x, int y, int z) {
        return z >= FLOOR || (wall && x == 110 && y >= 80 && y <= 120 && z >= FLOOR - 12);
    }, 0x406040);
    b->behaviour = BOT_PLAY;
    b->skill = skill;
    b->log = true;
    b->self = 0;
    b->spawned = true;
    gamesrand(b->rand, 7);
    Player& me = b->players[0];
    playerinit(me, 0, 0, 0, TOOL_WEAPON, 0x7F7F7F, 0, "bot", nullptr);
    playerspawn(b->world->map, me, 100, 100, nullptr);
    Player& foe = b->players[1];
    playerinit(foe, 1, 0, 1, TOOL_WEAPON, 0x7F7F7F, 0, "foe", nullptr);
    playerspawn(b->world->map, foe, ex, 100, nullptr);
    int objects[4][2] = {{95, 100}, {60, 100}, {90, 100}, {400, 300}};
    for (int k = 0; k < 4; k++) {
        b->objects.pos[k][0] = objects[k][0];
        b->objects.pos[k][1] = objects[k][1];
        b->objects.pos[k][2] = FLOOR;
    }
    return b;
}

// Runs the bot until `until` seconds; returns the time of its first hit report, or -1.
float firsthit(Bot& b, float until, int* victim = nullptr) {
    for (float t = FRAME; t < until; t += FRAME) {
        botplaytick(b, FRAME, t);
        for (const BotMessage& m : b.outbox) {
            if ((m.bytes[0] & 15) != MSG_HIT) continue;
            if (victim) *victim = m.bytes[1];
            return t;
        }
    }
    return -1.0f;
}

int sent(const Bot& b, int type) {
    int n = 0;
    for (const BotMessage& m : b.outbox) n += (m.bytes[0] & 15) == type;
    return n;
}

class Aim : public ::testing::TestWithParam<int> {};

TEST_P(Aim, HitsATargetInPlainViewSoonAfterItsReaction) {
    int skill = GetParam();
    auto b = arena(skill, 118, false);
    int victim = -1;
    float t = firsthit(*b, 6.0f, &victim);
    const float reaction = botskill(skill).reaction;
    ASSERT_GT(t, 0.0f) << "never hit";
    EXPECT_EQ(victim, 1);
    EXPECT_GE(t, reaction) << "no shot before the reaction time";
    EXPECT_LE(t, reaction + 1.6f);
    // The view went to the server before the hit, as the server checks the hit against it.
    int facing = -1, hit = -1;
    for (size_t i = 0; i < b->outbox.size(); i++) {
        int type = b->outbox[i].bytes[0] & 15;
        if (type == MSG_FACING) facing = static_cast<int>(i);
        if (type == MSG_HIT && hit < 0) hit = static_cast<int>(i);
    }
    EXPECT_LT(facing, hit);
    EXPECT_GE(facing, 0);
}

INSTANTIATE_TEST_SUITE_P(BySkill, Aim, ::testing::Values(0, 1, 2, 3));

TEST(Aim, AHigherSkillReactsAndHitsSooner) {
    float gentle = firsthit(*arena(0, 118, false), 6.0f);
    float hard = firsthit(*arena(3, 118, false), 6.0f);
    ASSERT_GT(hard, 0.0f);
    EXPECT_TRUE(gentle < 0.0f || hard < gentle);
}

TEST(Aim, DoesNotShootAtAnEnemyBehindAWall) {
    auto b = arena(3, 118, true);
    EXPECT_LT(firsthit(*b, 4.0f), 0.0f);
    EXPECT_EQ(sent(*b, MSG_GRENADE), 0) << "it never saw the enemy, so no grenade either";
    EXPECT_EQ(b->play->target, -1);
}

TEST(Aim, ShotsKeepTheWeaponsRateAndClip) {
    auto b = arena(3, 118, false);
    b->objects.pos[OBJ_GREEN_INTEL][0] = 101;  // its errand is where it stands: it stays in the fight
    for (float t = FRAME; t < 12.0f; t += FRAME) botplaytick(*b, FRAME, t);
    // Semi-automatic rifle: at most one round per 0.5 s, ten in a clip, then a 2.5 s reload.
    std::vector<float> shots;
    for (const BotMessage& m : b->outbox)
        if ((m.bytes[0] & 15) == MSG_HIT) shots.push_back(m.time);
    ASSERT_GE(b->play->shots, 11);
    EXPECT_LE(b->play->shots, 1 + static_cast<int>((12.0f - 2.5f) / 0.5f));
    EXPECT_EQ(b->players[0].clip + b->players[0].reserve + b->play->shots, 60);
}

struct RoleCase {
    const char* name;
    int health;
    bool carrying;        // the bot carries the enemy Intel
    bool enemycarrier;    // an enemy carries the own Intel
    int slot;             // the bot's slot (the fourth of a team defends)
    BotRole role;
    int goalobject;       // the object it heads for, -1 the enemy carrier
    int foex = 300;       // where the enemy stands (x; the bot is at 100)
};

const RoleCase ROLES[] = {
    {"AttackerGoesForTheEnemyIntel", 100, false, false, 0, ROLE_ATTACK, OBJ_GREEN_INTEL},
    {"LowOnHealthGoesHome", 20, false, false, 0, ROLE_RETREAT, OBJ_BLUE_BASE},
    {"CarrierTakesTheIntelHome", 20, true, false, 0, ROLE_CARRY, OBJ_BLUE_BASE},
    {"DefenderStaysByItsIntel", 100, false, false, 3, ROLE_DEFEND, OBJ_BLUE_INTEL},
    {"DefenderHuntsTheEnemyCarrier", 100, false, true, 3, ROLE_HUNT, -1},
    {"HurtDefenderHuntsRatherThanRefills", 20, false, true, 3, ROLE_HUNT, -1},
    {"AttackerFarFromTheEnemyCarrierAttacks", 100, false, true, 0, ROLE_ATTACK, OBJ_GREEN_INTEL},
    {"AttackerNearTheEnemyCarrierHuntsIt", 100, false, true, 0, ROLE_HUNT, -1, 160},
};

void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.name; }

class Role : public ::testing::TestWithParam<RoleCase> {};

TEST_P(Role, FollowsTheStateOfTheMatch) {
    const RoleCase& c = GetParam();
    auto b = arena(2, c.foex, false);
    // Team mates in the slots below the bot's, so its place in the team is its slot.
    for (int q = 0; q < c.slot; q++) {
        playerinit(b->players[q + 2], q + 2, 0, 0, TOOL_WEAPON, 0x7F7F7F, 0, "mate", nullptr);
    }
    if (c.slot) {
        std::swap(b->players[0], b->players[c.slot + 2]);
        b->self = c.slot + 2;
        b->players[b->self].slot = b->self;
    }
    Player& me = b->players[b->self];
    me.health = c.health;
    me.has_intel = c.carrying;
    if (c.carrying) b->objects.intel_carrier[0] = b->self;
    if (c.enemycarrier) b->objects.intel_carrier[1] = 1;
    int goal[3];
    EXPECT_EQ(rolechoose(*b, me, goal), c.role) << rolename(rolechoose(*b, me, goal));
    int want[2] = {static_cast<int>(b->players[1].pos[0]), static_cast<int>(b->players[1].pos[1])};
    if (c.goalobject >= 0) want[0] = b->objects.pos[c.goalobject][0], want[1] = b->objects.pos[c.goalobject][1];
    EXPECT_NEAR(goal[0], want[0], 1);
    EXPECT_NEAR(goal[1], want[1], 1);
}

INSTANTIATE_TEST_SUITE_P(Roles, Role, ::testing::ValuesIn(ROLES),
                         [](const ::testing::TestParamInfo<RoleCase>& i) { return std::string(i.param.name); });

TEST(Roles, AHurtBotFarFromItsBaseFightsOn) {
    auto b = arena(2, 300, false);
    b->objects.pos[OBJ_BLUE_BASE][0] = 40;  // 60 units behind it, too far to walk for a refill
    b->players[0].health = 20;
    int goal[3];
    EXPECT_EQ(rolechoose(*b, b->players[0], goal), ROLE_ATTACK);
}

TEST(Roles, EscortsWalkAheadOfTheirCarrierAndAttackersWaitForTheirMates) {
    auto b = arena(2, 300, false);
    Player& mate = b->players[2];
    playerinit(mate, 2, 0, 0, TOOL_WEAPON, 0x7F7F7F, 0, "mate", nullptr);
    playerspawn(b->world->map, mate, 130, 100, nullptr);
    int goal[3];
    // The mate carries the enemy Intel home to the base at x 90: the escort heads 12 units
    // ahead of it on that way and 7 to one side, out of the blast of a grenade at the carrier.
    b->objects.intel_carrier[0] = 2;
    mate.has_intel = 1;
    EXPECT_EQ(rolechoose(*b, b->players[0], goal), ROLE_ESCORT);
    EXPECT_NEAR(goal[0], 118, 1);
    EXPECT_NEAR(std::abs(goal[1] - 100), 7, 1);
    // Nobody carries; the enemy Intel lies 60 units ahead of the bot and the mate is 30 units
    // behind: the bot waits, for at most its time.
    b->objects.intel_carrier[0] = -1;
    mate.has_intel = 0;
    b->objects.pos[OBJ_GREEN_INTEL][0] = 160;
    playerspawn(b->world->map, mate, 70, 100, nullptr);
    EXPECT_EQ(rolechoose(*b, b->players[0], goal), ROLE_GATHER);
    EXPECT_EQ(rolechoose(*b, b->players[0], goal, GATHER_SECONDS), ROLE_ATTACK);
    // A mate ahead of it: it follows at once.
    playerspawn(b->world->map, mate, 140, 100, nullptr);
    EXPECT_EQ(rolechoose(*b, b->players[0], goal), ROLE_ATTACK);
}

// The enemy (player 1 at x 300) carries the bot's Intel; the bot is an attacker of rank 0,
// 200 units from it. It hunts the carrier only when the carrier would score first.
TEST(Roles, TheWholeTeamHuntsAnEnemyCarrierThatWouldScoreFirst) {
    auto b = arena(2, 300, false);
    b->objects.intel_carrier[1] = 1;
    b->players[1].has_intel = 1;
    int goal[3];
    EXPECT_EQ(rolechoose(*b, b->players[0], goal), ROLE_ATTACK) << "it is 220 units from its base";
    b->objects.pos[OBJ_GREEN_BASE][0] = 320, b->objects.pos[OBJ_GREEN_BASE][1] = 120;
    EXPECT_EQ(rolechoose(*b, b->players[0], goal), ROLE_HUNT) << "it is 28 units from its base";
    // A mate carries the enemy Intel towards the own base at x 90.
    Player& mate = b->players[2];
    playerinit(mate, 2, 0, 0, TOOL_WEAPON, 0x7F7F7F, 0, "mate", nullptr);
    mate.has_intel = 1;
    b->objects.intel_carrier[0] = 2;
    playerspawn(b->world->map, mate, 150, 100, nullptr);
    EXPECT_EQ(rolechoose(*b, b->players[0], goal), ROLE_HUNT) << "the mate has 60 units to go";
    playerspawn(b->world->map, mate, 100, 110, nullptr);
    EXPECT_EQ(rolechoose(*b, b->players[0], goal), ROLE_ESCORT) << "the mate has 14 units to go";
}

TEST(Play, ALowBotWalksToItsBase) {
    auto b = arena(2, 300, false);
    b->players[0].health = 20;
    for (float t = FRAME; t < 3.0f; t += FRAME) botplaytick(*b, FRAME, t);
    EXPECT_EQ(b->play->role, ROLE_RETREAT);
    EXPECT_LT(b->players[0].pos[0], 97.0f) << "it walked from x 100 towards its base at x 90";
}

// The enemy at x 90 throws a grenade that lands between it and the bot at x 100, on the
// bot's way to the enemy Intel at x 60: the bot runs from it instead of walking on into it.
TEST(Play, RunsFromAnEnemyGrenadeThatLandsNear) {
    auto b = arena(2, 90, false);
    botplaytick(*b, FRAME, FRAME);
    Player& foe = b->players[1];
    const float lob[3] = {0.8f, 0.0f, 0.6f};
    playerview(foe, lob);
    float land[3];
    ASSERT_TRUE(combatgrenadelanding(b->world->map, foe, land));
    auto away = [&] { return std::hypot(b->players[0].pos[0] - land[0], b->players[0].pos[1] - land[1]); };
    const float before = away();
    ASSERT_LT(before, 12.0f);
    uint8_t buf[MSG_MAX];
    botapply(*b, buf, msgencode(buf, MsgGrenadeServer{1, 1.5f}));
    for (float t = 2 * FRAME; t < 1.5f; t += FRAME) botplaytick(*b, FRAME, t);
    EXPECT_GT(away(), before + 4.0f);
}

TEST(Play, AnEditNearThePathBringsANewPlan) {
    auto b = arena(2, 300, false);
    for (float t = FRAME; t < 0.5f; t += FRAME) botplaytick(*b, FRAME, t);
    ASSERT_FALSE(b->play->path.steps.empty());
    const NavStep& ahead = b->play->path.steps.back();
    b->play->replan_at = 100.0f;
    uint8_t buf[MSG_MAX];
    size_t len = msgencode(buf, MsgBlockServer{BLOCK_BUILD, ahead.x, ahead.y, FLOOR - 1, 1});
    botapply(*b, buf, len);
    EXPECT_EQ(b->play->replan_at, 0.0f);
    len = msgencode(buf, MsgBlockServer{BLOCK_BUILD, 400, 400, FLOOR - 1, 1});
    b->play->replan_at = 100.0f;
    botapply(*b, buf, len);
    EXPECT_EQ(b->play->replan_at, 100.0f) << "a far edit leaves the plan";
}

// The bot walks to the enemy Intel across an obstacle; the test plays the server's part for
// its edits (each MSG_BLOCK sent comes back and changes the bot's map).
struct CrossCase {
    const char* name;
    bool (*solid)(int x, int y, int z);
    int goalz;
    bool digs, picks, builds;  // picks: digs by pickaxe
    bool stairs;               // builds a block straight on top of the one it built before
};

bool wallmap(int x, int, int z) { return z >= FLOOR || ((x == 108 || x == 109) && z >= FLOOR - 8); }
bool trenchmap(int x, int, int z) { return z >= 63 || (z >= FLOOR && (x < 106 || x > 108)); }
bool cliffmap(int x, int, int z) { return z >= (x >= 108 ? FLOOR - 5 : FLOOR); }
bool overhangmap(int x, int, int z) { return z >= FLOOR || (x >= 111 && z >= FLOOR - 7) || (x == 110 && z == FLOOR - 7); }
// A slab three levels thick floating six levels over the ground, with no cliff under it to
// lean steps on or dig into.
bool slabmap(int x, int, int z) { return z >= FLOOR || (x >= 110 && z >= FLOOR - 9 && z <= FLOOR - 7); }
// A wall over a gap one level high: two voxels of the passage to take, too low to crouch.
bool gapmap(int x, int, int z) { return z >= FLOOR || ((x == 108 || x == 109) && z >= FLOOR - 8 && z <= FLOOR - 2); }

const CrossCase CROSSINGS[] = {
    {"DigsThroughAWall", wallmap, FLOOR, true, false, false, false},
    {"PicksThroughALowGap", gapmap, FLOOR, true, true, false, false},
    {"BridgesATrench", trenchmap, FLOOR, false, false, true, false},
    {"BuildsStepsUpACliff", cliffmap, FLOOR - 5, false, false, true, false},
    // Steps built up to the ledge, the ledge's voxel over the head picked away, a ramp dug
    // into the cliff: quicker than stairs on supports, and fewer blocks.
    {"ClimbsUpUnderAnOverhang", overhangmap, FLOOR - 7, true, true, true, false},
    // Nothing to dig on the way up: a stair whose every step stands on a support built first,
    // up to the slab's side.
    {"ClimbsStairsOnSupportsOntoASlabInTheAir", slabmap, FLOOR - 9, false, false, true, true},
};

void PrintTo(const CrossCase& c, std::ostream* os) { *os << c.name; }

class Cross : public ::testing::TestWithParam<CrossCase> {};

TEST_P(Cross, ReachesTheFarSideWithItsTools) {
    const CrossCase& c = GetParam();
    auto b = arena(2, 300, false);
    mapfromsolid(*b->world, [&c](int x, int y, int z) { return c.solid(x, y, z); }, 0x406040);
    playerspawn(b->world->map, b->players[0], 100, 100, nullptr);
    b->objects.pos[OBJ_GREEN_INTEL][0] = 114;
    b->objects.pos[OBJ_GREEN_INTEL][2] = c.goalz;
    size_t seen = 0;
    float lowest = 0.0f;
    int stairs = 0;
    MsgBlockClient built{-1, 0, 0, 0};
    for (float t = FRAME; t < 40.0f && b->players[0].pos[0] < 113.0f; t += FRAME) {
        botplaytick(*b, FRAME, t);
        // A block built straight on top of the bot's previous one is a stair level.
        for (size_t k = seen; k < b->outbox.size(); k++) {
            const std::vector<uint8_t>& m = b->outbox[k].bytes;
            MsgBlockClient req{};
            if ((m[0] & 15) != MSG_BLOCK || !msgdecode(m.data(), m.size(), req) || req.action != BLOCK_BUILD) continue;
            stairs += built.action == BLOCK_BUILD && req.x == built.x && req.y == built.y && req.z == built.z - 1;
            built = req;
        }
        seen = playechoedits(*b, seen);
        lowest = std::max(lowest, b->players[0].pos[2]);
    }
    EXPECT_GE(b->players[0].pos[0], 113.0f) << "stuck at x " << b->players[0].pos[0];
    EXPECT_LT(b->players[0].pos[2] + 2.25f, c.goalz + 0.5f) << "not up on the far side";
    EXPECT_LT(lowest, FLOOR) << "it never fell into the trench";
    EXPECT_EQ(b->play->digs > 0, c.digs);
    EXPECT_EQ(b->play->picks > 0, c.picks);
    EXPECT_EQ(b->play->builds > 0, c.builds);
    EXPECT_EQ(stairs > 0, c.stairs) << stairs << " stair levels";
}

INSTANTIATE_TEST_SUITE_P(Crossings, Cross, ::testing::ValuesIn(CROSSINGS),
                         [](const ::testing::TestParamInfo<CrossCase>& i) { return std::string(i.param.name); });

// The bot digs its way up out of a hole where nothing else climbs: from the water floor of a
// trench with sheer sides thirteen levels high, and from a cave too low to stand in. The test
// plays the server's part for its edits, as above.
struct HoleCase {
    const char* name;
    bool (*solid)(int x, int y, int z);
    float feet;      // the level the bot's feet rest on at the start
    bool crouched;
    int goal[2];     // the enemy Intel's x and level, on the ground beside the hole
    int firstdig;    // the level the first spade dig is aimed at, -1 any
};

bool deeptrenchmap(int x, int, int z) { return z >= 50 && (x < 96 || x > 104); }
bool lowcavemap(int x, int y, int z) {
    bool hollow = x >= 95 && x <= 112 && y >= 95 && y <= 105 && z >= FLOOR - 2 && z < FLOOR;
    return z >= FLOOR - 5 && !hollow;
}

// In the water the feet sink to level 64; the spade's dig about level 60 makes level 62 of the
// wall a floor, where a dig about 61 (the voxel straight ahead of the eye) would not.
const HoleCase HOLES[] = {
    {"OutOfADeepWaterTrench", deeptrenchmap, 64.0f, false, {110, 50}, 60},
    {"UpOutOfACaveTooLowToStandIn", lowcavemap, FLOOR, true, {120, FLOOR - 5}, -1},
};

void PrintTo(const HoleCase& c, std::ostream* os) { *os << c.name; }

class Hole : public ::testing::TestWithParam<HoleCase> {};

TEST_P(Hole, DigsItsWayUpAndOut) {
    const HoleCase& c = GetParam();
    auto b = arena(2, 300, false);
    mapfromsolid(*b->world, [&c](int x, int y, int z) { return c.solid(x, y, z); }, 0x406040);
    Player& me = b->players[0];
    me.key_crouch = c.crouched;
    me.pos[2] = c.feet - (c.crouched ? 1.36f : 2.26f);
    b->objects.pos[OBJ_GREEN_INTEL][0] = c.goal[0];
    b->objects.pos[OBJ_GREEN_INTEL][2] = c.goal[1];
    size_t seen = 0;
    int firstdig = -1;
    for (float t = FRAME; t < 40.0f && me.pos[0] < c.goal[0] - 1.0f; t += FRAME) {
        botplaytick(*b, FRAME, t);
        for (; seen < b->outbox.size(); seen++) {
            const std::vector<uint8_t>& m = b->outbox[seen].bytes;
            MsgBlockClient req{};
            if ((m[0] & 15) != MSG_BLOCK || !msgdecode(m.data(), m.size(), req)) continue;
            if (req.action == BLOCK_DIG3 && firstdig < 0) firstdig = req.z;
            uint8_t buf[MSG_MAX];
            size_t len = msgencode(buf, MsgBlockServer{req.action, req.x, req.y, req.z, 0});
            botapply(*b, buf, len);
        }
    }
    EXPECT_GE(me.pos[0], c.goal[0] - 1.0f) << "stuck at (" << me.pos[0] << ", " << me.pos[1] << ", " << me.pos[2] << ")";
    EXPECT_LT(me.pos[2] + 2.25f, c.goal[1] + 0.5f) << "not up on the ground";
    if (c.firstdig >= 0) {
        EXPECT_EQ(firstdig, c.firstdig);
    }
}

INSTANTIATE_TEST_SUITE_P(Holes, Hole, ::testing::ValuesIn(HOLES),
                         [](const ::testing::TestParamInfo<HoleCase>& i) { return std::string(i.param.name); });

TEST(Teams, ANewcomerJoinsTheSmallerTeamAndTheLastOfABigTeamMoves) {
    auto b = botcreate(false);
    int teams[] = {0, 0, 0, 1};
    for (int q = 0; q < 4; q++) playerinit(b->players[q], q, 0, teams[q], TOOL_WEAPON, 0, 0, "p", nullptr);
    EXPECT_EQ(roleteamtojoin(*b), 1);
    b->self = 2;
    EXPECT_TRUE(roleteamswitch(*b, b->players[2])) << "three against one: the highest Blue slot moves";
    b->self = 1;
    EXPECT_FALSE(roleteamswitch(*b, b->players[1])) << "only one of them";
    b->players[1].ingame = 0;
    b->self = 2;
    EXPECT_FALSE(roleteamswitch(*b, b->players[2])) << "two against one is even enough";
}

TEST(Play, BlockActionsStayBelowTheKick) {
    BotPlay s;
    int n = 0;
    while (playblockroom(s) && n < 20) s.block_actions++, n++;
    EXPECT_LE(n, 10) << "the server kicks at the twelfth action without decay";
}

}  // namespace

// The bot walks at an angle to the grid over ground that changes level: down a staircase of
// one-level steps, and out of the water two levels up onto the shore. The game time to the
// enemy Intel (deterministic at 60 frames a second) stays near what the physics allows: the
// bot heads straight across the levels, passes a step it drops over without turning back to
// it, and does not jump again once a jump has landed it on the shore (6.3 s and 5.0 s when
// it did).
struct WayCase {
    const char* name;
    bool (*solid)(int x, int y, int z);
    int from[2], to[3];
    float seconds;  // at most, in game time
};

bool stairsdownmap(int x, int, int z) { return z >= FLOOR - std::max(0, std::min(10, (124 - x) / 2)); }
bool shoremap(int x, int y, int z) { return z >= (x >= 110 || y >= 110 ? 62 : 63); }

const WayCase WAYS[] = {
    {"DownAStaircase", stairsdownmap, {124, 100}, {100, 112, FLOOR}, 5.5f},
    {"OutOfTheWater", shoremap, {100, 96}, {118, 104, 62}, 4.7f},
};

void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

class Way : public ::testing::TestWithParam<WayCase> {};

TEST_P(Way, CrossesTheLevelsNearlyAsFastAsTheGroundAllows) {
    const WayCase& c = GetParam();
    auto b = arena(2, 300, false);
    mapfromsolid(*b->world, [&c](int x, int y, int z) { return c.solid(x, y, z); }, 0x406040);
    playerspawn(b->world->map, b->players[0], c.from[0], c.from[1], nullptr);
    for (int i = 0; i < 3; i++) b->objects.pos[OBJ_GREEN_INTEL][i] = c.to[i];
    const Player& me = b->players[0];
    float t = FRAME;
    for (; t < 20.0f && std::hypot(me.pos[0] - c.to[0] - 0.5f, me.pos[1] - c.to[1] - 0.5f) > 1.0f; t += FRAME)
        botplaytick(*b, FRAME, t);
    EXPECT_LT(t, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Ways, Way, ::testing::ValuesIn(WAYS),
                         [](const ::testing::TestParamInfo<WayCase>& i) { return std::string(i.param.name); });
