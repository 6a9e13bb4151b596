// Column storage of the voxel map: the column table, the pool allocator and per-column reads.
#include "common/world/map.h"

#include <cstdlib>
#include <cstring>

std::unique_ptr<World> worldcreate(GameRand* rand) {
    auto w = std::make_unique<World>();
    w->rand = rand;
    w->map.bitmap[0] = 1;
    w->map.cursor = 1;
    return w;
}

uint8_t* colptr(VoxelMap& m, int x, int y) {
    return reinterpret_cast<uint8_t*>(m.pool) + m.column[y * MAP_SIZE + x];
}

const uint8_t* colptr(const VoxelMap& m, int x, int y) {
    return reinterpret_cast<const uint8_t*>(m.pool) + m.column[y * MAP_SIZE + x];
}

int colbytes(const uint8_t* col) {
    const uint8_t* p = col;
    while (p[0] != 0) p += p[0] * 4;
    return int(p - col) + (int(p[2]) - int(p[1])) * 4 + 8;
}
