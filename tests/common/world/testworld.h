// A world with a detached-piece finder, built from a solidity test by the map builder, for
// the query, physics and piece tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "common/protocol/gamerand.h"
#include "common/world/map.h"
#include "common/world/pieces.h"

struct TestWorld {
    GameRand rand;
    std::unique_ptr<World> w;
    std::unique_ptr<PieceFinder> pieces;

    explicit TestWorld(const std::function<bool(int x, int y, int z)>& solid, uint32_t color = 0x806040) {
        w = worldcreate(&rand);
        pieces = piecefindercreate();
        w->pieces = pieces.get();
        mapfromsolid(*w, solid, color);
    }
    VoxelMap& map() { return w->map; }
};

// A test suite whose cases share one world built from Solid; the cases only read it.
template <bool (*Solid)(int, int, int)>
class SharedWorldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world = new TestWorld(Solid); }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    static VoxelMap& map() { return world->map(); }
    static inline TestWorld* world = nullptr;
};

// The voxels of the region x, y 90..170 are indexed by regionindex(); outside it the random
// terrain is plain ground.
constexpr int REGION_LO = 90, REGION_SPAN = 81;
inline bool inregion(int x, int y) {
    return x >= REGION_LO && x < REGION_LO + REGION_SPAN && y >= REGION_LO && y < REGION_LO + REGION_SPAN;
}
inline size_t regionindex(int x, int y, int z) {
    return (size_t(z) * REGION_SPAN + (y - REGION_LO)) * REGION_SPAN + (x - REGION_LO);
}

// Random boxes of rock in the air over x, y 100..160 (bridges, overhangs, loose lumps) and
// random caves in the ground below them (with lumps left inside some).
struct RandomTerrain {
    std::vector<bool> rock;

    explicit RandomTerrain(uint32_t seed) : rock(size_t(REGION_SPAN) * REGION_SPAN * MAP_DEPTH) {
        GameRand r;
        gamesrand(r, seed);
        auto pick = [&r](int lo, int n) { return lo + gamerand(r) % n; };
        for (int y = REGION_LO; y < REGION_LO + REGION_SPAN; y++)
            for (int x = REGION_LO; x < REGION_LO + REGION_SPAN; x++)
                for (int z = 40; z < MAP_DEPTH; z++) rock[regionindex(x, y, z)] = true;
        for (int i = 0; i < 160; i++) {
            bool solid = i % 4 != 3;
            int x = pick(100, 55), y = pick(100, 55), z = solid ? pick(14, 26) : pick(40, 18);
            int x1 = x + pick(0, 6), y1 = y + pick(0, 6), z1 = z + pick(0, solid ? 4 : 5);
            for (int c = z; c <= z1; c++)
                for (int b = y; b <= y1; b++)
                    for (int a = x; a <= x1; a++) rock[regionindex(a, b, c)] = solid;
        }
    }
    bool solid(int x, int y, int z) const {
        return z == MAP_DEPTH - 1 || (inregion(x, y) ? rock[regionindex(x, y, z)] : z >= 40);
    }
};

