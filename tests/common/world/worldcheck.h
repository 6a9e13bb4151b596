// Test helpers for the world library: small maps made in code and whole-map invariant checks.
#pragma once
#include <algorithm>
#include <memory>
#include <vector>

#include "common/world/column.h"
#include "common/world/map.h"

// A world whose columns are all solid from `height` down, coloured `color`.
inline std::unique_ptr<World> flatworld(GameRand* rand, int height, uint32_t color = 0x336699) {
    auto w = worldcreate(rand);
    std::vector<uint8_t> heights(MAP_COLUMNS, uint8_t(height));
    mapfromheights(*w, heights.data(), color);
    return w;
}

inline bool mapsolid(const VoxelMap& m, int x, int y, int z) {
    return colsolid(colptr(m, x & (MAP_SIZE - 1), y & (MAP_SIZE - 1)), z);
}

// Every column is well formed under the validator.
inline bool columnsvalid(const VoxelMap& m) {
    for (int y = 0; y < MAP_SIZE; y++)
        for (int x = 0; x < MAP_SIZE; x++) {
            size_t len = 0;
            if (!colvalidate(colptr(m, x, y), COLUMN_BYTES_MAX, &len, nullptr)) return false;
        }
    return true;
}

// Number of blocks whose block top is not the highest top among their columns.
inline int blocktoperrors(const VoxelMap& m) {
    int errors = 0;
    const int side = 1 << MAP_BLOCK_SHIFT;
    for (int by = 0; by < MAP_BLOCKS; by++)
        for (int bx = 0; bx < MAP_BLOCKS; bx++) {
            int top = MAP_DEPTH;
            for (int j = 0; j < side; j++)
                for (int i = 0; i < side; i++) top = std::min(top, coltop(m, bx * side + i, by * side + j));
            errors += m.blocktop[by * MAP_BLOCKS + bx] != top;
        }
    return errors;
}

// Number of solid voxels in the rows and columns given (wrapping) whose stored colour does
// not follow the exposure rule: stored exactly when the top of its run, the bottom of a run
// that ends above level 63, or beside air in one of its four side neighbours.
inline int exposureerrors(VoxelMap& m, int x0, int x1, int y0, int y1) {
    int errors = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            for (int z = 0; z < MAP_DEPTH; z++) {
                if (!mapsolid(m, x, y, z)) continue;
                bool top = z == 0 || !mapsolid(m, x, y, z - 1);
                bool bottom = z < 63 && !mapsolid(m, x, y, z + 1);
                bool side = !mapsolid(m, x - 1, y, z) || !mapsolid(m, x + 1, y, z) ||
                            !mapsolid(m, x, y - 1, z) || !mapsolid(m, x, y + 1, z);
                bool stored = voxsurface(m, x & (MAP_SIZE - 1), y & (MAP_SIZE - 1), z) != nullptr;
                if (stored != (top || bottom || side)) errors++;
            }
    return errors;
}
