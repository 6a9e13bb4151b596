// Column storage of the voxel map: the column table, the pool allocator, per-column reads
// (surface colours, top, floor), the block tops and the shading of stored voxels.
#include "common/world/map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/protocol/bigalloc.h"
#include "common/world/column.h"

std::unique_ptr<World> worldcreate(GameRand* rand) {
    auto w = bigalloc<World>();
    if (!w) return w;
    w->rand = rand;
    w->map.bitmap[0] = 1;  // word 0 is never handed out; it also stops colalloc's downward search
    w->map.cursor = 1;
    return w;
}

// Joins the compressed columns of row y in x order and returns the byte count. Columns that lie
// back to back in the pool are gathered into one run and copied together. Returns 0 when a column
// is longer than column_max; out may then be partly written.
size_t maprowcopy(const VoxelMap& m, int y, uint8_t* out, size_t column_max) {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(m.pool);
    const uint32_t* row = m.column + y * MAP_SIZE;
    size_t total = 0;
    const uint8_t* run = base + row[0];
    size_t runlen = 0;
    for (int x = 0; x < MAP_SIZE; x++) {
        const uint8_t* col = base + row[x];
        size_t len = size_t(colbytes(col));
        if (len > column_max) return 0;
        if (col != run + runlen) {
            std::memcpy(out + total, run, runlen);
            total += runlen;
            run = col;
            runlen = 0;
        }
        runlen += len;
    }
    std::memcpy(out + total, run, runlen);
    return total + runlen;
}

// ---- Allocation bitmap ------------------------------------------------------------------

static bool bitset(const VoxelMap& m, uint32_t i) { return (m.bitmap[i >> 5] >> (i & 31)) & 1; }

// Index of the highest set bit below i (word 0's bit is always set, so one exists).
static uint32_t highestbelow(const VoxelMap& m, uint32_t i) {
    // Needs i >= 1. For i = 37, k is 36, so the mask keeps bits 0..4 of word 1 before the search
    // moves to lower words.
    uint32_t k = i - 1;
    uint32_t word = m.bitmap[k >> 5] & (0xFFFFFFFFu >> (31 - (k & 31)));
    uint32_t w = k >> 5;
    while (word == 0) word = m.bitmap[--w];
    return w * 32 + 31 - uint32_t(__builtin_clz(word));
}

// True when any bit in lo..hi (inclusive) is set.
static bool anyset(const VoxelMap& m, uint32_t lo, uint32_t hi) {
    uint32_t wlo = lo >> 5, whi = hi >> 5;
    uint32_t lomask = 0xFFFFFFFFu << (lo & 31), himask = 0xFFFFFFFFu >> (31 - (hi & 31));
    if (wlo == whi) return (m.bitmap[wlo] & lomask & himask) != 0;
    if (m.bitmap[wlo] & lomask) return true;
    for (uint32_t w = wlo + 1; w < whi; w++)
        if (m.bitmap[w]) return true;
    return (m.bitmap[whi] & himask) != 0;
}

void mapsetbits(VoxelMap& m, uint32_t lo, uint32_t n, bool set) {
    for (uint32_t i = lo; i < lo + n; i++) {
        if (set) m.bitmap[i >> 5] |= 1u << (i & 31);
        else m.bitmap[i >> 5] &= ~(1u << (i & 31));
    }
}

// Takes the first free gap found from the cursor on, then once more from the pool's start. Probing
// every n words is enough, since a gap of n words cannot fit between two probes. bytes must be a
// multiple of 4; the caller fills the words and sets the column table.
uint32_t* colalloc(VoxelMap& m, int bytes) {
    const uint32_t n = uint32_t(bytes) / 4;
    const uint32_t limit = uint32_t(MAP_POOL_WORDS) - n;
    for (int pass = 0; pass < 2; pass++) {
        uint32_t i = m.cursor;
        while (i < limit) {
            if (bitset(m, i)) {
                i += n;
                continue;
            }
            uint32_t j = highestbelow(m, i);
            // Words j + 1..i are known to be free, so only the rest up to j + n needs a test. With
            // n = 4, i = 11 and j = 9, that is 12..13.
            if (j + n > i && anyset(m, i + 1, j + n)) {
                i += n;
                continue;
            }
            mapsetbits(m, j + 1, n, true);
            m.cursor = j + 1 + n;
            return m.pool + j + 1;
        }
        // Restarting at 0 is fine: bit 0 is set, so the first probe steps on before highestbelow
        // could be called with 0.
        m.cursor = 0;
    }
    std::exit(-1);  // the pool is exhausted: nothing sensible can continue
}

// The length is read from the column's own bytes, so call this before anything overwrites them.
void colfree(VoxelMap& m, const uint8_t* col) {
    uint32_t word = uint32_t(col - reinterpret_cast<const uint8_t*>(m.pool)) / 4;
    mapsetbits(m, word, uint32_t(colbytes(col)) / 4, false);
}

// ---- Block tops -----------------------------------------------------------------------------

void mapblocktop(VoxelMap& m, int x, int y) {
    const int bx = x >> MAP_BLOCK_SHIFT, by = y >> MAP_BLOCK_SHIFT, side = 1 << MAP_BLOCK_SHIFT;
    // The smallest z is the highest level. All columns of the block are read again because a dig
    // can lower the top.
    int top = MAP_DEPTH;
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) top = std::min(top, coltop(m, bx * side + i, by * side + j));
    m.blocktop[by * MAP_BLOCKS + bx] = uint8_t(top);
}

void mapblocktops(VoxelMap& m) {
    const int side = 1 << MAP_BLOCK_SHIFT;
    for (int by = 0; by < MAP_BLOCKS; by++)
        for (int bx = 0; bx < MAP_BLOCKS; bx++) mapblocktop(m, bx * side, by * side);
}

// ---- Per-column reads ----------------------------------------------------------------------

uint32_t* voxsurface(VoxelMap& m, int x, int y, int z) {
    uint8_t* p = colptr(m, x, y);
    for (;;) {
        if (z < p[1]) return nullptr;  // air above this span
        if (z <= p[2]) return reinterpret_cast<uint32_t*>(p + 4) + (z - p[1]);
        if (p[0] == 0) return nullptr;  // hidden, below the last top run
        uint8_t* next = p + p[0] * 4;
        // With p[0] = 6 and a top run 10..12, k is 6 - 1 - 3 = 2; if next[3] is 20, levels 18 and
        // 19 are stored just before next.
        int k = p[0] - 1 - (p[2] - p[1] + 1);  // bottom-run colours above next's air gap
        if (z < next[3]) {
            if (z >= next[3] - k) return reinterpret_cast<uint32_t*>(next) - (next[3] - z);
            return nullptr;  // hidden, between the top run and the bottom run
        }
        p = next;
    }
}

uint32_t* voxslot(VoxelMap& m, int x, int y, int z) { return voxsurface(m, x, y, z); }

int coltop(const VoxelMap& m, int x, int y) { return colptr(m, x, y)[1]; }

// Returns z itself when solid, else the first solid level below it. With solid runs 10..19 and
// 30..63, z = 15 gives 15 and z = 25 gives 30.
int colfloor(const VoxelMap& m, int x, int y, int z) {
    const uint8_t* p = colptr(m, x, y);
    if (z < p[1]) return p[1];
    for (;;) {
        if (p[0] == 0) return z;
        p += p[0] * 4;
        if (z < p[3]) return z;
        if (z < p[1]) return p[1];
    }
}

// ---- Shading ---------------------------------------------------------------------------------

int voxshade(const VoxelMap& m, int x, int y, int z) {
    // Looks diagonally up towards -y. Nearer solid voxels darken more: 18, 16, .. 2, so the result
    // lies in 37..127.
    int v = 127, step = 18;
    for (int k = 1; k <= 9; k++) {
        // Level z - k would be -1 here, above the map, which colsolid does not accept.
        if (z - (k - 1) == 0) break;
        if (colsolid(colptr(m, x, (y - k) & (MAP_SIZE - 1)), z - k)) v -= step;
        step -= 2;
    }
    return v;
}

// Rewrites only the shade byte of each stored voxel; blue, green and red stay.
void colshade(VoxelMap& m, int x, int y) {
    uint8_t* p = colptr(m, x, y);
    for (;;) {
        uint8_t* c = p + 4;
        for (int z = p[1]; z <= p[2]; z++, c += 4) c[3] = uint8_t(voxshade(m, x, y, z));
        if (p[0] == 0) return;
        uint8_t* next = p + p[0] * 4;
        int z = next[3] - int((next - c) / 4);  // the bottom run ends just above next's air gap
        for (; c < next; z++, c += 4) c[3] = uint8_t(voxshade(m, x, y, z));
        p = next;
    }
}

// Reshades one row, at offset a, of a disc of radius 16 centred 16 units from (cx, cy) along (fx,
// fy). a must stay within -16..16, or the root is of a negative number. For a = 12, r is 10 and 20
// columns are shaded.
void mapreshade(VoxelMap& m, int a, float cx, float cy, float fx, float fy) {
    const int r = int(std::sqrt(float(256 - a * a)));
    const float centrex = cx + 16.0f * fx, centrey = cy + 16.0f * fy;
    const int y = int(centrey + float(a)) & (MAP_SIZE - 1);
    const int xend = int(centrex + float(r));
    for (int x = xend - 2 * r; x < xend; x++) colshade(m, x & (MAP_SIZE - 1), y);
}
