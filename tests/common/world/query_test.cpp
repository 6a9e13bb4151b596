// Solidity variants at the map's edges and at level 63, ray casts with their face codes and
// colour slots, the 32-cell line test and the aim test.
#include <gtest/gtest.h>

#include <cmath>

#include "common/world/query.h"
#include "common/world/raycast.h"
#include "testworld.h"

namespace {

// Ground from z 32; column (1, 2) empty down to the water layer; column (7, 7) solid from
// the top; a floating block at (20, 20, 10..14); a pillar at (40, 40) from z 5; pillars at
// (120, 82) and (135, 80) from z 5; a cave at x 60..62, y 60, z 40..42.
bool querymap(int x, int y, int z) {
    // Column (1, 2) is reported empty even at z 63, yet the cases below expect voxsolidraw to find
    // the built map solid there. Its level 63 results therefore come from the map and the queries,
    // not from this function.
    if (x == 1 && y == 2) return false;
    if (x == 7 && y == 7) return true;
    if (x == 20 && y == 20 && z >= 10 && z < 15) return true;
    if (((x == 40 && y == 40) || (x == 120 && y == 82) || (x == 135 && y == 80)) && z >= 5) return true;
    // The exceptions must precede the plain ground rule: cave cells lie at z 40..42, where z >= 32
    // would make them solid.
    if (x >= 60 && x <= 62 && y == 60 && z >= 40 && z <= 42) return false;
    return z >= 32;
}

// The world is built once for the suite, so a case that edited the map would change the results of
// the cases after it.
class QueryTest : public SharedWorldTest<querymap> {};

TEST_F(QueryTest, SolidityVariantsAtEdgesAndLevel63) {
    struct Case {
        const char* what;
        int got, want;
    };
    const VoxelMap& m = map();
    // Ordered comparisons with NaN are all false, so a bounds test of the form x < 0 || x >= 512
    // would let it through. The last case requires a wall instead.
    const float nan = std::nanf("");
    // The integer queries wrap x and y modulo 512: 513 and -511 both give column 1, and -510 gives
    // row 2. The float query does not wrap, and takes a position off the sides as solid. All the
    // calls run while this table is built, before the first comparison.
    const Case cases[] = {
        {"voxsolid wraps x 513 to column 1 (air at 10)", voxsolid(m, 513, 2, 10), 0},
        {"voxsolid wraps x 513 to column 1 (air at 40)", voxsolid(m, 513, 2, 40), 0},
        {"voxsolid wraps x 514 to column 2 (ground)", voxsolid(m, 514, 2, 40), 1},
        {"voxsolid wraps x -511 to column 1", voxsolid(m, -511, 2, 40), 0},
        {"voxsolid wraps y -510 to row 2", voxsolid(m, 1, -510, 40), 0},
        {"voxsolid reads 63 as 62 over an empty column", voxsolid(m, 1, 2, 63), 0},
        {"voxsolid level 63 under ground", voxsolid(m, 5, 5, 63), 1},
        {"voxsolidraw reads 63 as solid", voxsolidraw(m, 1, 2, 63), 1},
        {"voxsolidraw level 62 of the empty column", voxsolidraw(m, 1, 2, 62), 0},
        {"voxsolidraw wraps x 513", voxsolidraw(m, 513, 2, 63), 1},
        {"voxsolid above the map is air", voxsolid(m, 7, 7, -1), 0},
        {"voxsolidraw above the map is air", voxsolidraw(m, 7, 7, -1), 0},
        {"voxsolidf reads 63 as 62", voxsolidf(m, 1.5f, 2.5f, 63.5f), 0},
        {"voxsolidf below the map is solid", voxsolidf(m, 1.5f, 2.5f, 64.0f), 1},
        {"voxsolidf x -0.01 is a wall", voxsolidf(m, -0.01f, 5.5f, 10.0f), 1},
        {"voxsolidf x 512 is a wall", voxsolidf(m, 512.0f, 5.5f, 10.0f), 1},
        {"voxsolidf y -0.01 is a wall", voxsolidf(m, 5.5f, -0.01f, 10.0f), 1},
        {"voxsolidf x 511.99 is inside", voxsolidf(m, 511.99f, 5.5f, 10.0f), 0},
        {"voxsolidf z -0.5 is air over a column solid at 0", voxsolidf(m, 7.5f, 7.5f, -0.5f), 0},
        {"voxsolidf z 0 of that column", voxsolidf(m, 7.5f, 7.5f, 0.0f), 1},
        {"voxsolidf just above the ground", voxsolidf(m, 5.5f, 5.5f, 31.99f), 0},
        {"voxsolidf on the ground", voxsolidf(m, 5.5f, 5.5f, 32.0f), 1},
        {"voxsolidf NaN x is a wall", voxsolidf(m, nan, 5.5f, 10.0f), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(QueryTest, RayHitsFaceAndColourSlot) {
    struct Case {
        const char* what;
        float start[3], dir[3];
        int cell[3], face;
    };
    // A face code gives the direction of travel on entry, so a falling ray (z grows downwards)
    // reports FACE_ZPOS. In the slanted case the ground is 11.5 levels below the start, so x =
    // 100.5 + 0.3 * 11.5 = 103.95 and y = 100.5 + 0.2 * 11.5 = 102.8, which is cell (103, 102,
    // 32).
    const Case cases[] = {
        {"straight down from above the map", {5.5f, 5.5f, -10.0f}, {0, 0, 1}, {5, 5, 32}, FACE_ZPOS},
        {"slanted down onto the ground", {100.5f, 100.5f, 20.5f}, {0.3f, 0.2f, 1}, {103, 102, 32}, FACE_ZPOS},
        {"up into the underside of a floating block", {20.5f, 20.5f, 20.5f}, {0, 0, -1}, {20, 20, 14}, FACE_ZNEG},
        {"horizontal along +x into a floating block", {5.5f, 20.5f, 12.5f}, {1, 0, 0}, {20, 20, 12}, FACE_XPOS},
        {"horizontal along -x into a floating block", {30.5f, 20.5f, 12.5f}, {-1, 0, 0}, {20, 20, 12}, FACE_XNEG},
        {"horizontal along -y into a pillar", {40.5f, 50.5f, 20.5f}, {0, -1, 0.001f}, {40, 40, 20}, FACE_YNEG},
        {"inside a cave into its wall", {61.5f, 60.5f, 41.5f}, {-1, 0, 0}, {59, 60, 41}, FACE_XNEG},
        {"inside a cave down to its floor", {61.5f, 60.5f, 40.2f}, {0, 0, 1}, {61, 60, 43}, FACE_ZPOS},
        {"inside a cave up to its ceiling", {61.5f, 60.5f, 42.5f}, {0, 0, -1}, {61, 60, 39}, FACE_ZNEG},
    };
    for (const Case& c : cases) {
        int cell[3], face;
        uint32_t* slot;
        // The direction is passed before the start, the reverse of their order in Case. A miss has
        // to stop the test here, since the checks below only make sense for a hit.
        ASSERT_EQ(voxraycast(map(), c.dir, c.start, cell, &slot, &face), 1) << c.what;
        EXPECT_EQ(cell[0], c.cell[0]) << c.what;
        EXPECT_EQ(cell[1], c.cell[1]) << c.what;
        EXPECT_EQ(cell[2], c.cell[2]) << c.what;
        EXPECT_EQ(face, c.face) << c.what;
        uint32_t* stored = voxsurface(map(), c.cell[0], c.cell[1], c.cell[2]);
        // Without this check a null slot would match a null lookup. The next line compares
        // addresses because the whole map is built in one colour, so equal colours would not prove
        // that the right voxel was found.
        ASSERT_NE(stored, nullptr) << c.what;
        EXPECT_EQ(slot, stored) << c.what;
    }
}

TEST_F(QueryTest, RayMisses) {
    struct Case {
        const char* what;
        float start[3], dir[3];
        int face;
    };
    // A ray that leaves the map keeps the face code of its travel, while one whose start is
    // refused gives FACE_NONE. The last ray heads towards the map from x -3.5 and is still
    // refused. The water layer counts as solid for a start, even in the empty column.
    const Case cases[] = {
        {"straight up from open air", {5.5f, 5.5f, 20.5f}, {0, 0, -1}, FACE_ZNEG},
        {"out of the map's side", {510.5f, 5.5f, 10.5f}, {1, 0, 0}, FACE_XPOS},
        {"start inside the ground", {5.5f, 5.5f, 40.5f}, {0, 0, 1}, FACE_NONE},
        {"start inside the water layer", {1.5f, 2.5f, 63.5f}, {1, 0, 0}, FACE_NONE},
        {"start outside the map's side", {-3.5f, 5.5f, 10.5f}, {1, 0, 0}, FACE_NONE},
    };
    for (const Case& c : cases) {
        int cell[3], face;
        // Preset to a non-null value that is never dereferenced, so the null check below shows
        // that voxraycast itself clears the slot on a miss.
        uint32_t* slot = reinterpret_cast<uint32_t*>(1);
        EXPECT_EQ(voxraycast(map(), c.dir, c.start, cell, &slot, &face), 0) << c.what;
        EXPECT_EQ(slot, nullptr) << c.what;
        EXPECT_EQ(face, c.face) << c.what;
    }
}

// A horizontal ray costs 2097151 per z step (2048 x steps per level), so from the middle of a
// level its level never changes over the whole width of the map: it passes just above the
// ground and leaves through the side.
TEST_F(QueryTest, HorizontalRayKeepsItsLevel) {
    // Half a level lasts about 1024 x steps, twice the 512 needed to cross, so z stays in cell 31.
    // Row 300 has no pillar or block to stop the ray.
    const float start[3] = {0.5f, 300.5f, 31.5f}, dir[3] = {1, 0, 0};
    int cell[3], face;
    uint32_t* slot;
    EXPECT_EQ(voxraycast(map(), dir, start, cell, &slot, &face), 0);
    // After a miss the cell is the first one outside the map, not the last one inside.
    EXPECT_EQ(cell[0], MAP_SIZE);
    EXPECT_EQ(cell[2], 31);
}

TEST_F(QueryTest, LineClear) {
    struct Case {
        const char* what;
        float a[3], b[3];
        int want;
    };
    // The start cell is skipped but the end cell counts: ending at z 32.5 is blocked, ending at
    // 31.5 is clear. Columns wrap here, so x 519 reads column 7, solid from the top, and 518 stops
    // one short of it.
    const Case cases[] = {
        {"same cell in open air", {5.2f, 5.2f, 10.2f}, {5.7f, 5.7f, 10.7f}, 1},
        {"same cell inside the ground (start cell untested)", {5.2f, 5.2f, 40.2f}, {5.7f, 5.7f, 40.7f}, 1},
        {"down to just above the ground", {5.5f, 5.5f, 20.5f}, {5.5f, 5.5f, 31.5f}, 1},
        {"down into the ground", {5.5f, 5.5f, 20.5f}, {5.5f, 5.5f, 32.5f}, 0},
        {"up out of the ground", {5.5f, 5.5f, 40.5f}, {5.5f, 5.5f, 20.5f}, 0},
        {"diagonal through open air", {100.5f, 100.5f, 20.5f}, {110.5f, 105.5f, 25.5f}, 1},
        {"diagonal into the ground", {100.5f, 100.5f, 20.5f}, {110.5f, 105.5f, 35.5f}, 0},
        {"level 63 counts as solid", {1.5f, 2.5f, 60.5f}, {1.5f, 2.5f, 63.5f}, 0},
        {"level 62 of the empty column is air", {1.5f, 2.5f, 60.5f}, {1.5f, 2.5f, 62.5f}, 1},
        {"wraps across the map's side to column 7", {510.5f, 7.5f, 3.5f}, {519.5f, 7.5f, 3.5f}, 0},
        {"wraps across the map's side short of column 7", {510.5f, 7.5f, 3.5f}, {518.5f, 7.5f, 3.5f}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(voxlineclear(map(), c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]), c.want) << c.what;
}

// Only the first 32 cells of a longer walk are tested (the pillar of row 80 is at x 135).
TEST_F(QueryTest, LineClearTestsAtMost32Cells) {
    struct Case {
        float x1;
        int y, want;
    };
    // Cells are counted from the one after the start: 135 - 103 = 32 is still tested, 135 - 102 =
    // 33 is not. Each line ends 40 further on, past its pillar, so only the limit can make it
    // clear.
    const Case cases[] = {
        {100.5f, 82, 0},  // the pillar of row 82 is the 20th cell
        {103.5f, 80, 0},  // the pillar is the 32nd cell
        {102.5f, 80, 1},  // the 33rd
        {100.5f, 80, 1},  // the 35th
    };
    for (const Case& c : cases)
        EXPECT_EQ(voxlineclear(map(), c.x1, c.y + 0.5f, 10.5f, c.x1 + 40, c.y + 0.5f, 10.5f), c.want) << c.x1;
}

}  // namespace

TEST(PlayerHit, InFrontWithinTheAimBox) {
    Player p{};
    p.eye[0] = 100, p.eye[1] = 100, p.eye[2] = 30;
    // The view axes match the map axes: ahead is +x, right is +y and below is +z. An offset in q
    // therefore reads directly as a distance along one axis.
    p.forward[0] = 1, p.strafe[1] = 1, p.down[2] = 1;
    struct Case {
        const char* what;
        float q[3];
        int want;
    };
    // The cases place the edge of the box between 1.4 and 1.6 sideways and vertically. A point
    // level with the eye has a forward distance of 0 and must not count as in front.
    const Case cases[] = {
        {"on the aim line 10 ahead", {110, 100, 30}, 1},
        {"on the aim line 10 behind", {90, 100, 30}, 0},
        {"1.4 to the right", {110, 101.4f, 30}, 1},
        {"1.6 to the left", {110, 98.4f, 30}, 0},
        {"1.4 below", {110, 100, 31.4f}, 1},
        {"1.6 above", {110, 100, 28.4f}, 0},
        {"beside the eye (not in front)", {100, 101, 30}, 0},
        {"far ahead, slightly off", {400, 101, 31}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(playerhit(p, c.q[0], c.q[1], c.q[2]), c.want) << c.what;
}

// Over random terrain with overhangs, caves and loose lumps, every hit is a solid voxel with a
// stored colour, entered from the air cell that its face code names.
TEST(RayCast, HitsAreStoredVoxelsEnteredFromAir) {
    // Fixed seeds for the terrain and the rays make a failing index i reproducible. The terrain
    // also serves as a reference for solidity that does not pass through the map's column format.
    RandomTerrain terrain(7);
    TestWorld t([&terrain](int x, int y, int z) { return terrain.solid(x, y, z); });
    GameRand r;
    gamesrand(r, 99);
    auto unit = [&r] { return gamerand(r) / float(GAMERAND_MAX); };
    // The cell the ray came from, by face code.
    const int back[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    int hits = 0;
    for (int i = 0; i < 20000; i++) {
        // Braced initialisers are evaluated left to right, so the draws reach x, y and z in a
        // fixed order. Starts span x, y 95..165 and z 2..42, within the random region and on both
        // sides of the ground level at 40.
        float s[3] = {95 + 70 * unit(), 95 + 70 * unit(), 2 + 40 * unit()};
        float d[3] = {unit() - 0.5f, unit() - 0.5f, unit() - 0.5f};
        // Skipped only after both vectors are drawn, so each round uses six draws whatever the
        // terrain holds.
        if (terrain.solid(int(s[0]), int(s[1]), int(s[2]))) continue;
        int cell[3], face;
        uint32_t* slot;
        if (!voxraycast(t.map(), d, s, cell, &slot, &face)) continue;
        hits++;
        // Must come before the lookup in back, which has six rows and would be read out of bounds
        // by any other code.
        ASSERT_TRUE(face >= 0 && face < 6);
        ASSERT_TRUE(terrain.solid(cell[0], cell[1], cell[2])) << i;
        const int* b = back[face];
        // For example, a hit at z 43 with row 4, {0, 0, -1}, requires air at z 42.
        ASSERT_FALSE(voxsolidraw(t.map(), cell[0] + b[0], cell[1] + b[1], cell[2] + b[2])) << i << " face " << face;
        ASSERT_NE(slot, nullptr) << i;
        ASSERT_EQ(slot, voxsurface(t.map(), cell[0], cell[1], cell[2])) << i;
    }
    // Rounds that start in rock or miss check nothing, so without this minimum a voxraycast that
    // never hit would pass.
    EXPECT_GT(hits, 10000);
}
