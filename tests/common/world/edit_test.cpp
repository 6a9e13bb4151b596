// Span-list editing, the column compressor and the edit operations on small maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tests/common/world/worldcheck.h"

namespace {

// A span list holds run starts at even indexes and run ends at odd ones, with no stored length. A
// 64 at an odd index closes the last run, so {10, 30, 40, 64} stops at index 3; a list without one
// would be read past its end.
std::vector<int> runs(const int* list) {
    std::vector<int> v;
    for (int i = 0;; i++) {
        v.push_back(list[i]);
        if (list[i] == 64 && (i & 1)) return v;
    }
}

// z0 belongs to the range and z1 does not: cutting 10 to 11 from {10, 64} removes one voxel and
// leaves {11, 64}.
struct SpanCase {
    const char* name;
    std::vector<int> before;
    bool add;
    int z0, z1;
    std::vector<int> after;
};

// In the bridging case, 15 to 35 overlaps the runs 10-20 and 30-40, so the result takes the lower
// start, 10, and the higher end, 40, and leaves 50-64 alone. Runs that merely touch the range
// merge as well, as 38-40 does with 40-64.
const SpanCase kSpanCases[] = {
    {"add above everything", {40, 64}, true, 10, 12, {10, 12, 40, 64}},
    {"add touching merges", {40, 64}, true, 38, 40, {38, 64}},
    {"add bridges two runs", {10, 20, 30, 40, 50, 64}, true, 15, 35, {10, 40, 50, 64}},
    {"add inside a run", {10, 64}, true, 20, 30, {10, 64}},
    {"add fills a gap exactly", {10, 20, 30, 64}, true, 20, 30, {10, 64}},
    {"cut splits a run", {10, 64}, false, 20, 22, {10, 20, 22, 64}},
    {"cut shortens the end", {10, 20, 30, 64}, false, 15, 25, {10, 15, 30, 64}},
    {"cut removes runs inside", {10, 20, 30, 40, 50, 64}, false, 5, 45, {50, 64}},
    {"cut trims a start", {10, 20, 30, 64}, false, 25, 35, {10, 20, 35, 64}},
    {"cut top voxel", {10, 64}, false, 10, 11, {11, 64}},
    {"cut in air", {10, 20, 30, 64}, false, 22, 28, {10, 20, 30, 64}},
};

TEST(Spans, AddAndCut) {
    for (const SpanCase& c : kSpanCases) {
        // Only the used part of the list is filled and the rest stays uninitialised, so the edit
        // has to find the end by the closing 64.
        int list[SPAN_LIST_INTS];
        std::copy(c.before.begin(), c.before.end(), list);
        if (c.add) spanadd(list, c.z0, c.z1);
        else spancut(list, c.z0, c.z1);
        EXPECT_EQ(runs(list), c.after) << c.name;
    }
}

// In the first case the side column has air at level 20 and the own run covers 10 to 29, so 10
// (air above), 20 (air beside) and 29 (air below) are stored. Span 3, 10, 10, 0 is three words
// long: its header and the colours of 10 and 20. Separator 2, 21, 20, 21 ends its top run before
// it starts, so its one colour belongs to 29, the voxel just above the next span's fourth byte,
// 30.
struct PackCase {
    const char* name;
    std::vector<int> own, side;  // side: the x - 1 neighbour; the others are solid
    std::vector<uint8_t> bytes;  // expected column
};

// A new voxel's colour word (0xAAAAAA, shade 0x7F) and the old column's colour at level 63.
#define NEW 0xAA, 0xAA, 0xAA, 0x7F
// Colour words are stored blue first, then green, red and shade, so 0x336699 reads 0x99, 0x66,
// 0x33 here.
#define OLD 0x99, 0x66, 0x33, 0x7F

// Stored voxels in three stretches of one run: the run's span carries the top and the middle
// stretch, a separator span (A = S, empty top run) the bottom one.
const PackCase kPackCases[] = {
    {"three stretches, then the last run", {10, 30, 40, 64}, {0, 20, 21, 64},
     {3, 10, 10, 0, NEW, NEW, 2, 21, 20, 21, NEW, 0, 40, 40, 30, NEW}},
    {"three stretches in the last run end in a separator", {10, 64}, {0, 20, 21, 30, 31, 64},
     {3, 10, 10, 0, NEW, NEW, 2, 21, 20, 21, NEW, 0, 31, 30, 31}},
    {"hidden below the top", {10, 64}, {0, 64}, {0, 10, 10, 0, NEW}},
    {"short run: top and bottom stored", {10, 13, 20, 64}, {0, 64},
     {3, 10, 10, 0, NEW, NEW, 0, 20, 20, 13, NEW}},
    {"side air exposes a whole run", {10, 13, 20, 64}, {0, 5, 15, 64},
     {4, 10, 12, 0, NEW, NEW, NEW, 0, 20, 20, 13, NEW}},
    {"old colour kept", {63, 64}, {0, 64}, {0, 63, 63, 0, OLD}},
};

#undef NEW
#undef OLD

TEST(Compressor, StoredStretchesAndSeparators) {
    GameRand rand;
    auto w = flatworld(&rand, 63, 0x336699);  // the old column stores only level 63
    // A fixed colour for newly exposed voxels lets the table list exact bytes; a random spread
    // would make them unpredictable.
    w->colorgen = COLORGEN_FIXED;
    w->buildrgb = 0xAAAAAA;
    // Full neighbours on the other three sides hide everything, so a voxel is exposed by the side
    // column or by a gap in its own column.
    const int solid[] = {0, 64};
    for (const PackCase& c : kPackCases) {
        // The result goes to the work buffer. The map's column (3, 3) has to stay as it was,
        // because the last case still expects its old colour at level 63.
        int len = colpack(*w, c.own.data(), c.side.data(), solid, solid, solid, 3, 3);
        EXPECT_EQ(std::vector<uint8_t>(w->edit.work, w->edit.work + len), c.bytes) << c.name;
        EXPECT_EQ(colbytes(w->edit.work), len) << c.name;
        EXPECT_EQ(colvalidate(w->edit.work, size_t(len), nullptr, nullptr), 1) << c.name;
        int back[SPAN_LIST_INTS];
        colunpack(w->edit.work, back);
        EXPECT_EQ(runs(back), c.own) << c.name;
    }
}

// Bytes of column (x, y) as stored now.
std::vector<uint8_t> column(const World& w, int x, int y) {
    // The bytes are copied out, as a later edit may free or replace the column's storage.
    const uint8_t* p = colptr(w.map, x, y);
    return {p, p + colbytes(p)};
}

TEST(Edits, BuildInOpenAirStoresTheBuildersColour) {
    GameRand rand;
    auto w = flatworld(&rand, 40);
    const auto before = column(*w, 201, 200);
    // Copied before the build, so that buildcolor starts from the same generator state as the
    // build did and must give the same colour.
    BuildColor expect = w->buildgen;
    voxbuild(*w, 200, 200, 20, 0x123456);
    const uint32_t* c = voxsurface(w->map, 200, 200, 20);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c, buildcolor(expect, 0x123456));
    EXPECT_EQ(*c >> 24, SHADE_BUILT);
    EXPECT_FALSE(mapsolid(w->map, 200, 200, 19));
    EXPECT_FALSE(mapsolid(w->map, 200, 200, 21));
    // Its neighbours saw only air beside the new voxel's level: re-encoded unchanged.
    EXPECT_EQ(column(*w, 201, 200), before);
    EXPECT_EQ(exposureerrors(w->map, 198, 202, 198, 202), 0);
}

TEST(Edits, BuildOnTopCoversTheOldTopUnlessASideIsOpen) {
    struct Case {
        const char* name;
        int neighbour;  // height of column (201, 200)
        bool oldtopstored;
    };
    // On flat ground the old top at 40 has solid on all sides once 39 is built, so its colour is
    // dropped. With the neighbour starting at 45, levels 40 to 44 beside it are air, and the
    // colour must survive the re-encoding.
    const Case cases[] = {{"flat ground", 40, false}, {"beside a step down", 45, true}};
    for (const Case& c : cases) {
        GameRand rand;
        auto w = worldcreate(&rand);
        mapfromsolid(*w, [&](int x, int y, int z) {
            return z >= ((x == 201 && y == 200) ? c.neighbour : 40);
        }, 0x445566);
        const uint32_t oldtop = *voxsurface(w->map, 200, 200, 40);
        voxbuild(*w, 200, 200, 39, 0x0000FF);
        EXPECT_EQ(coltop(w->map, 200, 200), 39) << c.name;
        const uint32_t* covered = voxsurface(w->map, 200, 200, 40);
        EXPECT_EQ(covered != nullptr, c.oldtopstored) << c.name;
        if (covered) {
            EXPECT_EQ(*covered, oldtop) << c.name;
        }
        EXPECT_EQ(exposureerrors(w->map, 198, 203, 198, 202), 0) << c.name;
    }
}

// Each colour channel within the random spread (0..7) of the earth colour for the voxel.
void expectearth(World& w, int x, int y, int z, uint32_t c) {
    // Both generators start in the same state, so the value drawn from one equals the offset
    // earthcolor drew from the other. If its low three bits are 5, earthcolor added 0x050505, and
    // subtracting that leaves the base colour without its spread.
    GameRand probe, first;
    GameRand* saved = w.rand;
    w.rand = &probe;
    const uint32_t base = earthcolor(w, x, y, z) - uint32_t(gamerand(first) & 7) * 0x010101u;
    // The probe lives on this stack frame, so the world must get its own generator back before the
    // function returns.
    w.rand = saved;
    for (int shift = 0; shift < 24; shift += 8) {
        int d = int((c >> shift) & 0xFF) - int((base >> shift) & 0xFF);
        EXPECT_TRUE(d >= 0 && d <= 7) << "voxel " << x << "," << y << "," << z;
    }
    EXPECT_EQ(c >> 24, SHADE_DUG);
}

TEST(Edits, DigIntoAWallExposesEarthColouredVoxels) {
    GameRand rand;
    auto w = flatworld(&rand, 40, 0x224466);
    voxdig(*w, 100, 100, 50);
    EXPECT_FALSE(mapsolid(w->map, 100, 100, 50));
    // These six share a face with the hole. They were buried before and had no stored colour to
    // keep, so they take the earth colour.
    const int around[][3] = {{99, 100, 50}, {101, 100, 50}, {100, 99, 50}, {100, 101, 50},
                             {100, 100, 49}, {100, 100, 51}};
    for (auto& v : around) {
        const uint32_t* c = voxsurface(w->map, v[0], v[1], v[2]);
        ASSERT_NE(c, nullptr) << v[0] << "," << v[1] << "," << v[2];
        expectearth(*w, v[0], v[1], v[2], *c);
    }
    EXPECT_EQ(voxsurface(w->map, 99, 100, 49), nullptr);          // diagonal: still hidden
    EXPECT_EQ(*voxsurface(w->map, 100, 100, 40) & 0xFFFFFF, 0x224466u);  // old top kept
    EXPECT_EQ(exposureerrors(w->map, 97, 103, 97, 103), 0);
}

TEST(Edits, DigLimits) {
    struct Case {
        const char* name;
        void (*dig)(World&, int, int, int);
        int x, y, z;
        std::vector<std::array<int, 3>> air, solid;
    };
    // The blast clears a 3 x 3 x 3 cube and dig3 three voxels of one column, both clipped rather
    // than shifted: at z 61 they clear 60 and 61 but not 62. At x 0 the blast skips x -1 instead
    // of wrapping, so column 511 stays solid.
    const Case cases[] = {
        {"blast at z 61 keeps 62", voxblast, 100, 100, 61,
         {{99, 99, 60}, {101, 101, 61}, {100, 100, 60}},
         {{100, 100, 62}, {99, 99, 62}, {100, 100, 59}, {102, 100, 61}}},
        {"blast at x 0 clears x 0 and 1", voxblast, 0, 100, 50,
         {{0, 99, 49}, {1, 101, 51}},
         {{511, 100, 50}, {2, 100, 50}, {0, 98, 50}, {0, 100, 52}}},
        {"dig3 at z 61 keeps 62", voxdig3, 100, 100, 61, {{100, 100, 60}, {100, 100, 61}},
         {{100, 100, 62}, {100, 100, 59}, {101, 100, 61}}},
        {"dig3 at z 0", voxdig3, 100, 100, 0, {{100, 100, 0}, {100, 100, 1}},
         {{100, 100, 2}}},
        {"dig never clears level 63", voxdig, 100, 100, 63, {}, {{100, 100, 63}}},
    };
    for (const Case& c : cases) {
        GameRand rand;
        // Height 0 makes the whole map solid, so any air found afterwards was made by the dig.
        auto w = flatworld(&rand, 0);
        c.dig(*w, c.x, c.y, c.z);
        for (auto& v : c.air) EXPECT_FALSE(mapsolid(w->map, v[0], v[1], v[2])) << c.name;
        for (auto& v : c.solid) EXPECT_TRUE(mapsolid(w->map, v[0], v[1], v[2])) << c.name;
        // A blast changes columns up to 1 away and exposes voxels up to 2 away; a margin of 3 also
        // covers the untouched ring around them.
        EXPECT_EQ(exposureerrors(w->map, c.x - 3, c.x + 3, c.y - 3, c.y + 3), 0) << c.name;
        EXPECT_TRUE(columnsvalid(w->map)) << c.name;
    }
}

TEST(Edits, DigAtTheEdgeRecompressesAcrossTheWrap) {
    GameRand rand;
    auto w = flatworld(&rand, 40);
    voxdig(*w, 0, 0, 45);
    // Column 511 of the same row and column 0 of row 511 now face the hole.
    for (auto [x, y] : {std::pair{511, 0}, std::pair{0, 511}, std::pair{1, 0}, std::pair{0, 1}}) {
        const uint32_t* c = voxsurface(w->map, x, y, 45);
        ASSERT_NE(c, nullptr) << x << "," << y;
        EXPECT_EQ(*c >> 24, SHADE_DUG);
    }
    EXPECT_EQ(exposureerrors(w->map, -2, 2, -2, 2), 0);
}

TEST(Edits, BatchRowsOutOfOrderEditEachColumnInPlace) {
    GameRand rand;
    auto w = flatworld(&rand, 40);
    // Rows 20, then 10 (backwards), then 30 (a jump), x going down within row 30.
    spancut(spanopen(*w, 5, 20), 45, 46);
    // Each cut has its own level, so one that lands in the wrong column shows up as a hole at a
    // level that column should not have.
    spancut(spanopen(*w, 5, 10), 46, 47);
    spancut(spanopen(*w, 9, 30), 47, 48);
    spancut(spanopen(*w, 7, 30), 48, 49);
    // The map is read only after this call, which ends the batch.
    editfinish(*w);
    const int holes[][3] = {{5, 20, 45}, {5, 10, 46}, {9, 30, 47}, {7, 30, 48}};
    for (auto& h : holes) {
        EXPECT_FALSE(mapsolid(w->map, h[0], h[1], h[2])) << h[1];
        EXPECT_EQ(exposureerrors(w->map, h[0] - 2, h[0] + 2, h[1] - 2, h[1] + 2), 0) << h[1];
    }
    // The rows after 20 and 10 must not have received the cuts meant for those rows.
    EXPECT_TRUE(mapsolid(w->map, 5, 21, 45));
    EXPECT_TRUE(mapsolid(w->map, 5, 11, 46));
}

// Random edits against a plain solidity model of the map: the map must agree with the model
// everywhere, keep the exposure rule, stay valid, and re-encode to the same solidity.
TEST(Edits, RandomEditsKeepSolidityExposureAndValidity) {
    GameRand rand;
    // Ground starts between 30 and 45, with a cave at 45 to 49 under some 8 x 8 blocks. Column (0,
    // 0) is solid from 30 to 44 and again from 50.
    auto solidat = [](int x, int y, int z) {
        int h = 30 + (x / 4 + y / 4) % 16;
        bool cave = z >= 45 && z < 50 && (x / 8 + y / 8) % 3 == 0;
        return z >= h && !cave;
    };
    auto w = worldcreate(&rand);
    mapfromsolid(*w, solidat, 0x556677);
    // The region edited, x and y -R .. R - 1 around the map corner (so edits wrap), and a
    // plain solidity model of it.
    constexpr int R = 24;
    std::vector<uint8_t> model(size_t(2 * R) * 2 * R * MAP_DEPTH);
    auto cell = [&](int x, int y, int z) -> uint8_t& {
        // Signed and wrapped coordinates reach the same cell: x = -24 and x = 488 both give u = 0,
        // and x = 23 gives 47.
        size_t u = size_t((x + R) & 511), v = size_t((y + R) & 511);
        return model[(v * 2 * R + u) * MAP_DEPTH + size_t(z)];
    };
    for (int y = -R; y < R; y++)
        for (int x = -R; x < R; x++)
            for (int z = 0; z < MAP_DEPTH; z++) cell(x, y, z) = z == 63 || solidat(x & 511, y & 511, z);

    GameRand pick;
    // The edits draw from their own seeded generator, so the sequence does not depend on how many
    // values the world draws for colours.
    gamesrand(pick, 7);
    auto coord = [&](int span) { return (gamerand(pick) % span) - span / 2; };
    for (int step = 0; step < 400; step++) {
        // The span of 44 gives -22 to 21 before wrapping. A blast then reaches -23 to 22, which
        // stays inside the model's -24 to 23.
        const int x = coord(2 * R - 4) & 511, y = coord(2 * R - 4) & 511, z = gamerand(pick) % 64;
        const int op = gamerand(pick) % 4;
        if (op == 0) {
            voxbuild(*w, x, y, z, 0x00FF00);
            cell(x, y, z) = 1;
        } else if (op == 1) {
            voxdig(*w, x, y, z);
            // A single dig can clear level 62, unlike dig3 and the blast; only 63 is protected
            // here.
            if (z < 63) cell(x, y, z) = 0;
        } else if (op == 2) {
            voxdig3(*w, x, y, z);
            // At z 62 this clears 61 alone, and at z 63 the loop runs from 62 to 62 and clears
            // nothing.
            for (int k = std::max(z - 1, 0); k < std::min(z + 2, 62); k++) cell(x, y, k) = 0;
        } else {
            voxblast(*w, x, y, z);
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int bx = x + dx, by = y + dy;
                    // Columns across the map edge are skipped, not wrapped, even though exposure
                    // does wrap there.
                    if (bx < 0 || bx >= MAP_SIZE || by < 0 || by >= MAP_SIZE) continue;
                    for (int k = std::max(z - 1, 0); k < std::min(z + 2, 62); k++) cell(bx, by, k) = 0;
                }
        }
    }
    int mismatches = 0;
    for (int y = -R; y < R; y++)
        for (int x = -R; x < R; x++)
            for (int z = 0; z < MAP_DEPTH; z++)
                mismatches += mapsolid(w->map, x, y, z) != bool(cell(x, y, z));
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(exposureerrors(w->map, -R - 1, R, -R - 1, R), 0);
    EXPECT_TRUE(columnsvalid(w->map));
    EXPECT_EQ(blocktoperrors(w->map), 0);

    auto again = worldcreate(&rand);
    // The second map is built from solidity alone and in another colour, so the comparison covers
    // which voxels are solid and which are stored, not their colours.
    mapfromsolid(*again, [&](int x, int y, int z) { return mapsolid(w->map, x, y, z); }, 0x111111);
    int differ = 0;
    for (int y = -R - 1; y <= R; y++)
        for (int x = -R - 1; x <= R; x++)
            for (int z = 0; z < MAP_DEPTH; z++) {
                differ += mapsolid(again->map, x, y, z) != mapsolid(w->map, x, y, z);
                // An edit that left a hidden voxel stored, or an exposed one without a colour,
                // would differ from the fresh encoding here.
                differ += (voxsurface(again->map, x & 511, y & 511, z) != nullptr) !=
                          (voxsurface(w->map, x & 511, y & 511, z) != nullptr);
            }
    EXPECT_EQ(differ, 0);
}

}  // namespace
