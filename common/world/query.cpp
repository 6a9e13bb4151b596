// Solidity tests: one walk over a column's span headers, with the edge rules of each variant.
#include "common/world/query.h"

#include "common/world/column.h"

int voxsolid(const VoxelMap& map, int x, int y, int z) {
    if (z == MAP_DEPTH - 1) z = MAP_DEPTH - 2;
    return colsolid(colptr(map, x & (MAP_SIZE - 1), y & (MAP_SIZE - 1)), z);
}

int voxsolidraw(const VoxelMap& map, int x, int y, int z) {
    return colsolid(colptr(map, x & (MAP_SIZE - 1), y & (MAP_SIZE - 1)), z);
}

int voxsolidf(const VoxelMap& map, float x, float y, float z) {
    // Written so that NaN coordinates count as solid walls, never as an index.
    if (!(x >= 0 && x < MAP_SIZE && y >= 0 && y < MAP_SIZE)) return 1;
    if (z < 0) return 0;
    if (!(z < MAP_DEPTH)) return 1;
    int iz = static_cast<int>(z);
    if (iz == MAP_DEPTH - 1) iz = MAP_DEPTH - 2;
    return colsolid(colptr(map, static_cast<int>(x), static_cast<int>(y)), iz);
}
