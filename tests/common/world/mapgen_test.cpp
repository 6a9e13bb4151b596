// The map generator: determinism, the river, the top runs that follow the neighbours, and
// the seamless wrap of the height noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/world/map.h"
#include "common/world/pieces.h"
#include "common/world/mapgen.h"

namespace {

struct Column {
    int top;          // S of the one span
    int runlength;    // colour words in its top run
    uint32_t colour;  // blue, green, red of its words
};

// Generated maps hold one span per column; decode them into a table.
std::vector<Column> decode(const uint8_t* bytes, size_t len) {
    std::vector<Column> cols;
    size_t at = 0;
    while (at + 4 <= len) {
        EXPECT_EQ(bytes[at], 0) << "column " << cols.size() << " has more than one span";
        int s = bytes[at + 1], e = bytes[at + 2];
        Column c{s, e - s + 1, uint32_t(bytes[at + 4]) | uint32_t(bytes[at + 5]) << 8 | uint32_t(bytes[at + 6]) << 16};
        for (int k = 0; k < c.runlength; k++) {
            const uint8_t* w = bytes + at + 4 + 4 * k;
            EXPECT_EQ(uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16, c.colour);
            EXPECT_EQ(w[3], s);
        }
        cols.push_back(c);
        at += 4 + 4 * size_t(c.runlength);
    }
    EXPECT_EQ(at, len);
    return cols;
}

struct Generated {
    std::unique_ptr<uint8_t[]> bytes = std::make_unique<uint8_t[]>(GENMAP_MAX_BYTES);
    size_t len = 0;
    int next_rand = 0;  // the first rand value after generation: object placement starts here
    explicit Generated(uint32_t seed) {
        GameRand r;
        len = genmap(seed, r, bytes.get());
        next_rand = gamerand(r);
    }
};

TEST(MapGen, SameSeedSameMapAndRandAfterwards) {
    Generated a(1234), b(1234), c(1235);
    ASSERT_EQ(a.len, b.len);
    EXPECT_EQ(memcmp(a.bytes.get(), b.bytes.get(), a.len), 0);
    EXPECT_EQ(a.next_rand, b.next_rand);
    EXPECT_TRUE(a.len != c.len || memcmp(a.bytes.get(), c.bytes.get(), a.len) != 0);
}

TEST(MapGen, ColumnsFollowTheirNeighbours) {
    Generated g(20261218);
    std::vector<Column> cols = decode(g.bytes.get(), g.len);
    ASSERT_EQ(cols.size(), 512u * 512u);
    int rivercolumns = 0, bluish = 0, deepneighbour = 0;
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            const Column& c = cols[y * 512 + x];
            int a = c.top + 1;
            if (x > 0) a = std::max(a, cols[y * 512 + x - 1].top);
            if (x < 511) a = std::max(a, cols[y * 512 + x + 1].top);
            if (y > 0) a = std::max(a, cols[(y - 1) * 512 + x].top);
            if (y < 511) a = std::max(a, cols[(y + 1) * 512 + x].top);
            ASSERT_EQ(c.runlength, a - c.top) << x << "," << y;
            if (a - c.top > 1) deepneighbour++;
            if (c.top == 63) {
                rivercolumns++;
                // The river bed takes the water colour: blue above red (low dry ground at
                // level 63 keeps its earth or grass colour, so this holds for most, not all).
                uint32_t blue = c.colour & 0xFF, red = c.colour >> 16 & 0xFF;
                if (blue > red) bluish++;
            }
        }
    EXPECT_GT(rivercolumns, 1000);
    EXPECT_GT(bluish, rivercolumns * 8 / 10);
    EXPECT_GT(deepneighbour, 0);
}

// The grass blend is computed in double with the single-precision values of its constants
// 0.3 and 1.4; their double values give these columns a colour one step off in one channel.
TEST(MapGen, GrassBlendUsesSinglePrecisionConstants) {
    struct Case { uint32_t seed; int x, y; uint32_t colour; };  // colour 0x00RRGGBB
    const Case cases[] = {
        {12345, 241, 221, 0x797C50},
        {31337, 0, 133, 0x545B27},
        {31337, 206, 142, 0xA79E80},
    };
    for (const Case& c : cases) {
        Generated g(c.seed);
        std::vector<Column> cols = decode(g.bytes.get(), g.len);
        ASSERT_EQ(cols.size(), 512u * 512u);
        EXPECT_EQ(cols[c.y * 512 + c.x].colour, c.colour) << "seed " << c.seed << " column " << c.x << "," << c.y;
    }
}

TEST(MapGen, EdgeColumnsIgnoreTheMissingNeighbour) {
    Generated g(77);
    std::vector<Column> cols = decode(g.bytes.get(), g.len);
    // At x = 0 the column at x = 511 of the same row is not a neighbour.
    for (int y = 1; y < 511; y++) {
        const Column& c = cols[y * 512];
        int a = std::max({c.top + 1, cols[y * 512 + 1].top, cols[(y - 1) * 512].top, cols[(y + 1) * 512].top});
        ASSERT_EQ(c.runlength, a - c.top) << y;
    }
}

TEST(MapGen, HeightNoiseWrapsSeamlessly) {
    GameRand r;
    gamesrand(r, 99);
    NoiseTables t;
    noisetables(t, r);
    // Every octave's lattice repeats after 512 map units (scaled by 0.5 / 64).
    for (int o = 0; o < 10; o++) {
        int mask = std::min((1 << (o + 2)) - 1, 255);
        float scale = float(1 << o) * 0.5f * 0.015625f;
        for (int y = 0; y < 512; y += 37) {
            float at511 = gradnoise3(t, mask, 511.5f * scale, y * scale, 9.5f);
            float at_minus = gradnoise3(t, mask, -0.5f * scale + 512.0f * scale, y * scale, 9.5f);
            EXPECT_NEAR(at511, at_minus, 1e-5f);
            float wrapped = gradnoise3(t, mask, 512.25f * scale, y * scale, 9.5f);
            float start = gradnoise3(t, mask, 0.25f * scale, y * scale, 9.5f);
            EXPECT_NEAR(wrapped, start, 1e-4f) << "octave " << o;
        }
    }
}

TEST(MapGen, NoiseTablesAreAPermutation) {
    GameRand r;
    NoiseTables t;
    noisetables(t, r);
    std::vector<int> seen(256, 0);
    for (int i = 0; i < 256; i++) {
        seen[t.perm[i]]++;
        EXPECT_EQ(t.perm[256 + i], t.perm[i]);
    }
    for (int k = 0; k < 512; k++) EXPECT_EQ(t.grad[k], t.perm[k] & 15);
    for (int v : seen) EXPECT_EQ(v, 1);
}

}  // namespace

namespace {

// A generated map loads like a file: it passes the map validator, and since every column is
// solid from its top down to the bottom layer the floating-piece sweep finds nothing.
// Seed 31337 has columns whose ground height is below 0 (their top would be 64 without the
// clamp to the map), so it is one of the seeds.
TEST(MapGen, GeneratedMapIsValidAndHasNoFloatingPieces) {
  for (uint32_t seed : {4242u, 31337u}) {
    SCOPED_TRACE(seed);
    Generated g(seed);
    GameRand rand;
    std::unique_ptr<World> w = worldcreate(&rand);
    std::unique_ptr<PieceFinder> pieces = piecefindercreate();
    w->pieces = pieces.get();
    mapclear(w->map);
    ASSERT_EQ(mapappend(w->map, g.bytes.get(), g.len), 1);
    MapError err;
    ASSERT_EQ(mapvalidate(w->map, &err), 1) << (err.reason ? err.reason : "");
    mapfinish(*w);
    // mapfinish rewrote the edge columns, so the map now takes more than the loaded bytes.
    std::vector<uint8_t> before;
    for (int i = 0; i < MAP_COLUMNS; i++) {
        const uint8_t* col = colptr(w->map, i % MAP_SIZE, i / MAP_SIZE);
        before.insert(before.end(), col, col + colbytes(col));
    }
    mapclean(*w);
    size_t at = 0;
    for (int i = 0; i < MAP_COLUMNS; i++) {
        const uint8_t* col = colptr(w->map, i % MAP_SIZE, i / MAP_SIZE);
        int n = colbytes(col);
        ASSERT_EQ(memcmp(col, before.data() + at, n), 0) << "column " << i << " changed";
        at += n;
    }
  }
}

}  // namespace
