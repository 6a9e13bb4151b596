// Detached pieces: found after the dig that frees them, removed in place (with the falling
// model on the client), grounded structures kept, one piece per loose block, the repair
// across the wrap-around edge, the search limits, and the load-time sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "common/world/pieces.h"
#include "common/world/query.h"
#include "testworld.h"
#include "tests/common/world/worldcheck.h"

namespace {

bool inbox(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The allocation bitmap marks exactly word 0 and the words of every column, which never
// overlap: removal released what the columns gave up and nothing else.
void expectpoolconsistent(const VoxelMap& m) {
    std::vector<bool> used(MAP_POOL_WORDS, false);
    used[0] = true;
    for (int i = 0; i < MAP_COLUMNS; i++) {
        const uint8_t* col = colptr(m, i % MAP_SIZE, i / MAP_SIZE);
        uint32_t first = m.column[i] / 4, n = colbytes(col) / 4;
        for (uint32_t k = first; k < first + n; k++) {
            ASSERT_FALSE(used[k]) << "column " << i << " overlaps at word " << k;
            used[k] = true;
        }
    }
    for (uint32_t k = 0; k < MAP_POOL_WORDS; k++)
        ASSERT_EQ(((m.bitmap[k >> 5] >> (k & 31)) & 1) != 0, used[k]) << "word " << k;
}

// Every column of the box is well formed.
void expectcolumnsvalid(const VoxelMap& m, int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            size_t len;
            MapError err;
            EXPECT_EQ(colvalidate(colptr(m, x, y), COLUMN_BYTES_MAX, &len, &err), 1)
                << x << "," << y << ": " << (err.reason ? err.reason : "");
        }
}

// Ground from z 40; a pillar at (100, 100) z 30..39 carrying a 3x3 platform at z 29.
bool platformmap(int x, int y, int z) {
    if (inbox(x, 99, 101) && inbox(y, 99, 101) && z == 29) return true;
    if (x == 100 && y == 100 && z >= 30) return true;
    return z >= 40;
}

uint32_t shaded(uint32_t c) {
    uint32_t s = c >> 24, r = 0;
    for (int i = 0; i < 24; i += 8) r |= std::min<uint32_t>(255, ((c >> i & 255) * s) >> 7) << i;
    return r;
}

TEST(Pieces, PlatformCutFromItsPillarBecomesAModel) {
    TestWorld t(platformmap);
    uint32_t colours[3][3];
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) colours[y][x] = *voxsurface(t.map(), 99 + x, 99 + y, 29);

    voxdig(*t.w, 100, 100, 30);
    EXPECT_EQ(t.pieces->npending, 0);  // found by the next pass, not by the dig
    piecerecheck(*t.w);
    ASSERT_EQ(t.pieces->npending, 1);
    const PieceRecord& r = t.pieces->pending[0];
    EXPECT_EQ(r.handled, 0);
    EXPECT_EQ(r.end - r.first, 9);
    EXPECT_EQ(r.xmin, 98);
    EXPECT_EQ(r.xmax, 102);
    EXPECT_EQ(r.ymin, 98);
    EXPECT_EQ(r.ymax, 102);
    EXPECT_EQ(r.zmin, 29);
    EXPECT_EQ(r.zmax, 29);

    ModelInstance inst{};
    ASSERT_EQ(pieceremove(*t.w, 0, &inst), 1);
    EXPECT_EQ(pieceremove(*t.w, 0, &inst), 0);  // already removed
    KV6Model* m = inst.model;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->xsiz, 5);
    EXPECT_EQ(m->ysiz, 5);
    EXPECT_EQ(m->zsiz, 1);
    EXPECT_EQ(m->xpiv, 2.5f);
    EXPECT_EQ(m->zpiv, 0.5f);
    EXPECT_EQ(inst.pos[0], 100.5f);
    EXPECT_EQ(inst.pos[1], 100.5f);
    EXPECT_EQ(inst.pos[2], 29.5f);
    EXPECT_EQ(inst.xaxis[0], 1.0f);
    EXPECT_EQ(inst.yaxis[1], 1.0f);
    EXPECT_EQ(inst.zaxis[2], 1.0f);
    EXPECT_EQ(inst.xaxis[1], 0.0f);
    ASSERT_EQ(m->numvoxs, 9);
    const uint32_t xlen[5] = {0, 3, 3, 3, 0};
    for (int x = 0; x < 5; x++) {
        EXPECT_EQ(m->xlen[x], xlen[x]) << x;
        for (int y = 0; y < 5; y++)
            EXPECT_EQ(m->ylen[x * 5 + y], inbox(x, 1, 3) && inbox(y, 1, 3) ? 1 : 0) << x << "," << y;
    }
    // Voxels in x-major, then y order; the open sides, the stretch top and its last voxel.
    for (int i = 0; i < 9; i++) {
        int x = i / 3, y = i % 3;
        const KV6Voxel& v = m->voxels[i];
        uint8_t vis = 16 | 32;
        if (x == 0) vis |= 1;
        if (x == 2) vis |= 2;
        if (y == 0) vis |= 4;
        if (y == 2) vis |= 8;
        EXPECT_EQ(v.z, 0) << i;
        EXPECT_EQ(v.vis, vis) << i;
        EXPECT_EQ(v.dir, 0) << i;
        EXPECT_EQ(v.color, shaded(colours[y][x])) << i;
    }
    std::free(m);

    for (int y = 98; y <= 102; y++)
        for (int x = 98; x <= 102; x++) EXPECT_EQ(voxsolid(t.map(), x, y, 29), 0) << x << "," << y;
    EXPECT_EQ(voxsolid(t.map(), 100, 100, 31), 1);
    expectcolumnsvalid(t.map(), 98, 102, 98, 102);
    expectpoolconsistent(t.map());

    pieceedgefix(*t.w);
    EXPECT_EQ(t.pieces->npending, 0);
}

// Ground from z 40; a pillar at (200, 200) z 30..39 carrying a bar at z 30 out to x 210.
bool barmap(int x, int y, int z) {
    if (y == 200 && inbox(x, 200, 210) && z == 30) return true;
    if (x == 200 && y == 200 && z >= 30) return true;
    return z >= 40;
}

// Cutting the bar keeps the part that still rests on the pillar; only the far end falls.
TEST(Pieces, GroundedPartStays) {
    TestWorld t(barmap);
    voxdig(*t.w, 205, 200, 30);
    piecesremoveall(*t.w);
    EXPECT_EQ(t.pieces->npending, 0);
    for (int x = 200; x <= 210; x++) EXPECT_EQ(voxsolid(t.map(), x, 200, 30), x < 205) << x;
    EXPECT_EQ(voxsolid(t.map(), 200, 200, 35), 1);
    expectpoolconsistent(t.map());

    // Nothing else of the map is loose: a second pass over the same spot finds nothing.
    voxdig(*t.w, 204, 200, 30);
    piecerecheck(*t.w);
    EXPECT_EQ(t.pieces->npending, 0);
}

// Ground from z 36; a pillar at (100, 100) from z 20 with a collar at z 30..34 on its four
// sides. The pillar's column ends in a separator span at z 36 (its z 35 is exposed, 30..34 and
// 36.. hidden), and the ground beside it starts exactly there.
bool collarmap(int x, int y, int z) {
    if (x == 100 && y == 100) return z >= 20;
    if (std::abs(x - 100) + std::abs(y - 100) == 1 && inbox(z, 30, 34)) return true;
    return z >= 36;
}

TEST(Pieces, PillarEndingInASeparatorSpanIsGrounded) {
    TestWorld t(collarmap);
    voxdig(*t.w, 100, 100, 20);
    const uint8_t* top = colptr(t.map(), 100, 100);
    const uint8_t* last = top + top[0] * 4;
    ASSERT_NE(top[0], 0);
    ASSERT_EQ(last[0], 0);
    ASSERT_EQ(last[1], 36);
    ASSERT_EQ(last[2], 35);  // empty top run: a separator
    piecesremoveall(*t.w);
    EXPECT_EQ(t.pieces->npending, 0);
    for (int z = 21; z < 64; z++) EXPECT_EQ(voxsolidraw(t.map(), 100, 100, z), 1) << z;
    EXPECT_EQ(voxsolid(t.map(), 99, 100, 32), 1);
}

// Ground from z 40; a pillar at (100, 100) z 30..39 carrying a 5x5 platform at z 29.
bool wideplatformmap(int x, int y, int z) {
    if (inbox(x, 98, 102) && inbox(y, 98, 102) && z == 29) return true;
    if (x == 100 && y == 100 && z >= 30) return true;
    return z >= 40;
}

TEST(Pieces, CandidatesOfOneBlockGiveOnePiece) {
    TestWorld t(wideplatformmap);
    voxblast(*t.w, 100, 100, 31);  // clears the pillar's top 30..32
    EXPECT_EQ(t.pieces->ncandidates, 9);  // the platform above each column of the blast
    piecerecheck(*t.w);
    EXPECT_EQ(t.pieces->ncandidates, 0);
    ASSERT_EQ(t.pieces->npending, 1);
    EXPECT_EQ(t.pieces->pending[0].end - t.pieces->pending[0].first, 25);
}

// A candidate whose voxel is air by the time it is probed, and a pending piece that was
// reconnected, are both dropped.
TEST(Pieces, StaleCandidatesAndReconnectedPiecesAreDropped) {
    TestWorld t(platformmap);
    voxdig(*t.w, 100, 100, 30);
    voxdig(*t.w, 100, 100, 29);  // the platform's centre, a candidate of the first dig
    piecerecheck(*t.w);
    EXPECT_EQ(t.pieces->npending, 1);  // the ring that is left, once

    voxbuild(*t.w, 99, 99, 30, 0x123456);  // nothing below it: still loose
    voxbuild(*t.w, 100, 99, 30, 0x123456);
    piecerecheck(*t.w);
    EXPECT_EQ(t.pieces->npending, 1);
    for (int z = 31; z < 40; z++) voxbuild(*t.w, 100, 99, z, 0x123456);  // a new pillar
    piecerecheck(*t.w);
    EXPECT_EQ(t.pieces->npending, 0);
}

// Ground from z 40; slabs z 28..30 at x 509..511 and x 0..2 (rows 9..11), each on its own
// pillar, so that (511, 10, 29) is hidden behind column 0.
bool edgemap(int x, int y, int z) {
    bool slab = (x >= 509 || x <= 2) && inbox(y, 9, 11) && inbox(z, 28, 30);
    bool pillar = (x == 510 || x == 1) && y == 10 && z >= 31;
    return slab || pillar || z >= 40;
}

TEST(Pieces, PieceAtXZeroRepairsColumn511) {
    TestWorld t(edgemap);
    ASSERT_EQ(voxsurface(t.map(), 511, 10, 29), nullptr);
    voxdig(*t.w, 1, 10, 31);
    piecerecheck(*t.w);
    ASSERT_EQ(t.pieces->npending, 1);
    EXPECT_EQ(t.pieces->pending[0].xmin, 0);
    t.pieces->pending[0].handled = 1;
    ASSERT_EQ(pieceremove(*t.w, 0, nullptr), 1);
    EXPECT_EQ(voxsolid(t.map(), 1, 10, 29), 0);
    EXPECT_EQ(voxsurface(t.map(), 511, 10, 29), nullptr);  // not yet: the edge fix does it
    pieceedgefix(*t.w);
    EXPECT_EQ(t.pieces->npending, 0);
    uint32_t* c = voxsurface(t.map(), 511, 10, 29);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c >> 24, SHADE_DUG);  // a fresh earth colour
    EXPECT_EQ(voxsolid(t.map(), 511, 10, 29), 1);
    expectpoolconsistent(t.map());
}

// A loose slab of N x N stretches at z 20, on a pillar at its middle. From 160 x 160 the
// search needs more than 8,192 stack entries.
template <int N>
bool slabmap(int x, int y, int z) {
    if (inbox(x, 100, 100 + N - 1) && inbox(y, 100, 100 + N - 1) && z == 20) return true;
    if (x == 100 + N / 2 && y == 100 + N / 2 && z >= 21) return true;
    return z >= 40;
}

// A serpentine at z 20 of N rows of 512 stretches (y 0, 2, ...), joined at alternate ends,
// on a pillar at (0, 0). From 130 rows it holds more than 65,536 stretches.
template <int N>
bool serpentinemap(int x, int y, int z) {
    if (z == 20 && y < 2 * N - 1) {
        if (y % 2 == 0) return true;
        if (x == (y % 4 == 1 ? MAP_SIZE - 1 : 0)) return true;
    }
    if (x == 0 && y == 0 && z >= 21) return true;
    return z >= 40;
}

TEST(Pieces, SearchLimitsLeaveThePieceInPlace) {
    struct Case {
        const char* what;
        bool (*solid)(int, int, int);
        int x, y;
        bool removed;
    };
    const Case cases[] = {
        {"slab within the stack limit", slabmap<60>, 130, 130, true},
        {"slab beyond the stack limit", slabmap<160>, 180, 180, false},
        {"serpentine within the visited limit", serpentinemap<60>, 0, 0, true},
        {"serpentine beyond the visited limit", serpentinemap<130>, 0, 0, false},
    };
    for (const Case& c : cases) {
        TestWorld t(c.solid);
        voxdig(*t.w, c.x, c.y, 21);
        piecesremoveall(*t.w);
        EXPECT_EQ(t.pieces->npending, 0) << c.what;
        EXPECT_EQ(voxsolid(t.map(), c.x, c.y, 20), !c.removed) << c.what;
        EXPECT_EQ(voxsolid(t.map(), 120, 110, 20), !c.removed) << c.what;
        if (c.removed) expectpoolconsistent(t.map());
    }
}

}  // namespace

namespace {

// The voxels of the region that a face-connected path links to level 63.
std::vector<bool> grounded(const std::function<bool(int, int, int)>& solid) {
    std::vector<bool> seen(size_t(REGION_SPAN) * REGION_SPAN * MAP_DEPTH, false);
    std::vector<std::array<int, 3>> todo;
    for (int y = REGION_LO; y < REGION_LO + REGION_SPAN; y++)
        for (int x = REGION_LO; x < REGION_LO + REGION_SPAN; x++) seen[regionindex(x, y, 63)] = true, todo.push_back({x, y, 63});
    while (!todo.empty()) {
        auto [x, y, z] = todo.back();
        todo.pop_back();
        const int d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const auto& s : d) {
            int nx = x + s[0], ny = y + s[1], nz = z + s[2];
            if (!inregion(nx, ny) || nz < 0 || nz >= MAP_DEPTH) continue;
            if (seen[regionindex(nx, ny, nz)] || !solid(nx, ny, nz)) continue;
            seen[regionindex(nx, ny, nz)] = true;
            todo.push_back({nx, ny, nz});
        }
    }
    return seen;
}

}  // namespace

// After the load-time sweep a map holds exactly its grounded voxels: every loose lump is gone
// and nothing that rests on the ground, however thinly, was touched.
TEST(Pieces, SweptMapHoldsNoFloatingPieces) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        RandomTerrain terrain(seed);
        auto solid = [&terrain](int x, int y, int z) { return terrain.solid(x, y, z); };
        TestWorld t(solid);
        std::vector<bool> keep = grounded(solid);
        size_t loose = 0;
        for (int z = 0; z < MAP_DEPTH; z++)
            for (int y = REGION_LO; y < REGION_LO + REGION_SPAN; y++)
                for (int x = REGION_LO; x < REGION_LO + REGION_SPAN; x++)
                    loose += solid(x, y, z) && !keep[regionindex(x, y, z)];
        EXPECT_GT(loose, 0u) << "seed " << seed << " makes no loose lumps";

        mapclean(*t.w);
        EXPECT_EQ(t.pieces->npending, 0);
        int wrong = 0;
        for (int z = 0; z < MAP_DEPTH; z++)
            for (int y = REGION_LO; y < REGION_LO + REGION_SPAN; y++)
                for (int x = REGION_LO; x < REGION_LO + REGION_SPAN; x++) {
                    bool want = keep[regionindex(x, y, z)];
                    if (voxsolidraw(t.map(), x, y, z) != want && wrong++ < 5)
                        ADD_FAILURE() << "seed " << seed << " at " << x << "," << y << "," << z << " want " << want;
                }
        EXPECT_EQ(wrong, 0) << "seed " << seed;
        expectcolumnsvalid(t.map(), REGION_LO, REGION_LO + REGION_SPAN - 1, REGION_LO, REGION_LO + REGION_SPAN - 1);
        expectpoolconsistent(t.map());
        EXPECT_EQ(blocktoperrors(t.map()), 0) << "seed " << seed;
    }
}
