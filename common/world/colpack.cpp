// The column compressor: turns a span list back into column bytes, storing exactly the
// voxels that can be seen (run tops, run bottoms and voxels beside air in a neighbour) and
// colouring them from the old column or, when newly visible, from the selected generator.
#include <cstring>

#include "common/world/map.h"

// Levels s .. e - 1 as bits (0 <= s < e <= 64).
static uint64_t levels(int s, int e) {
    uint64_t below_e = e >= 64 ? ~0ull : (1ull << e) - 1;
    return below_e & ~((1ull << s) - 1);
}

static uint64_t solidmask(const int* list) {
    uint64_t m = 0;
    for (int i = 0;; i += 2) {
        m |= levels(list[i], list[i + 1]);
        if (list[i + 1] == 64) return m;
    }
}

// Lowest set level at or after z, or `none` when there is none.
static int nextlevel(uint64_t bits, int z, int none) {
    if (z >= 64) return none;
    uint64_t rest = bits & ~((1ull << z) - 1);
    return rest ? __builtin_ctzll(rest) : none;
}

// The old column's stored colours by level.
static uint64_t oldcolors(const uint8_t* p, uint32_t* color) {
    uint64_t stored = 0;
    for (;;) {
        const uint8_t* c = p + 4;
        for (int z = p[1]; z <= p[2]; z++, c += 4) {
            std::memcpy(&color[z], c, 4);
            stored |= 1ull << z;
        }
        if (p[0] == 0) return stored;
        const uint8_t* next = p + p[0] * 4;
        for (int z = next[3] - int((next - c) / 4); c < next; z++, c += 4) {
            std::memcpy(&color[z], c, 4);
            stored |= 1ull << z;
        }
        p = next;
    }
}

uint32_t earthcolor(World& w, int x, int y, int z) {
    const int32_t c0 = int32_t(EARTH_COLORS[z / 8]), c1 = int32_t(EARTH_COLORS[z / 8 + 1]);
    const int t = z % 8;
    uint32_t rb = uint32_t(c0 + ((((c1 & 0xFF00FF) - (c0 & 0xFF00FF)) * t) >> 3)) & 0xFF00FFu;
    uint32_t g = uint32_t(c0 + ((((c1 & 0xFF00) - (c0 & 0xFF00)) * t) >> 3)) & 0xFF00u;
    auto pattern = [](int v) { return uint32_t(4 * (v % 8 > 4 ? v % 8 - 4 : 4 - v % 8)); };
    uint32_t c = rb + g + (pattern(x) << 16) + (pattern(y) << 8) + pattern(z);
    c += uint32_t(gamerand(*w.rand) & 7) * 0x010101u;
    return (c & 0xFFFFFFu) | (SHADE_DUG << 24);
}

static uint32_t newcolor(World& w, int x, int y, int z) {
    if (w.colorgen == COLORGEN_BUILD) return buildcolor(w.buildgen, w.buildrgb);
    if (w.colorgen == COLORGEN_FIXED) return w.buildrgb | (SHADE_BUILT << 24);
    return earthcolor(w, x, y, z);
}

int colpack(World& w, const int* own, const int* xm, const int* xp, const int* ym,
            const int* yp, int x, int y) {
    uint32_t oldcolor[MAP_DEPTH];
    const uint64_t oldstored = oldcolors(colptr(w.map, x, y), oldcolor);
    // Level 63 is solid in every list, so it is never exposed from the side.
    const uint64_t exposed = ~(solidmask(xm) & solidmask(xp) & solidmask(ym) & solidmask(yp));

    uint8_t* out = w.edit.work;
    int words = 0, span = -1;  // word index of the span header being filled
    auto header = [&](int a, int s, int e) {
        if (span >= 0) out[span * 4] = uint8_t(words - span);
        span = words++;
        out[span * 4 + 0] = 0;
        out[span * 4 + 1] = uint8_t(s);
        out[span * 4 + 2] = uint8_t(e);
        out[span * 4 + 3] = uint8_t(a);
    };
    auto colours = [&](int from, int to) {  // levels from .. to - 1
        for (int z = from; z < to; z++) {
            uint32_t c = (oldstored >> z) & 1 ? oldcolor[z] : newcolor(w, x, y, z);
            std::memcpy(out + words++ * 4, &c, 4);
        }
    };

    for (int i = 0;; i += 2) {
        const int s = own[i], e = own[i + 1];
        const uint64_t run = levels(s, e);
        const uint64_t stored = (exposed & run) | (1ull << s) | (e < 64 ? 1ull << (e - 1) : 0);
        const uint64_t hidden = run & ~stored;
        int z = nextlevel(hidden, s, e);  // first hidden level: the top run ends above it
        header(i == 0 ? 0 : own[i - 1], s, z - 1);
        colours(s, z);
        // Each further stretch of stored voxels is a bottom run: the first belongs to this
        // span, each later one to a separator span at the hidden level above it. In the last
        // run the column ends once everything down to level 63 is hidden.
        for (bool first = true; z < e; first = false) {
            const int h = z;
            const int from = nextlevel(stored, h, -1);
            if (!first) header(h, h, h - 1);
            if (from < 0) break;
            z = nextlevel(hidden, from, e);
            colours(from, z);
        }
        if (e == 64) break;
    }
    return words * 4;
}
