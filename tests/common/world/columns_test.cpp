// Column byte format: lengths, decoding into span lists and the per-column validator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/world/map.h"

namespace {

struct ColumnCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int length;
    std::vector<int> runs;  // the span list colunpack must produce
};

// Hand-made columns covering each shape of the last span and an empty air gap.
const ColumnCase kColumns[] = {
    {"bottom only", {0, 63, 63, 0, 1, 2, 3, 4}, 8, {63, 64}},
    {"empty top run", {2, 10, 10, 0, 9, 9, 9, 9, 0, 20, 19, 15}, 12, {10, 15, 20, 64}},
    // The second span's gap is empty (A = S): it continues the stretch above.
    {"empty air gap", {3, 5, 5, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 9, 9, 9, 7, 7, 7, 7}, 20, {5, 64}},
    {"two stretches", {2, 5, 5, 0, 1, 1, 1, 1, 0, 20, 21, 8, 3, 3, 3, 3, 4, 4, 4, 4}, 20,
     {5, 8, 20, 64}},
};

TEST(Columns, DecodeLengthAndRuns) {
    for (const ColumnCase& c : kColumns) {
        EXPECT_EQ(colbytes(c.bytes.data()), c.length) << c.name;
        size_t len = 0;
        EXPECT_EQ(colvalidate(c.bytes.data(), c.bytes.size(), &len, nullptr), 1) << c.name;
        EXPECT_EQ(len, size_t(c.length)) << c.name;
        int list[SPAN_LIST_INTS];
        colunpack(c.bytes.data(), list);
        std::vector<int> got(list, list + c.runs.size());
        EXPECT_EQ(got, c.runs) << c.name;
    }
}

TEST(Columns, SurfaceColoursOfTopAndBottomRuns) {
    auto rand = GameRand{};
    auto w = worldcreate(&rand);
    // Top run 5 (colour 1), hidden 6..8, bottom run 9..10 (colours 2, 3), air 11..19,
    // last span from 20 with top run 20..21 (colours 4, 5).
    const std::vector<uint8_t> col = {4, 5, 5, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,
                                      0, 20, 21, 11, 4, 0, 0, 0, 5, 0, 0, 0};
    ASSERT_EQ(colvalidate(col.data(), col.size(), nullptr, nullptr), 1);
    std::memcpy(w->map.pool + 1, col.data(), col.size());
    w->map.column[0] = 4;
    const int expect[MAP_DEPTH] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5};
    for (int z = 0; z < MAP_DEPTH; z++) {
        uint32_t* c = voxsurface(w->map, 0, 0, z);
        EXPECT_EQ(c ? int(*c) : 0, expect[z]) << "z " << z;
    }
    EXPECT_EQ(coltop(w->map, 0, 0), 5);
    const int floors[][2] = {{0, 5}, {5, 5}, {8, 8}, {10, 10}, {11, 20}, {19, 20}, {40, 40}};
    for (auto& f : floors) EXPECT_EQ(colfloor(w->map, 0, 0, f[0]), f[1]) << "z " << f[0];
}

struct BadColumn {
    const char* reason;
    std::vector<uint8_t> bytes;
};

// One column per refusal; each is otherwise well formed.
const BadColumn kBadColumns[] = {
    {"span header runs past the end of the data", {0, 63, 63}},
    {"span header runs past the end of the data", {5, 10, 10, 0, 1, 1, 1, 1}},
    {"span level out of range 0..63", {0, 64, 64, 0, 1, 1, 1, 1}},
    {"span level out of range 0..63", {2, 10, 10, 0, 1, 1, 1, 1, 0, 30, 29, 70}},
    {"top run ends before its span starts", {0, 10, 8, 0}},
    {"top-run colours run past the end of the data", {0, 10, 12, 0, 1, 1, 1, 1}},
    {"span too short for its top-run colours", {2, 10, 11, 0, 1, 1, 1, 1, 0, 30, 29, 20}},
    // Top run 10..11 and two bottom colours for levels 11..12 (the next gap starts at 13).
    {"bottom-run colours do not fit between the top run and the next air gap",
     {5, 10, 11, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 20, 19, 13}},
    {"air gap starts below its span's top", {2, 10, 10, 0, 1, 1, 1, 1, 0, 30, 29, 31}},
    {"solid stretch holds no voxel", {1, 10, 9, 0, 0, 20, 19, 10}},
};

TEST(Columns, ValidatorRefusals) {
    for (const BadColumn& c : kBadColumns) {
        MapError err;
        EXPECT_EQ(colvalidate(c.bytes.data(), c.bytes.size(), nullptr, &err), 0) << c.reason;
        EXPECT_STREQ(err.reason, c.reason);
    }
}

// A whole map of columns solid only at level 63.
std::vector<uint8_t> bottommap() {
    std::vector<uint8_t> data;
    data.reserve(size_t(MAP_COLUMNS) * 8);
    for (int i = 0; i < MAP_COLUMNS; i++) data.insert(data.end(), {0, 63, 63, 0, 1, 2, 3, 0});
    return data;
}

TEST(Columns, MapValidatorCountsWholeColumns) {
    auto rand = GameRand{};
    auto w = worldcreate(&rand);
    std::vector<uint8_t> data = bottommap();
    MapError err;

    ASSERT_EQ(mapappend(w->map, data.data(), data.size()), 1);
    EXPECT_EQ(mapvalidate(w->map, &err), 1);
    const uint8_t trailing[3] = {9, 9, 9};  // bytes after the last column are ignored
    ASSERT_EQ(mapappend(w->map, trailing, 3), 1);
    EXPECT_EQ(mapvalidate(w->map, &err), 1);

    mapclear(w->map);
    ASSERT_EQ(mapappend(w->map, data.data(), data.size() - 8), 1);
    EXPECT_EQ(mapvalidate(w->map, &err), 0);
    EXPECT_STREQ(err.reason, "map data holds fewer than 262,144 columns");
    EXPECT_EQ(err.column, MAP_COLUMNS - 1);

    mapclear(w->map);
    data[1000 * 8 + 1] = 64;  // column 1000 gets a level out of range
    ASSERT_EQ(mapappend(w->map, data.data(), data.size()), 1);
    EXPECT_EQ(mapvalidate(w->map, &err), 0);
    EXPECT_EQ(err.column, 1000);

    // Downloads may not overrun the pool: the append that would is refused whole.
    std::vector<uint8_t> big(MAP_DATA_MAX - data.size() + 1);
    EXPECT_EQ(mapappend(w->map, big.data(), big.size()), 0);
    EXPECT_EQ(w->map.loaded, data.size());
}

// Rows copied whole must equal their columns one by one, also once edits have moved columns
// about the pool (so that neighbours no longer lie one after another).
TEST(Columns, RowCopyEqualsColumnByColumnAfterEdits) {
    auto rand = GameRand{};
    auto w = worldcreate(&rand);
    mapfromsolid(*w, [](int x, int y, int z) { return z >= 40 + (x * 7 + y * 3) % 13; }, 0x806040);
    GameRand edits{};
    for (int i = 0; i < 3000; i++) {
        int x = gamerand(edits) % MAP_SIZE, y = gamerand(edits) % MAP_SIZE, z = 30 + gamerand(edits) % 30;
        if (i % 3)
            voxbuild(*w, x, y, z, 0x20A040);
        else
            voxdig(*w, x, y, z);
    }
    std::vector<uint8_t> whole(MAP_SIZE * COLUMN_BYTES_MAX), expected;
    size_t longest = 0;
    for (int y = 0; y < MAP_SIZE; y++) {
        expected.clear();
        for (int x = 0; x < MAP_SIZE; x++) {
            const uint8_t* col = colptr(w->map, x, y);
            size_t len = size_t(colbytes(col));
            longest = std::max(longest, len);
            expected.insert(expected.end(), col, col + len);
        }
        size_t len = maprowcopy(w->map, y, whole.data(), COLUMN_BYTES_MAX);
        ASSERT_EQ(len, expected.size()) << "row " << y;
        ASSERT_EQ(std::memcmp(whole.data(), expected.data(), len), 0) << "row " << y;
    }
    // A column longer than the limit refuses its row.
    int refused = 0;
    for (int y = 0; y < MAP_SIZE; y++) refused += maprowcopy(w->map, y, whole.data(), longest - 1) == 0;
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, MAP_SIZE);
}

}  // namespace
