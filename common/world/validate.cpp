// Checks map bytes from outside (a VXL file, downloaded map rows) before mapfinish walks
// them: every column must be complete and every span consistent, so that no later walk
// reads outside the data or meets a level outside 0..63.
#include "common/world/map.h"

static int refuse(MapError* err, const char* reason) {
    if (err) {
        err->reason = reason;
        err->column = -1;
    }
    return 0;
}

int colvalidate(const uint8_t* col, size_t avail, size_t* len, MapError* err) {
    size_t off = 0;
    for (;;) {
        if (avail < 4 || off > avail - 4) return refuse(err, "span header runs past the end of the data");
        const uint8_t* p = col + off;
        const int n = p[0], s = p[1], e = p[2];
        if (s > 63 || e > 63) return refuse(err, "span level out of range 0..63");
        if (e < s - 1) return refuse(err, "top run ends before its span starts");
        const int top = e - s + 1;  // top-run colour words
        if (n == 0) {
            const size_t end = off + 4 + size_t(top) * 4;
            if (end > avail) return refuse(err, "top-run colours run past the end of the data");
            if (len) *len = end;
            return 1;
        }
        if (n < 1 + top) return refuse(err, "span too short for its top-run colours");
        if (off + size_t(n) * 4 > avail - 4)
            return refuse(err, "span header runs past the end of the data");
        const uint8_t* next = p + n * 4;
        const int a = next[3], ns = next[1];
        if (a > 63 || ns > 63) return refuse(err, "span level out of range 0..63");
        const int bottom = n - 1 - top;  // bottom-run colours, for levels a - bottom .. a - 1
        if (a - bottom <= e)
            return refuse(err, "bottom-run colours do not fit between the top run and the next air gap");
        if (a <= s) return refuse(err, "solid stretch holds no voxel");
        if (a > ns) return refuse(err, "air gap starts below its span's top");
        off += size_t(n) * 4;
    }
}

int mapvalidate(const VoxelMap& m, MapError* err) {
    if (m.loaded > MAP_DATA_MAX) return refuse(err, "map data larger than 16,777,212 bytes");
    const uint8_t* data = reinterpret_cast<const uint8_t*>(m.pool) + 4;
    size_t off = 0;
    for (int i = 0; i < MAP_COLUMNS; i++) {
        if (off == m.loaded) {
            if (err) {
                err->reason = "map data holds fewer than 262,144 columns";
                err->column = i;
            }
            return 0;
        }
        size_t len = 0;
        if (!colvalidate(data + off, m.loaded - off, &len, err)) {
            if (err) err->column = i;
            return 0;
        }
        off += len;
    }
    return 1;
}
