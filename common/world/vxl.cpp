// Loading and saving maps: raw VXL bytes into the pool (from a file or downloaded rows),
// the VXL file writer, and mapfinish, which turns loaded bytes into a playable map.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/world/map.h"
#include "common/world/pieces.h"

static uint8_t* mapdata(VoxelMap& m) { return reinterpret_cast<uint8_t*>(m.pool) + 4; }

void mapclear(VoxelMap& m) {
    m.loaded = 0;
    std::memset(m.blocktop, 0, sizeof m.blocktop);
}

int mapappend(VoxelMap& m, const uint8_t* data, size_t len) {
    if (len > MAP_DATA_MAX - m.loaded) return 0;
    std::memcpy(mapdata(m) + m.loaded, data, len);
    m.loaded += uint32_t(len);
    return 1;
}

int mapreadvxl(VoxelMap& m, const char* path, MapError* err) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || uint64_t(st.st_size) > MAP_DATA_MAX) {
        std::fclose(f);
        if (err) *err = {"map data larger than 16,777,212 bytes", -1};
        return 0;
    }
    size_t got = std::fread(mapdata(m), 1, MAP_DATA_MAX, f);
    bool longer = std::fgetc(f) != EOF;  // the file grew after its size was taken
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    m.loaded = uint32_t(got);
    if (failed) {
        if (err) *err = {"the file could not be read", -1};
        return 0;
    }
    if (longer) {
        if (err) *err = {"map data larger than 16,777,212 bytes", -1};
        return 0;
    }
    return mapvalidate(m, err);
}

int mapwritevxl(const VoxelMap& m, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    bool ok = true;
    for (int i = 0; i < MAP_COLUMNS && ok; i++) {
        const uint8_t* col = reinterpret_cast<const uint8_t*>(m.pool) + m.column[i];
        size_t len = size_t(colbytes(col));
        ok = std::fwrite(col, 1, len, f) == len;
    }
    return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

// Edge columns written without wrap-around may hide voxels that the opposite edge exposes.
// Making each hidden range solid again (no change in solidity) through an edit batch
// recompresses the column and its four neighbours, which stores whatever is exposed.
static void edgerepair(World& w, int x, int y) {
    int lo[MAP_DEPTH], hi[MAP_DEPTH], n = 0;
    const uint8_t* p = colptr(w.map, x, y);
    for (;;) {
        if (p[0] == 0) {
            if (p[2] + 1 < 63) lo[n] = p[2] + 1, hi[n++] = 63;
            break;
        }
        const uint8_t* next = p + p[0] * 4;
        int bottomstart = next[3] - (p[0] - 1 - (p[2] - p[1] + 1));
        if (bottomstart <= 63 && bottomstart > p[2] + 1) lo[n] = p[2] + 1, hi[n++] = bottomstart;
        p = next;
    }
    if (n == 0) return;
    int* list = spanopen(w, x, y);
    for (int i = 0; i < n; i++) spanadd(list, lo[i], hi[i]);
    editfinish(w);
}

void mapfinish(World& w) {
    VoxelMap& m = w.map;
    uint32_t off = 4;
    for (int i = 0; i < MAP_COLUMNS; i++) {
        m.column[i] = off;
        off += uint32_t(colbytes(reinterpret_cast<const uint8_t*>(m.pool) + off));
    }
    const uint32_t used = off / 4;
    m.cursor = used;
    std::memset(m.bitmap, 0, sizeof m.bitmap);
    std::memset(m.bitmap, 0xFF, (used / 32) * 4);
    mapsetbits(m, used & ~31u, used & 31, true);

    w.colorgen = COLORGEN_EARTH;
    for (int y = 0; y < MAP_SIZE; y++) {
        for (int x = 0; x < MAP_SIZE; x++) {
            if (x == 0 || y == 0 || x == MAP_SIZE - 1 || y == MAP_SIZE - 1) edgerepair(w, x, y);
            colshade(m, x, y);
        }
    }
    mapblocktops(m);
    if (w.pieces) piecesreset(*w.pieces);
    if (w.clock) gameclockstart(*w.clock);
}
