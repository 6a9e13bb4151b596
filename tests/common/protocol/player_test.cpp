// Player setup against the model table and the weapon table, the build-colour generator and
// the game clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/protocol/buildcolor.h"
#include "common/protocol/gameclock.h"
#include "common/protocol/gamerand.h"
#include "common/protocol/playerinit.h"
#include "common/protocol/weapons.h"

namespace {

// A model table whose entries are told apart by address.
struct ModelTable {
    KV6Model model[MODEL_COUNT] = {};
    KV6Model* table[MODEL_COUNT];
    ModelTable() {
        // The table points into this object's own array, so a copy of the struct would still refer
        // to the original's models.
        for (int i = 0; i < MODEL_COUNT; i++) table[i] = &model[i];
    }
    // Pointer subtraction is valid only for entries of model. A null pointer, meaning no model
    // set, becomes -1.
    int index(const KV6Model* m) const { return m ? static_cast<int>(m - model) : -1; }
};

TEST(PlayerInit, ClientFormSetsUpAFreshPlayer) {
    ModelTable models;
    Player p{};
    // Leftovers from an earlier life, set so the checks below show that setup clears them.
    p.vel[0] = 3.0f;
    p.has_intel = 1;
    p.respawn_time = 99;
    ASSERT_EQ(playerinit(p, 7, 1, 1, TOOL_BLOCK, 0x123456, 12, "abcdefghijklmnopqrst", models.table), 1);

    EXPECT_EQ(p.slot, 7);
    EXPECT_EQ(p.weapon, 1);
    EXPECT_EQ(p.team, 1);
    EXPECT_EQ(p.tool, TOOL_BLOCK);
    EXPECT_EQ(p.color, 0x123456);
    EXPECT_EQ(p.score, 12);
    EXPECT_STREQ(p.name, "abcdefghijklmno");
    EXPECT_EQ(p.alive, 1);
    EXPECT_EQ(p.ingame, 1);
    EXPECT_EQ(p.has_intel, 0);
    EXPECT_EQ(p.vel[0], 0.0f);
    EXPECT_EQ(p.respawn_time, 0);
    EXPECT_EQ(p.blocks, 50);
    // Ammunition follows the weapon: weapon 1 starts with 30 and 120, weapon 0 with 10 and 50.
    EXPECT_EQ(p.clip, 30);
    EXPECT_EQ(p.reserve, 120);
    EXPECT_EQ(p.grenades, 2);
    EXPECT_EQ(p.health, 100);
    for (const float* v : {p.pos, p.eye}) {
        EXPECT_EQ(v[0], 256.0f);
        EXPECT_EQ(v[1], 256.0f);
        EXPECT_EQ(v[2], 128.0f);
    }
    EXPECT_EQ(p.strafe[0], 1.0f);
    EXPECT_EQ(p.down[2], 1.0f);
    EXPECT_EQ(p.forward[1], -1.0f);
    for (int slot : {int(PM_DEAD), int(PM_TORSO)}) EXPECT_EQ(p.models[slot].zaxis[2], 0.1f);
    EXPECT_EQ(models.index(p.models[PM_HELD].model), MODEL_BLOCK_3);
}

TEST(PlayerInit, TeamModelsForEachTeam) {
    ModelTable models;
    struct Case {
        int team;
        int dead, torso, arms, leg, head, intel;
    } cases[] = {{0, 18, 13, 15, 16, 12, 27}, {1, 25, 20, 22, 23, 19, 26}};
    for (const Case& c : cases) {
        Player p{};
        ASSERT_EQ(playerteammodels(p, c.team, models.table), 1);
        EXPECT_EQ(p.team, c.team);
        EXPECT_EQ(models.index(p.models[PM_DEAD].model), c.dead);
        EXPECT_EQ(models.index(p.models[PM_TORSO].model), c.torso);
        EXPECT_EQ(models.index(p.models[PM_ARMS].model), c.arms);
        EXPECT_EQ(models.index(p.models[PM_LEG1].model), c.leg);
        EXPECT_EQ(models.index(p.models[PM_LEG2].model), c.leg);
        EXPECT_EQ(models.index(p.models[PM_HEAD].model), c.head);
        EXPECT_EQ(models.index(p.models[PM_INTEL].model), c.intel);
    }
}

TEST(PlayerInit, HeldModelByToolAndWeapon) {
    ModelTable models;
    struct Case {
        int weapon, tool, model;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 2, 2}, {0, 3, 3}, {1, 3, 4}, {0, 4, 5}, {1, 9, 5}};
    for (const Case& c : cases) {
        Player p{};
        // Must be set before the call, which reads the weapon from the player.
        p.weapon = c.weapon;
        playertoolmodel(p, c.tool, models.table);
        EXPECT_EQ(models.index(p.models[PM_HELD].model), c.model) << "tool " << c.tool;
    }
}

TEST(PlayerInit, ServerFormKeepsTheConnectionAndHoldsNoModels) {
    Player p{};
    auto* peer = reinterpret_cast<_ENetPeer*>(&p);  // any non-null address stands for a peer
    p.connection = peer;
    p.team = -1;
    ASSERT_EQ(playerinitserver(p, 3, 0, 0, "Deuce"), 1);
    // Setup resets the player but has to carry the connection over, or the server would lose its
    // link to that peer.
    EXPECT_EQ(p.connection, peer);
    EXPECT_EQ(p.tool, TOOL_WEAPON);
    EXPECT_EQ(p.color, 0x7F7F7F);
    EXPECT_EQ(p.score, 0);
    EXPECT_EQ(p.clip, 10);
    EXPECT_EQ(p.reserve, 50);
    for (const ModelInstance& m : p.models) EXPECT_EQ(m.model, nullptr);
}

TEST(PlayerInit, RejectsValuesThatIndexFixedTables) {
    struct Case {
        // One value is out of range in each case, so no check can hide behind another.
        int slot, weapon, team, tool;
    } cases[] = {{32, 0, 0, 3}, {-1, 0, 0, 3}, {0, 2, 0, 3}, {0, 7, 0, 3}, {0, 0, 2, 3}, {0, 0, -1, 3},
                 {0, 0, 0, 5}};
    for (const Case& c : cases) {
        Player p{};
        p.score = 5;
        // The model table is null here, so a bad value must be refused before any model is looked
        // up. The score of 5 shows that the refusal also comes before the first write.
        EXPECT_EQ(playerinit(p, c.slot, c.weapon, c.team, c.tool, 0, 0, "x", nullptr), 0);
        EXPECT_EQ(p.score, 5) << "unchanged";
        EXPECT_EQ(p.ingame, 0);
    }
    Player p{};
    EXPECT_EQ(playerteammodels(p, 2, nullptr), 0);
}

TEST(PlayerInit, RefillAfterSwitchingToWeapon1) {
    Player p{};
    ASSERT_EQ(playerinitserver(p, 0, 0, 0, "a"), 1);
    p.blocks = 3;
    p.clip = 1;
    p.reserve = 0;
    p.grenades = 0;
    p.health = 20;
    // Changed directly, without a new setup: the refill must take its amounts from the current
    // weapon and not from the one the player started with.
    p.weapon = 1;
    playerrefill(p);
    EXPECT_EQ(p.blocks, 50);
    EXPECT_EQ(p.clip, 30);
    EXPECT_EQ(p.reserve, 120);
    EXPECT_EQ(p.grenades, 2);
    EXPECT_EQ(p.health, 100);
}

TEST(Weapons, DamageOnlyForHitCodes1To3) {
    const int codes[] = {0, 1, 2, 3, 4, -1};
    const int semi[] = {0, 49, 100, 33, 0, 0};
    const int smg[] = {0, 24, 49, 14, 0, 0};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(weapondamage(weaponfor(0), codes[i]), semi[i]);
        EXPECT_EQ(weapondamage(weaponfor(1), codes[i]), smg[i]);
    }
    // Comparing addresses proves the fallback is the table's own first entry, not an equal copy.
    EXPECT_EQ(&weaponfor(5), &WEAPON_TABLE[0]);  // bad numbers never index past the table
}

TEST(BuildColor, ScramblesLowBitsWithItsOwnSeed) {
    BuildColor a, b;
    EXPECT_EQ(buildcolor(a, 0x123456), 0x7F123457u);
    // The top byte is 0x7F and each colour channel differs from its input in the low three bits at
    // most: here 0x12 becomes 0x16, 0x34 stays and 0x56 becomes 0x50.
    EXPECT_EQ(buildcolor(a, 0x123456), 0x7F163450u);
    EXPECT_EQ(buildcolor(a, 0x123456), 0x7F103251u);
    EXPECT_EQ(buildcolor(b, 0x123456), 0x7F123457u);  // another program's generator is untouched
    // The seed after exactly three calls on a; the call on b in between must not have advanced it.
    EXPECT_EQ(a.seed, 0x7A52A6D7u);
}

TEST(GameRand, CStandardSequenceInEachOwnersState) {
    GameRand a, b;
    // The state starts at 1. One step gives 1 * 1103515245 + 12345 = 1103527590, and its bits 16
    // to 30 are 16838.
    for (int expected : {16838, 5758, 10113, 17515, 31051}) EXPECT_EQ(gamerand(a), expected);
    EXPECT_EQ(gamerand(b), 16838);
    gamesrand(b, 7);
    EXPECT_EQ(gamerand(b), 19564);
}

TEST(GameClock, CountsSecondsFromItsStart) {
    GameClock clock;
    gameclockstart(clock);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    double t = gameclockread(clock);
    // The bound is a little under the 30 ms slept, to allow for timer granularity.
    EXPECT_GE(t, 0.025);
    // Reading also stores the result in the clock, so code that looks at clock.time sees the last
    // reading and not the present moment.
    EXPECT_EQ(clock.time, t);
    gameclockstart(clock);
    EXPECT_LT(gameclockread(clock), t);
}

// After 30 days of uptime the clock still tells milliseconds apart (a float's step there is
// a quarter of a second).
TEST(GameClock, KeepsMillisecondsAfterThirtyDays) {
    GameClock clock;
    const double month = 30.0 * 24 * 3600;
    // The second argument is the time the clock starts from, which stands in for a month of
    // waiting.
    gameclockstart(clock, month);
    double a = gameclockread(clock);
    EXPECT_GE(a, month);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    double b = gameclockread(clock);
    EXPECT_GE(b - a, 0.0025);
    // A loose upper bound, because a busy machine may wake the thread late.
    EXPECT_LT(b - a, 1.0);
}

}  // namespace
