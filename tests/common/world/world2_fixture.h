// A world with a detached-piece finder, built from a solidity test by the map builder, for
// the query, physics and piece tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
