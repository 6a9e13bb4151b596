// The path planner on small maps built in code: one row per situation a bot meets.
#include <gtest/gtest.h>

#include <functional>

#include "common/world/pieces.h"
#include "common/world/query.h"
#include "tools/bot/nav.h"

namespace {

constexpr int FLOOR = 40;

struct PlanCase {
    const char* name;
    std::function<bool(int x, int y, int z)> solid;  // the map; level 63 is always solid
    int start[2], goal[3];
    bool dig, build;
    bool found;
    int digs, builds;                                // moves of each kind the path must have
    bool crouch;                                     // some step only fits a crouched player
    std::function<void(World&)> edit;                // applied after the first plan, if any
    int startz = FLOOR;
};

int count(const NavPath& p, NavMove move) {
    int n = 0;
    for (const NavStep& s : p.steps) n += s.move == move;
    return n;
}

bool flat(int, int, int z) { return z >= FLOOR; }

// Water between sheer sides: the trench x 106..109 holds only the water floor, the ground
// beside it has its top at level `ground`.
template <int ground>
bool trench(int x, int, int z) { return z >= ground && (x < 106 || x > 109); }

// A sealed cave under a roof three levels thick, `high` levels high.
template <int high>
bool cave(int x, int y, int z) {
    bool hollow = x >= 95 && x <= 112 && y >= 95 && y <= 105 && z >= FLOOR - high && z < FLOOR;
    return z >= FLOOR - high - 3 && !hollow;
}

const PlanCase CASES[] = {
    {"StraightOnFlatGround", flat, {100, 100}, {120, 100, FLOOR}, true, true, true, 0, 0, false, nullptr},
    {"AroundAShortWall",
     [](int x, int y, int z) { return z >= FLOOR || (x == 110 && y >= 96 && y <= 104 && z >= FLOOR - 10); },
     {100, 100}, {120, 100, FLOOR}, true, true, true, 0, 0, false, nullptr},
    {"ThroughALongWallByDigging",
     [](int x, int y, int z) { return z >= FLOOR || (x == 110 && y <= 300 && z >= FLOOR - 10); },
     {100, 100}, {120, 100, FLOOR}, true, true, true, 1, 0, false, nullptr},
    {"UpACliffByBuildingSteps",
     [](int x, int, int z) { return z >= (x >= 110 ? FLOOR - 6 : FLOOR); },
     {100, 100}, {115, 100, FLOOR - 6}, false, true, true, 0, 4, false, nullptr},
    {"AcrossAGapByABridge",
     [](int x, int, int z) { return z >= FLOOR && (x < 110 || x > 113); },
     {100, 100}, {120, 100, FLOOR}, false, true, true, 0, 4, false, nullptr},
    {"ReplansWhenAnEditCutsThePath", flat, {100, 100}, {120, 100, FLOOR}, false, false, true, 0, 0, false,
     [](World& w) {
         for (int y = 90; y <= 110; y++)
             for (int z = FLOOR - 4; z < FLOOR; z++) voxbuild(w, 110, y, z, 0x808080);
     }},
    {"NoWayThroughAOneVoxelGapStanding",
     [](int x, int y, int z) {
         bool wall = x == 110 && z >= FLOOR - 10 && !(y == 100 && z == FLOOR - 1);
         return z >= FLOOR || wall;
     },
     {100, 100}, {120, 100, FLOOR}, false, false, false, 0, 0, false, nullptr},
    {"UpToAnOverhangByStairsOnBuiltSupports",
     // The ledge juts out from its cliff: below it no face to lean steps on. One step on the
     // ground, four stair levels of two blocks each, then a jump onto the ledge.
     [](int x, int, int z) { return z >= FLOOR || (x >= 130 && z >= FLOOR - 7) || (x >= 110 && z == FLOOR - 7); },
     {100, 100}, {115, 100, FLOOR - 7}, false, true, true, 0, 9, false, nullptr},
    {"CrouchesThroughATwoVoxelGap",
     [](int x, int y, int z) {
         bool wall = x == 110 && z >= FLOOR - 10 && !(y == 100 && z >= FLOOR - 2);
         return z >= FLOOR || wall;
     },
     {100, 100}, {120, 100, FLOOR}, false, false, true, 0, 0, true, nullptr},
    // Nothing is built below level 62 and the water floor is one level lower for the physics:
    // the spade makes level 62 of the wall a floor to jump onto.
    {"OutOfASheerWaterTrenchByDigging", trench<60>, {107, 100}, {120, 100, 60}, true, true, true, 1, 0, false, nullptr, 63},
    {"NoWayOutOfASheerWaterTrenchWithoutDigging", trench<60>, {107, 100}, {120, 100, 60}, false, true, false, 0, 0, false,
     nullptr, 63},
    // Into the wall as above, up a level in it, and out onto a block at level 61 over the
    // water leaning on that floor: from there a stair against the wall (each block leaning
    // on wall the digs left standing), and a jump onto the ground.
    {"OutOfADeepWaterTrench", trench<50>, {107, 100}, {120, 100, 50}, true, true, true, 3, 10, false, nullptr, 63},
    // Up a ramp dug into the rock by the cave wall, each level up the voxel over the head and
    // the three ahead, three levels; then a block built in the shaft the ramp left open to the
    // sky, and a jump out onto the ground beside it.
    {"UpThroughACaveRoofByDigging", cave<3>, {100, 100}, {120, 100, FLOOR - 6}, true, true, true, 6, 1, false, nullptr},
    // Crouched to the cave wall, where the first dig over the head takes two levels.
    {"UpThroughTheRoofOfACaveTooLowToStandIn", cave<2>, {100, 100}, {120, 100, FLOOR - 5}, true, true, true, 4, 1, true,
     nullptr},
    // A ridge two columns wide and eight levels high, climbed by digging alone: the ramp dug
    // into it winds round, and no step of it stands on a voxel an earlier step dug away.
    {"UpANarrowRidgeByDigging", [](int x, int, int z) { return z >= FLOOR || (x >= 110 && x <= 111 && z >= FLOOR - 8); },
     {100, 100}, {110, 100, FLOOR - 8}, true, false, true, 10, 0, false, nullptr},
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

// Carries a path out on the map as a player would: every dig takes some solid voxel, every
// voxel dug and every block built lies within the tools' reach of the eye, every block built
// touches a solid face and lies outside the body of the player building it, no move climbs
// higher than a jump (one level off the water floor, where the feet sink a level) nor into a
// solid level over the head, a drop ends on the first floor below, and every place of the
// path is a place once the work before it is done.
void carryout(World& w, const NavPath& path) {
    static const int SIDES[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (size_t i = 1; i < path.steps.size(); i++) {
        const NavStep& s = path.steps[i];
        const NavStep& from = path.steps[i - 1];
        const int* t = s.work;
        const bool wading = from.z == 63;
        const float eye = from.z + (wading ? 1.0f : 0.0f) - (from.crouch ? 1.35f : 2.25f);
        EXPECT_GE(s.z, from.z - (wading ? 1 : 2)) << "step " << i << " climbs too high";
        if (s.move == NAV_DIG) {
            bool digs = false;
            for (int z = t[2] - 1; z <= t[2] + 1; z++)
                if (voxsolidraw(w.map, t[0], t[1], z)) {
                    digs = true;
                    EXPECT_LT(std::abs(z + 0.5f - eye), 3.0f) << "step " << i << " digs out of reach";
                }
            EXPECT_TRUE(digs) << "step " << i << " digs nothing: its voxels are air already";
            voxdig3(w, t[0], t[1], t[2]);
        }
        if (s.move == NAV_BUILD) {
            EXPECT_LT(std::abs(t[2] + 0.5f - eye), 3.0f) << "step " << i << " builds out of reach";
            EXPECT_FALSE(voxsolidraw(w.map, t[0], t[1], t[2])) << "step " << i << " builds into a solid voxel";
            bool leans = false;
            for (const auto& d : SIDES) leans = leans || voxsolidraw(w.map, t[0] + d[0], t[1] + d[1], t[2] + d[2]);
            EXPECT_TRUE(leans) << "step " << i << " builds a block touching no solid face";
            bool inbody = t[0] == from.x && t[1] == from.y && t[2] < from.z && t[2] >= from.z - 3;
            EXPECT_FALSE(inbody) << "step " << i << " builds inside the builder";
            voxbuild(w, t[0], t[1], t[2], 0x808080);
        }
        EXPECT_NE(navplace(w.map, s.x, s.y, s.z), 0) << "step " << i << " at (" << s.x << "," << s.y << "," << s.z << ")";
        // A rise needs the air over the head; a drop falls to the first floor below the body.
        for (int z = s.z - 3; s.z < from.z && z < from.z - (from.crouch ? 2 : 3); z++)
            EXPECT_FALSE(voxsolidraw(w.map, from.x, from.y, z)) << "step " << i << " rises into the solid level " << z;
        if (s.move == NAV_DROP) {
            int z = from.z - (from.crouch ? 2 : 3);
            while (z < 63 && !voxsolidraw(w.map, s.x, s.y, z)) z++;
            EXPECT_EQ(z, s.z) << "step " << i << " drops to level " << s.z << " past a floor";
        }
    }
}

class Plan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plan, FindsTheWayItShould) {
    const PlanCase& c = GetParam();
    GameRand rand;
    auto w = worldcreate(&rand);
    auto pieces = piecefindercreate();
    w->pieces = pieces.get();
    mapfromsolid(*w, c.solid, 0x406040);
    NavRules rules;
    rules.dig = c.dig;
    rules.build = c.build;
    rules.range = 0;
    rules.maxms = 0.0f;
    rules.maxnodes = 50000;  // the rows are about the moves; the bound has its own test
    NavScratch scratch;
    NavPath path;
    bool planned = navplan(w->map, c.start[0], c.start[1], c.startz, c.goal[0], c.goal[1], c.goal[2], rules, path, scratch);
    ASSERT_EQ(planned && !path.partial, c.found);
    if (!c.found) {
        // A bounded search may still lead nearer the goal, but never through the wall.
        for (const NavStep& s : path.steps) EXPECT_LT(s.x, 110);
        return;
    }
    EXPECT_EQ(path.steps.front().x, c.start[0]);
    EXPECT_EQ(path.steps.back().x, c.goal[0]);
    EXPECT_EQ(path.steps.back().z, c.goal[2]);
    EXPECT_EQ(count(path, NAV_DIG), c.digs);
    EXPECT_EQ(count(path, NAV_BUILD), c.builds);
    bool crouched = false;
    for (const NavStep& s : path.steps) crouched = crouched || s.crouch;
    EXPECT_EQ(crouched, c.crouch);
    EXPECT_LE(path.steps.size(), 60u) << "every goal here lies 20 columns away";
    // Every step is one column from the one before.
    for (size_t i = 1; i < path.steps.size(); i++) {
        EXPECT_LE(std::abs(path.steps[i].x - path.steps[i - 1].x), 1);
        EXPECT_LE(std::abs(path.steps[i].y - path.steps[i - 1].y), 1);
    }
    if (!c.edit) {
        carryout(*w, path);
        return;
    }
    c.edit(*w);
    NavPath again;
    ASSERT_TRUE(navplan(w->map, c.start[0], c.start[1], c.startz, c.goal[0], c.goal[1], c.goal[2], rules, again, scratch));
    for (const NavStep& s : again.steps) EXPECT_FALSE(s.x == 110 && s.y >= 90 && s.y <= 110) << s.y;
    EXPECT_GT(again.cost, path.cost);
}

INSTANTIATE_TEST_SUITE_P(Planner, Plan, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<PlanCase>& i) { return std::string(i.param.name); });

// The ledge of the stairs row again, with the search bounded well below what the whole way
// takes: each plan leads part of the way, the work on it is done, the next plan starts where
// it ended, and a few plans arrive.
TEST(Planner, ABoundedSearchLeadsNearerUntilAPlanArrives) {
    GameRand rand;
    auto w = worldcreate(&rand);
    auto pieces = piecefindercreate();
    w->pieces = pieces.get();
    mapfromsolid(*w, [](int x, int, int z) { return z >= FLOOR || (x >= 130 && z >= FLOOR - 7) || (x >= 110 && z == FLOOR - 7); },
                 0x406040);
    NavRules rules;
    rules.dig = false;
    rules.range = 0;
    rules.maxms = 0.0f;
    rules.maxnodes = 3000;
    NavScratch scratch;
    NavPath path;
    int at[3] = {100, 100, FLOOR}, plans = 0;
    int distance = std::abs(at[0] - 115) + std::abs(at[2] - (FLOOR - 7));
    for (; plans < 8; plans++) {
        ASSERT_TRUE(navplan(w->map, at[0], at[1], at[2], 115, 100, FLOOR - 7, rules, path, scratch)) << plans;
        carryout(*w, path);
        const NavStep& end = path.steps.back();
        int now = std::abs(end.x - 115) + std::abs(end.z - (FLOOR - 7));
        EXPECT_LT(now, distance) << "plan " << plans << " ends no nearer";
        distance = now;
        at[0] = end.x, at[1] = end.y, at[2] = end.z;
        if (!path.partial) break;
    }
    EXPECT_LT(plans, 8);
    EXPECT_EQ(at[0], 115);
    EXPECT_EQ(at[2], FLOOR - 7);
    EXPECT_GT(plans, 0) << "the bound never cut the search short";
}

// The hardest plan the bench found: a wall six columns thick and twelve levels high across the
// whole map, far from both ends. A plain search expands tens of thousands of places; within
// the default bound the plans, each carried out before the next, cross it.
TEST(Planner, AThickWallAcrossTheWholeMapIsCrossedPlanByPlan) {
    GameRand rand;
    auto w = worldcreate(&rand);
    auto pieces = piecefindercreate();
    w->pieces = pieces.get();
    mapfromsolid(*w, [](int x, int, int z) { return z >= FLOOR || (x >= 250 && x < 256 && z >= FLOOR - 12); }, 0x406040);
    NavRules rules;
    rules.range = 0;
    rules.maxms = 0.0f;
    NavScratch scratch;
    NavPath path;
    int at[3] = {100, 100, FLOOR}, plans = 0, work = 0;
    for (bool arrived = false; !arrived && plans < 6; plans++) {
        ASSERT_TRUE(navplan(w->map, at[0], at[1], at[2], 400, 100, FLOOR, rules, path, scratch)) << "plan " << plans;
        EXPECT_LE(path.expanded, rules.maxnodes);
        carryout(*w, path);
        for (const NavStep& s : path.steps) work += s.move == NAV_DIG || s.move == NAV_BUILD;
        at[0] = path.steps.back().x, at[1] = path.steps.back().y, at[2] = path.steps.back().z;
        arrived = !path.partial;
    }
    EXPECT_EQ(at[0], 400);
    EXPECT_EQ(at[2], FLOOR);
    EXPECT_GE(work, 6) << "six columns of wall are dug through or built over";
}

// A pit across the map, three levels deep (one more than a jump) and three columns wide, with
// no tools to climb out of it: its floor is nearer the goal than any place of the near side,
// but a bounded plan must not lead down into it.
TEST(Planner, ABoundedPlanStopsShortOfADropItCannotClimbBack) {
    GameRand rand;
    auto w = worldcreate(&rand);
    mapfromsolid(*w, [](int x, int, int z) { return z >= (x >= 105 && x <= 107 ? FLOOR + 3 : FLOOR); }, 0x406040);
    NavRules rules;
    rules.dig = rules.build = false;
    rules.range = 0;
    rules.maxms = 0.0f;
    rules.maxnodes = 3000;
    NavScratch scratch;
    NavPath path;
    for (int x : {100, 104}) {
        if (!navplan(w->map, x, 100, FLOOR, 120, 100, FLOOR, rules, path, scratch)) continue;
        EXPECT_TRUE(path.partial);
        for (const NavStep& s : path.steps) EXPECT_LT(s.x, 105) << "from x " << x << ": down into the pit";
    }
}

TEST(Planner, BuiltStepsClimbOneLevelEachAndLeanOnASolidFace) {
    GameRand rand;
    auto w = worldcreate(&rand);
    mapfromsolid(*w, [](int x, int, int z) { return z >= (x >= 110 ? FLOOR - 6 : FLOOR); }, 0x406040);
    NavRules rules;
    rules.dig = false;
    rules.range = 0;
    rules.maxms = 0.0f;
    NavScratch scratch;
    NavPath path;
    ASSERT_TRUE(navplan(w->map, 100, 100, FLOOR, 115, 100, FLOOR - 6, rules, path, scratch));
    for (size_t i = 1; i < path.steps.size(); i++) {
        const NavStep& s = path.steps[i];
        EXPECT_GE(s.z, path.steps[i - 1].z - 2) << "no move climbs more than a jump";
        if (s.move != NAV_BUILD) continue;
        EXPECT_EQ(s.work[2], s.z) << "the player stands on the block built";
        EXPECT_LE(s.work[2], 61) << "a client builds only above level 62";
    }
}

TEST(Planner, DropsOnlyAsFarAsTheHealthAllows) {
    // A 12-level drop hurts (more than 20 health lost): a full bot takes it, a weak one not.
    EXPECT_EQ(navfalldamage(3), 0);
    EXPECT_GT(navfalldamage(12), 20);
    GameRand rand;
    auto w = worldcreate(&rand);
    mapfromsolid(*w, [](int x, int, int z) { return z >= (x >= 110 ? FLOOR + 12 : FLOOR); }, 0x406040);
    NavRules rules;
    rules.dig = rules.build = false;
    rules.range = 0;
    rules.maxms = 0.0f;
    NavScratch scratch;
    NavPath path;
    EXPECT_TRUE(navplan(w->map, 100, 100, FLOOR, 115, 100, FLOOR + 12, rules, path, scratch) && !path.partial);
    rules.health = navfalldamage(12) + 10;
    EXPECT_FALSE(navplan(w->map, 100, 100, FLOOR, 115, 100, FLOOR + 12, rules, path, scratch) && !path.partial);
}

}  // namespace
