// Maps made in code (tests, tools, benchmarks): every column is compressed from a solidity
// test with the same compressor the edits use, so the result is exactly what edits produce.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/world/map.h"

// Span list of column (x, y) under the solidity test; level 63 is always solid.
static void listfromsolid(const std::function<bool(int, int, int)>& solid, int x, int y, int* list) {
    int n = 0;
    bool inrun = false;
    for (int z = 0; z < MAP_DEPTH; z++) {
        bool s = z == MAP_DEPTH - 1 || solid(x, y, z);
        if (s != inrun) list[n++] = z;
        inrun = s;
    }
    list[n] = 64;
}

void mapfromsolid(World& w, const std::function<bool(int x, int y, int z)>& solid, uint32_t color) {
    VoxelMap& m = w.map;
    // Until its turn comes, every column reads as this empty one (no stored colours), so the
    // compressor colours everything new. It sits in the pool's last words, far beyond the data.
    const uint32_t emptyoffset = MAP_POOL_BYTES - 4;
    const uint8_t empty[4] = {0, 63, 62, 0};
    std::memcpy(reinterpret_cast<uint8_t*>(m.pool) + emptyoffset, empty, 4);
    for (uint32_t& c : m.column) c = emptyoffset;

    std::vector<int> rows(size_t(3) * MAP_SIZE * SPAN_LIST_INTS);
    auto row = [&](int y) { return rows.data() + size_t(y % 3) * MAP_SIZE * SPAN_LIST_INTS; };
    auto fillrow = [&](int y) {
        for (int x = 0; x < MAP_SIZE; x++)
            listfromsolid(solid, x, y & (MAP_SIZE - 1), row(y + 3) + x * SPAN_LIST_INTS);
    };
    auto list = [&](int y, int x) { return row(y + 3) + (x & (MAP_SIZE - 1)) * SPAN_LIST_INTS; };

    w.colorgen = COLORGEN_FIXED;
    w.buildrgb = color & 0xFFFFFFu;
    fillrow(-1);
    fillrow(0);
    uint32_t off = 0;
    uint8_t* data = reinterpret_cast<uint8_t*>(m.pool) + 4;
    for (int y = 0; y < MAP_SIZE; y++) {
        fillrow(y + 1);
        for (int x = 0; x < MAP_SIZE; x++) {
            int len = colpack(w, list(y, x), list(y, x - 1), list(y, x + 1), list(y - 1, x),
                              list(y + 1, x), x, y);
            if (off + uint32_t(len) > emptyoffset - 4) std::exit(-1);  // the pool is exhausted
            std::memcpy(data + off, w.edit.work, size_t(len));
            off += uint32_t(len);
        }
    }
    m.loaded = off;
    mapfinish(w);
}

void mapfromheights(World& w, const uint8_t* heights, uint32_t color) {
    mapfromsolid(w, [heights](int x, int y, int z) { return z >= heights[y * MAP_SIZE + x]; }, color);
}
