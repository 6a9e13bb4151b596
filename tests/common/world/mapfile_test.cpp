// Loading, finishing and saving maps: the column table and cursor, shading, edge repair
// and the VXL file round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/world/pieces.h"
#include "tests/common/world/worldcheck.h"
#include "tests/support/tempfolder.h"

namespace {

std::vector<uint8_t> readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A file in this program's own temporary folder, which goes at its exit.
std::string temppath(const char* name) {
    static TempFolder folder("brickmire-mapfile");
    return folder.path() + "/" + name;
}

// Rolling hills between heights 20 and 50 with one overhanging ledge.
std::unique_ptr<World> hillworld(GameRand* rand) {
    auto w = worldcreate(rand);
    mapfromsolid(*w, [](int x, int y, int z) {
        int h = 35 + (x * 7 + y * 3) % 31 - 15;
        bool ledge = x >= 100 && x < 110 && y >= 100 && y < 110 && z >= 10 && z < 12;
        return z >= h || ledge;
    }, 0x808080);
    return w;
}

TEST(MapFile, FinishPlacesColumnsAndCursorAfterTheData) {
    GameRand rand;
    auto w = worldcreate(&rand);
    std::vector<uint8_t> col = {0, 63, 63, 0, 1, 2, 3, 0};
    for (int i = 0; i < MAP_COLUMNS; i++) ASSERT_EQ(mapappend(w->map, col.data(), col.size()), 1);
    mapfinish(*w);
    const uint32_t used = 1 + uint32_t(MAP_COLUMNS) * 2;  // word 0 plus two words per column
    EXPECT_EQ(w->map.cursor, used);
    EXPECT_EQ(w->map.column[0], 4u);
    EXPECT_EQ(w->map.column[MAP_COLUMNS - 1], (used - 2) * 4);
    // The first allocation after loading lands right after the map data.
    EXPECT_EQ(colalloc(w->map, 12), w->map.pool + used);
    EXPECT_EQ(colalloc(w->map, 8), w->map.pool + used + 3);
}

TEST(MapFile, FinishForgetsPendingPiecesAndRestartsTheClock) {
    GameRand rand;
    auto w = flatworld(&rand, 40);
    auto finder = piecefindercreate();
    GameClock clock;
    clock.base = std::chrono::steady_clock::now() - std::chrono::seconds(100);
    w->pieces = finder.get();
    w->clock = &clock;
    // A floating block dug loose leaves a pending piece behind.
    for (int x = 10; x < 13; x++) voxbuild(*w, x, 10, 20, 0xFFFFFF);
    voxdig(*w, 10, 10, 21);
    piecerecheck(*w);
    ASSERT_EQ(finder->npending, 1);
    const std::string path = temppath("pending.vxl");
    ASSERT_EQ(mapwritevxl(w->map, path.c_str()), 1);
    ASSERT_EQ(mapreadvxl(w->map, path.c_str(), nullptr), 1);
    mapfinish(*w);
    EXPECT_EQ(finder->npending, 0);
    EXPECT_LT(gameclockread(clock), 1.0f);
    std::remove(path.c_str());
}

TEST(MapFile, AllocatorReusesFreedStorageOnTheSecondPass) {
    GameRand rand;
    auto w = flatworld(&rand, 63);
    // Free a column in the middle, then exhaust the space after the cursor: the second pass
    // starts at word 0 and finds the hole.
    uint8_t* hole = colptr(w->map, 10, 10);
    colfree(w->map, hole);
    w->map.cursor = MAP_POOL_WORDS - 1;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(colalloc(w->map, 8)), hole);
}

TEST(MapFile, ShadeStopsAtTheTopAndDarkensTowardsLowY) {
    GameRand rand;
    auto solid = flatworld(&rand, 0);  // solid everywhere
    EXPECT_EQ(voxshade(solid->map, 7, 7, 0), 127);
    EXPECT_EQ(voxshade(solid->map, 7, 7, 5), 127 - 18 - 16 - 14 - 12 - 10);  // five samples
    EXPECT_EQ(voxshade(solid->map, 7, 7, 40), 37);                            // all nine
    auto open = flatworld(&rand, 63);
    EXPECT_EQ(voxshade(open->map, 7, 7, 40), 127);
    // mapfinish wrote the shading into every stored voxel.
    EXPECT_EQ(*voxsurface(solid->map, 7, 7, 0) >> 24, 127u);
    EXPECT_EQ(*voxsurface(open->map, 7, 7, 63) >> 24, 127u);
}

TEST(MapFile, ReshadeRefreshesOneRowOfTheDiskAhead) {
    struct Case {
        const char* name;
        int a;
        float cx, cy, fx, fy;
        int y, xfirst, count;  // the row refreshed and its columns (wrapping)
    };
    const Case cases[] = {
        // Centre (26.5, 10.5): radius 16, columns 42 - 32 .. 41.
        {"middle row ahead along +x", 0, 10.5f, 10.5f, 1.0f, 0.0f, 10, 10, 32},
        // Radius floor(sqrt(156)) = 12: columns 38 - 24 .. 37 of row 20.
        {"row a = 10 of the disk", 10, 10.5f, 10.5f, 1.0f, 0.0f, 20, 14, 24},
        // Centre (0.5, -15.5): row trunc(-15.5) = -15, columns -16 .. 15.
        {"wraps at the map corner", 0, 0.5f, 0.5f, 0.0f, -1.0f, 497, 496, 32},
        {"the disk's edge row is empty", -16, 100.0f, 100.0f, 1.0f, 0.0f, 100, 0, 0},
    };
    GameRand rand;
    auto w = flatworld(&rand, 40);
    for (const Case& c : cases) {
        for (int x = 0; x < MAP_SIZE; x++) *voxsurface(w->map, x, c.y, 40) &= 0xFFFFFF;
        mapreshade(w->map, c.a, c.cx, c.cy, c.fx, c.fy);
        int refreshed = 0;
        for (int k = 0; k < MAP_SIZE; k++) {
            int x = (c.xfirst + k) & (MAP_SIZE - 1);
            bool shaded = *voxsurface(w->map, x, c.y, 40) >> 24 == 127;
            if (k < c.count) {
                EXPECT_TRUE(shaded) << c.name << " x " << x;
            }
            refreshed += shaded;
        }
        EXPECT_EQ(refreshed, c.count) << c.name;
    }
}

TEST(MapFile, SaveRightAfterLoadKeepsEveryByteButShading) {
    GameRand rand;
    auto w = hillworld(&rand);
    const std::string a = temppath("a.vxl"), b = temppath("b.vxl");
    ASSERT_EQ(mapwritevxl(w->map, a.c_str()), 1);
    std::vector<uint8_t> original = readfile(a);

    // Scramble every shade byte in the file: loading recomputes them all.
    std::vector<uint8_t> scrambled = original;
    for (size_t off = 0; off < scrambled.size();) {
        uint8_t* p = scrambled.data() + off;
        size_t len = size_t(colbytes(p));
        for (uint8_t* q = p;; q += q[0] * 4) {
            uint8_t* next = q[0] ? q + q[0] * 4 : q + 4 + (q[2] - q[1] + 1) * 4;
            for (uint8_t* c = q + 4; c < next; c += 4) c[3] = 0x55;
            if (q[0] == 0) break;
        }
        off += len;
    }
    std::ofstream(a, std::ios::binary).write(reinterpret_cast<char*>(scrambled.data()), std::streamsize(scrambled.size()));

    auto loaded = worldcreate(&rand);
    MapError err;
    ASSERT_EQ(mapreadvxl(loaded->map, a.c_str(), &err), 1) << err.reason;
    mapfinish(*loaded);
    ASSERT_EQ(mapwritevxl(loaded->map, b.c_str()), 1);
    EXPECT_EQ(readfile(b), original);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

TEST(MapFile, ReadRefusesMissingAndOversizedFiles) {
    GameRand rand;
    auto w = worldcreate(&rand);
    MapError err;
    EXPECT_EQ(mapreadvxl(w->map, temppath("missing.vxl").c_str(), &err), -1);

    const std::string big = temppath("big.vxl");
    std::ofstream{big};
    std::filesystem::resize_file(big, MAP_DATA_MAX + 1);
    EXPECT_EQ(mapreadvxl(w->map, big.c_str(), &err), 0);
    EXPECT_STREQ(err.reason, "map data larger than 16,777,212 bytes");

    // Zeros: 125 columns of one voxel at level 0, then one byte of a header.
    std::filesystem::resize_file(big, 1001);
    EXPECT_EQ(mapreadvxl(w->map, big.c_str(), &err), 0);
    EXPECT_STREQ(err.reason, "span header runs past the end of the data");
    EXPECT_EQ(err.column, 125);
    std::remove(big.c_str());
}

TEST(MapFile, EdgeRepairStoresVoxelsExposedAcrossTheWrap) {
    GameRand rand;
    // Flat at 40, with column 511 of every row lower (50): column 0 shows 40..49 to it.
    auto w = worldcreate(&rand);
    mapfromsolid(*w, [](int x, int, int z) { return z >= (x == MAP_SIZE - 1 ? 50 : 40); }, 0x102030);
    ASSERT_NE(voxsurface(w->map, 0, 5, 45), nullptr);

    // The same map as a writer that ignored the wrap would save it: column 0 stores its top only.
    std::vector<uint8_t> data;
    const std::vector<uint8_t> plain = {0, 40, 40, 0, 0x30, 0x20, 0x10, 0x80};
    for (int i = 0; i < MAP_COLUMNS; i++) {
        const uint8_t* col = reinterpret_cast<const uint8_t*>(w->map.pool) + w->map.column[i];
        if (i % MAP_SIZE == 0) data.insert(data.end(), plain.begin(), plain.end());
        else data.insert(data.end(), col, col + colbytes(col));
    }
    auto loaded = worldcreate(&rand);
    ASSERT_EQ(mapappend(loaded->map, data.data(), data.size()), 1);
    ASSERT_EQ(mapvalidate(loaded->map, nullptr), 1);
    mapfinish(*loaded);
    EXPECT_EQ(exposureerrors(loaded->map, 0, 0, 0, MAP_SIZE - 1), 0);
    EXPECT_TRUE(columnsvalid(loaded->map));
    // The repaired voxels are earth coloured; the old top keeps its colour.
    const uint32_t* repaired = voxsurface(loaded->map, 0, 5, 45);
    ASSERT_NE(repaired, nullptr);
    EXPECT_NE(*repaired & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(*voxsurface(loaded->map, 0, 5, 40) & 0xFFFFFF, 0x102030u);
}

}  // namespace
