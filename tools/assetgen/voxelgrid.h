// A model while it is being designed: a dense box of cells, each empty or one colour,
// with the pivot the game places at an instance's position. Compiled to KV6 by kv6write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A solid cell holds 0x80RRGGBB (the high byte marks it solid, so pure black stays solid);
// an empty cell holds 0.
constexpr uint32_t CELL_SOLID = 0x80000000u;

struct VoxelGrid {
    std::string name;
    int xsiz = 0, ysiz = 0, zsiz = 0;
    float xpiv = 0, ypiv = 0, zpiv = 0;
    std::vector<uint32_t> cells;  // index (x * ysiz + y) * zsiz + z, the order of the KV6 records

    bool inside(int x, int y, int z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < xsiz && y < ysiz && z < zsiz;
    }
    uint32_t at(int x, int y, int z) const {
        return inside(x, y, z) ? cells[(static_cast<size_t>(x) * ysiz + y) * zsiz + z] : 0u;
    }
    void set(int x, int y, int z, uint32_t cell) {
        if (inside(x, y, z)) cells[(static_cast<size_t>(x) * ysiz + y) * zsiz + z] = cell;
    }
};
