// The voxel world renderer. All vertical lines of the world meet on screen in the vertical
// vanishing point; each screen line from it is one vertical plane through the eye. Rays are
// cast along a fan of such lines into strips of samples (walking the map columns the plane
// crosses, in 2D), then every pixel copies the sample of the strip through it, with fog.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client/render/renderer.h"
#include "client/render/renderpool.h"
#include "client/render/samplecolor.h"
#include "common/world/map.h"

namespace {

constexpr int64_t NEVER = int64_t(1) << 40;   // a crossing beyond any distance used
constexpr int FACE_SHADES[FACE_COUNT] = {0, 64, 32, 16, 48};
constexpr int FILL_AHEAD = 8;                 // rows between a fill and the prefetch for it
// Heights a ray is tested against: 0 .. MAP_DEPTH (the top of the bottom layer's floor is
// MAP_DEPTH), with room to spare.
constexpr int HEIGHT_ENTRIES = MAP_DEPTH + 4;

enum Side : int { TOP = WORLD_TOP, RIGHT = WORLD_RIGHT, BOTTOM = WORLD_BOTTOM, LEFT = WORLD_LEFT };
using Region = WorldRegion;

// One open part of a strip: unfilled samples top..bot, the gap it looks through (ceiling
// and floor heights) and the span of the current column it starts from (prev: the span
// before it, null while span is the column's first), which the walk sets for each column
// and a split for the new lower part.
struct Window {
    int top, bot;
    int cb, fb;
    const uint8_t* span;
    const uint8_t* prev;
    int32_t ht, vt, hb, vb;     // directions of the top and bottom samples (2^20 units)
};

// Everything one ray needs while walking the map.
struct Ray {
    StripSample* s;             // sample k is s[k * stride]
    ptrdiff_t stride;
    int count;
    int32_t h0, v0, dh, dv;     // direction of sample k: (h0 + k * dh, v0 + k * dv), 2^20 units
    int64_t hfall3, vfall3;     // most the upper 16 bits of h and of v change over 3 samples
    int colx, coly, sx, sy;     // current column and the column steps (+1 / -1)
    int64_t nextx, nexty, stepx, stepy;
    bool defersky;              // sky from sample 0 on is only noted (skybot), not stored
    int skybot;                 // the last sample of that sky, -1 for none
};

// Per-frame values shared by every ray.
struct View {
    const uint8_t* pool;
    const uint32_t* column;
    const uint8_t* blocktop;    // the map's highest top of each block of 4 x 4 columns
    int32_t hgt[HEIGHT_ENTRIES];  // (camera z - k) * 192 (32 bits: any camera height)
    const uint8_t* eyespan;
    const uint8_t* eyeprev;
    int eyecb, eyefb;
    int shade[FACE_COUNT];
    const uint16_t* ramp;       // fog ramp
    uint32_t sky;               // the fogged sky sample color
    bool sse;                   // sample colors may use SSE2
    float camx, camy;
};

inline uint32_t word(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// A run's sample color: color word w shaded for the face and fogged at distance d (one
// distance for the whole run, so once per run).
inline uint32_t runcolor(const View& f, uint32_t w, int face, int64_t d) {
    const int t = fogentry(f.ramp, d);
#if defined(__SSE2__)
    if (f.sse) return samplecolorsse(w, face, t);
#endif
    return samplecolor(w, face, t);
}

// Sample k's ray passes below height z at distance d: h (camera z - z) + v d > 0, with the
// heights and distances in 1/192 units and the directions' upper 16 bits.
inline bool below(const View& f, int32_t h, int32_t v, int z, int64_t d) {
    return int64_t(h >> 16) * f.hgt[z] + int64_t(v >> 16) * (d >> 16) > 0;
}
inline bool topbelow(const View& f, const Window& w, int z, int64_t d) { return below(f, w.ht, w.vt, z, d); }
inline bool botbelow(const View& f, const Window& w, int z, int64_t d) { return below(f, w.hb, w.vb, z, d); }

// A sample of a run: its shaded color and the run's distance (upper 16 bits kept).
inline StripSample runsample(uint32_t color, int64_t d) { return StripSample{color, uint32_t(d) & 0xFFFF0000u}; }

// Whether the test of below() along a strip changes only once: the distance D is never
// negative, so with the vertical part not falling from sample to sample (dv >= 0) and the
// horizontal part moving with the sign of H, (h >> 16) * H + (v >> 16) * D never falls from
// one sample to the next (both shifted values follow their directions monotonically).
inline bool monotone(int32_t dh, int32_t dv, int64_t H) {
    return dv >= 0 && ((dh >= 0 && H >= 0) || (dh <= 0 && H <= 0));
}

// Writes sample c at p and at the next three samples `step` apart (step is the strip's stride,
// negative to go up the strip).
inline void storefour(StripSample* p, ptrdiff_t step, StripSample c) {
    p[0] = c;
    p[step] = c;
    p[2 * step] = c;
    p[3 * step] = c;
}

// Writes sample c at the window's bottom and moves the bottom up by one sample (its direction
// steps back exactly) while the bottom pixel's ray passes below height z at distance d; the
// first sample is written unconditionally (the caller has tested it). false when the window
// is filled. The window is worked on in locals: the sample stores could otherwise alias it.
inline bool bottomrun(const View& f, const Ray& ray, Window& w, int z, int64_t d, StripSample c) {
    const int64_t H = f.hgt[z], D = d >> 16;
    StripSample* const s = ray.s;
    const ptrdiff_t stride = ray.stride;
    const int32_t dh = ray.dh, dv = ray.dv;
    const int top = w.top;
    int bot = w.bot;
    int32_t hb = w.hb, vb = w.vb;
    bool open = true;
    s[ptrdiff_t(bot) * stride] = c;
    bot--;
    hb -= dh;
    vb -= dv;
    if (monotone(dh, dv, H)) {
        // The test can only turn false moving up: when it holds three samples further up,
        // it holds for all four, which are written without testing each. The loop keeps only
        // the group's pointer, the samples left above it and the directions three samples up,
        // so that its values stay in registers.
        StripSample* p = s + ptrdiff_t(bot) * stride;
        const ptrdiff_t up = -stride;
        int left = bot - 3 - top;
        int32_t h3 = hb - 3 * dh, v3 = vb - 3 * dv;
        const int32_t dh4 = 4 * dh, dv4 = 4 * dv;
        while (left >= 0) {
            if (int64_t(h3 >> 16) * H + int64_t(v3 >> 16) * D <= 0) {
                // The run ends within these four: the three that may still pass are all
                // written, and the bottom moves past the ones that pass (they come first, as
                // the test only turns false moving up), counted without a branch for each,
                // whose outcome the processor could not foresee. The samples written beyond
                // the run stay inside the window: whatever fills it later writes them again,
                // and sky noted from the strip's first sample on is drawn without reading them.
                p[0] = c;
                p[up] = c;
                p[2 * up] = c;
                const int32_t h2 = h3 + dh, v2 = v3 + dv, h1 = h2 + dh, v1 = v2 + dv, h0 = h1 + dh,
                              v0 = v1 + dv;
                const int n = int(int64_t(h0 >> 16) * H + int64_t(v0 >> 16) * D > 0) +
                              int(int64_t(h1 >> 16) * H + int64_t(v1 >> 16) * D > 0) +
                              int(int64_t(h2 >> 16) * H + int64_t(v2 >> 16) * D > 0);
                w.bot = left + 3 + top - n;
                w.hb = h0 - n * dh;
                w.vb = v0 - n * dv;
                return true;
            }
            storefour(p, up, c);
            p += 4 * up;
            left -= 4;
            // Stepped as unsigned: after the last group the directions three samples up may
            // lie beyond the strip's end, where a signed step could overflow.
            h3 = int32_t(uint32_t(h3) - uint32_t(dh4));
            v3 = int32_t(uint32_t(v3) - uint32_t(dv4));
        }
        bot = left + 3 + top;
        hb = int32_t(uint32_t(h3) + 3 * uint32_t(dh));
        vb = int32_t(uint32_t(v3) + 3 * uint32_t(dv));
    } else {
        // Otherwise the two terms of the test move against each other, but moving up each
        // only falls when its direction steps with the sign of its factor (v with D >= 0, h
        // with H), and then over three samples by at most the ray's hfall3 or vfall3 times
        // that factor: a test value above the sum holds on the next three samples as well,
        // and the four are written from that one test.
        const int64_t drop3 = (dv > 0 ? ray.vfall3 * D : 0) + (int64_t(dh) * H > 0 ? ray.hfall3 * (H < 0 ? -H : H) : 0);
        // As above, a pointer and the samples left above it (left: their count less one)
        // rather than the bottom's index.
        StripSample* p = s + ptrdiff_t(bot) * stride;
        const ptrdiff_t up = -stride;
        int left = bot - top;
        const int32_t dh4 = 4 * dh, dv4 = 4 * dv;
        for (;;) {
            if (left < 0) {
                open = false;
                break;
            }
            const int64_t t = int64_t(hb >> 16) * H + int64_t(vb >> 16) * D;
            if (t <= 0) break;
            if (t > drop3 && left >= 3) {
                storefour(p, up, c);
                p += 4 * up;
                left -= 4;
                hb -= dh4;
                vb -= dv4;
                continue;
            }
            *p = c;
            p += up;
            left--;
            hb -= dh;
            vb -= dv;
        }
        w.bot = left + top;
        w.hb = hb;
        w.vb = vb;
        return open;
    }
    for (;;) {
        if (bot < top) {
            open = false;
            break;
        }
        if (int64_t(hb >> 16) * H + int64_t(vb >> 16) * D <= 0) break;
        s[ptrdiff_t(bot) * stride] = c;
        bot--;
        hb -= dh;
        vb -= dv;
    }
    w.bot = bot;
    w.hb = hb;
    w.vb = vb;
    return open;
}

// The same at the window's top, moving it down while its pixel's ray does not pass below
// height z at distance d.
inline bool toprun(const View& f, const Ray& ray, Window& w, int z, int64_t d, StripSample c) {
    const int64_t H = f.hgt[z], D = d >> 16;
    StripSample* const s = ray.s;
    const ptrdiff_t stride = ray.stride;
    const int32_t dh = ray.dh, dv = ray.dv;
    const int bot = w.bot;
    int top = w.top;
    int32_t ht = w.ht, vt = w.vt;
    bool open = true;
    s[ptrdiff_t(top) * stride] = c;
    top++;
    ht += dh;
    vt += dv;
    if (monotone(dh, dv, H)) {
        // The test can only turn true moving down: when it fails three samples further
        // down, it fails for all four. As in bottomrun, the loop keeps a pointer, the samples
        // left below it and the directions three samples down.
        StripSample* p = s + ptrdiff_t(top) * stride;
        int left = bot - 3 - top;
        int32_t h3 = ht + 3 * dh, v3 = vt + 3 * dv;
        const int32_t dh4 = 4 * dh, dv4 = 4 * dv;
        while (left >= 0) {
            if (int64_t(h3 >> 16) * H + int64_t(v3 >> 16) * D > 0) {
                // As in bottomrun: the three that may still fail are written, and the top
                // moves past the ones that do (they come first).
                p[0] = c;
                p[stride] = c;
                p[2 * stride] = c;
                const int32_t h2 = h3 - dh, v2 = v3 - dv, h1 = h2 - dh, v1 = v2 - dv, h0 = h1 - dh,
                              v0 = v1 - dv;
                const int n = int(int64_t(h0 >> 16) * H + int64_t(v0 >> 16) * D <= 0) +
                              int(int64_t(h1 >> 16) * H + int64_t(v1 >> 16) * D <= 0) +
                              int(int64_t(h2 >> 16) * H + int64_t(v2 >> 16) * D <= 0);
                w.top = bot - 3 - left + n;
                w.ht = h0 + n * dh;
                w.vt = v0 + n * dv;
                return true;
            }
            storefour(p, stride, c);
            p += 4 * stride;
            left -= 4;
            h3 = int32_t(uint32_t(h3) + uint32_t(dh4));   // unsigned: as in bottomrun
            v3 = int32_t(uint32_t(v3) + uint32_t(dv4));
        }
        top = bot - 3 - left;
        ht = int32_t(uint32_t(h3) - 3 * uint32_t(dh));
        vt = int32_t(uint32_t(v3) - 3 * uint32_t(dv));
    }
    for (;;) {
        if (top > bot) {
            open = false;
            break;
        }
        if (int64_t(ht >> 16) * H + int64_t(vt >> 16) * D > 0) break;
        s[ptrdiff_t(top) * stride] = c;
        top++;
        ht += dh;
        vt += dv;
    }
    w.top = top;
    w.ht = ht;
    w.vt = vt;
    return open;
}

// Ceiling and floor of the gap a window looks through, as far as the exit distance: the gap
// above span v (prev: the span before it, null for the column's first). false when the window
// is filled.
inline bool ceilfloor(const View& f, const Ray& ray, Window& w, const uint8_t* v, const uint8_t* prev,
                      int64_t exit) {
    if (prev && !topbelow(f, w, w.cb, exit) &&
        !toprun(f, ray, w, w.cb, exit,
                runsample(runcolor(f, word(v - 4), f.shade[FACE_CEILING], exit), exit)))
        return false;
    if (botbelow(f, w, w.fb, exit) &&
        !bottomrun(f, ray, w, w.fb, exit,
                   runsample(runcolor(f, word(v + 4), f.shade[FACE_FLOOR], exit), exit)))
        return false;
    return true;
}

// Color word of voxel z of the top run of span v (clamped into the run).
inline uint32_t topcolor(const uint8_t* v, int z) {
    int last = std::max(int(v[2]), int(v[1]));
    return word(v + 4 + (std::min(z, last) - v[1]) * 4);
}

// Color word of voxel z of the bottom run that ends just above span v's air gap (prev is
// the span before v), clamped into the run.
inline uint32_t bottomcolor(const uint8_t* prev, const uint8_t* v, int z) {
    int k = prev[0] - 1 - (prev[2] - prev[1] + 1);
    int back = v[3] - z;
    if (k < 1) return word(prev + 4 + std::max(0, prev[2] - prev[1]) * 4);
    return word(v - 4 * std::min(back, k));
}

// One window against the column it just entered, from span v of the column on (prev: the
// span before v, null for the column's first). 1: keep it; 0: filled; -1: the ray ends (a
// split would need a 66th window). The new lower part of a split goes after it. Always
// inlined into the walk: it runs for every window in every column, and as a call its entry
// and exit alone cost about a fifth of its work.
[[gnu::always_inline]] inline int windowcolumn(const View& f, Ray& ray, Window* win, int& nwin, int wi,
                                               const uint8_t* v, const uint8_t* prev, int64_t entry,
                                               int64_t exit, int wallshade) {
    Window* w = &win[wi];
    while (v[0] && topbelow(f, *w, v[2] + 1, entry)) {
        prev = v;
        v += v[0] * 4;
    }
    if (v[0]) {
        const uint8_t* nx = v + v[0] * 4;
        if (botbelow(f, *w, nx[3], entry)) {
            if (nwin >= RENDER_MAX_WINDOWS) return -1;
            auto dh = [&](int k) { return ray.h0 + k * ray.dh; };
            auto dv = [&](int k) { return ray.v0 + k * ray.dv; };
            int e1 = v[2] + 1, p = w->bot;
            while (p - 16 > w->top && below(f, dh(p - 16), dv(p - 16), e1, entry)) p -= 16;
            while (p > w->top && below(f, dh(p), dv(p), e1, entry)) p--;
            std::memmove(&win[wi + 2], &win[wi + 1], sizeof(Window) * size_t(nwin - wi - 1));
            nwin++;
            win[wi + 1] = Window{p + 1, w->bot, nx[3], w->fb, v, prev, dh(p + 1), dv(p + 1), w->hb, w->vb};
            w->bot = p;
            w->hb = dh(p);
            w->vb = dv(p);
            w->fb = nx[3];
        }
    }
    int s = v[1];
    if (s < w->fb) {
        for (int z = w->fb - 1; z >= s; z--) {
            if (!botbelow(f, *w, z, entry)) continue;
            if (!bottomrun(f, ray, *w, z, entry,
                           runsample(runcolor(f, topcolor(v, z), wallshade, entry), entry)))
                return 0;
        }
    }
    w->fb = s;
    if (prev) {
        int a = v[3];
        for (int z = w->cb; z < a; z++) {
            if (topbelow(f, *w, z + 1, entry)) continue;
            if (!toprun(f, ray, *w, z + 1, entry,
                        runsample(runcolor(f, bottomcolor(prev, v, z), wallshade, entry), entry)))
                return 0;
        }
        w->cb = a;
    } else {
        w->cb = 0;
    }
    return ceilfloor(f, ray, *w, v, prev, exit) ? 1 : 0;
}

// Step 11: a window's remaining samples see the sky (black at the view distance, fogged).
// In the top and bottom regions the sky from the strip's first sample on is only noted: the
// fill draws the rows every strip of a batch sees as sky without reading samples, and stores
// just the rest (fillrowbatch), which saves most of these scattered stores.
void skyfill(const View& f, Ray& ray, const Window& w) {
    if (ray.defersky && w.top == 0) {
        ray.skybot = w.bot;
        return;
    }
    const StripSample sky{f.sky, uint32_t(RENDER_FAR)};
    const ptrdiff_t st = ray.stride;
    StripSample* p = ray.s + ptrdiff_t(w.top) * st;
    int k = w.top;
    for (; k + 3 <= w.bot; k += 4, p += 4 * st) {
        p[0] = sky;
        p[st] = sky;
        p[2 * st] = sky;
        p[3 * st] = sky;
    }
    for (; k <= w.bot; k++, p += st) *p = sky;
}

// Removes window i from the list.
inline void dropwindow(Window* win, int& nwin, int i) {
    std::memmove(&win[i], &win[i + 1], sizeof(Window) * size_t(nwin - i - 1));
    nwin--;
}

// A window whose lowest ray is above the top of the world at distance d and not descending can
// meet nothing any more: it gets the sky now rather than at the view distance.
inline bool seesonlysky(const View& f, const Window& w, int64_t d) { return w.vb <= 0 && !botbelow(f, w, 0, d); }

// Gives the sky to every window that sees only sky from distance d on, and removes it.
inline void dropsky(const View& f, Ray& ray, Window* win, int& nwin, int64_t d) {
    for (int i = 0; i < nwin;) {
        if (seesonlysky(f, win[i], d)) {
            skyfill(f, ray, win[i]);
            dropwindow(win, nwin, i);
        } else {
            i++;
        }
    }
}

// Whether the columns a ray crosses between d0 and d1 do nothing to any window: when neither
// the top nor the bottom pixel of a window passes below height z at distance d0 or d1, it
// passes below no lower height at any distance between (the test is linear in the distance,
// and h >= 0 makes it fall with the height); with z the highest top of the columns crossed
// between d0 and d1, every window stays above their first spans, so no span is skipped, no
// window splits and no wall, ceiling or floor is drawn.
inline bool passesabove(const View& f, const Window* win, int nwin, int z, int64_t d0, int64_t d1) {
    for (int i = 0; i < nwin; i++)
        if (topbelow(f, win[i], z, d0) || topbelow(f, win[i], z, d1) || botbelow(f, win[i], z, d0) ||
            botbelow(f, win[i], z, d1))
            return false;
    return true;
}

// Walks the columns of one ray's plane and fills its strip.
void castray(const View& f, Ray& ray) {
    Window win[RENDER_MAX_WINDOWS];
    int nwin = 1;
    int last = ray.count - 1;
    win[0] = Window{0, last, f.eyecb, f.eyefb, f.eyespan, f.eyeprev, ray.h0, ray.v0,
                    ray.h0 + last * ray.dh, ray.v0 + last * ray.dv};
    int64_t exit = std::min(ray.nextx, ray.nexty);
    if (!ceilfloor(f, ray, win[0], f.eyespan, f.eyeprev, exit)) return;
    // The walk keeps its place in locals (the sample stores could otherwise alias it): the
    // current column's index in the column table and the distances at which the ray crosses
    // the next x and y lines.
    const int shadex = f.shade[FACE_X], shadey = f.shade[ray.sy > 0 ? FACE_YPLUS : FACE_YMINUS];
    const uint32_t xstep = uint32_t(ray.sx), ystep = uint32_t(ray.sy * MAP_SIZE);
    uint32_t cell = uint32_t(ray.coly * MAP_SIZE + ray.colx);
    int64_t nextx = ray.nextx, nexty = ray.nexty;
    // Blocks of 4 x 4 columns that the ray's windows all stay above are passed over: such a
    // column leaves a window only its first span's top as floor bound (and no ceiling bound),
    // so on leaving them the windows take the last one's. passed: the last column passed over
    // (none while MAP_COLUMNS) and the distance where the ray entered it. Where a block's test
    // fails the ray is near the ground and the next tests would mostly fail too: it then walks
    // BLOCK_RETRY columns (walk counts them down) before it tests a block again.
    constexpr uint32_t BLOCK_COLUMNS = 1u << MAP_BLOCK_SHIFT;
    constexpr int BLOCK_RETRY = 16;
    uint32_t block = ~0u, passed = MAP_COLUMNS;
    int walk = 0;
    int64_t passedentry = 0;
    for (;;) {
        // Step into the next column across whichever line the ray meets first; both
        // neighbours are worked out from the table index (x wraps within its row, y across
        // the table).
        const bool xline = nextx <= nexty;
        const int64_t entry = xline ? nextx : nexty;
        const uint32_t xcol = (cell & ~uint32_t(MAP_SIZE - 1)) | ((cell + xstep) & uint32_t(MAP_SIZE - 1));
        const uint32_t ycol = (cell + ystep) & uint32_t(MAP_COLUMNS - 1);
        cell = xline ? xcol : ycol;
        nextx = xline ? nextx + ray.stepx : nextx;
        nexty = xline ? nexty : nexty + ray.stepy;
        const int wallshade = xline ? shadex : shadey;
        exit = std::min(nextx, nexty);
        if (exit > RENDER_FAR) break;
        const uint32_t cx = cell & uint32_t(MAP_SIZE - 1), cy = cell / MAP_SIZE;
        const uint32_t b = (cy >> MAP_BLOCK_SHIFT) * MAP_BLOCKS + (cx >> MAP_BLOCK_SHIFT);
        if (walk > 0) {
            walk--;
        } else if (b != block) {
            // A new block: does the ray pass above it, from here to where it leaves the block
            // (the x or y line on the block's far side, whichever it meets first)?
            block = b;
            // kx, ky: the x and y lines the ray still crosses inside the block.
            const uint32_t inx = cx & (BLOCK_COLUMNS - 1), iny = cy & (BLOCK_COLUMNS - 1);
            const int64_t kx = ray.sx > 0 ? BLOCK_COLUMNS - 1 - inx : inx;
            const int64_t ky = ray.sy > 0 ? BLOCK_COLUMNS - 1 - iny : iny;
            const int64_t leavex = nextx + kx * ray.stepx, leavey = nexty + ky * ray.stepy;
            const int64_t out = std::min(leavex, leavey);
            if (passesabove(f, win, nwin, f.blocktop[b], entry, std::min(out, RENDER_FAR))) {
                // As each column of the block would have done.
                dropsky(f, ray, win, nwin, entry);
                if (nwin == 0) return;
                if (out > RENDER_FAR) break;
                // On to the block's last column on the ray: the crossings before the one that
                // leaves it (x lines first where both lie at one distance, as in the step).
                int64_t inx2 = 0, iny2 = 0;
                if (leavex <= leavey) {
                    inx2 = kx;
                    while (nexty + iny2 * ray.stepy < leavex) iny2++;
                } else {
                    iny2 = ky;
                    while (nextx + inx2 * ray.stepx <= leavey) inx2++;
                }
                int64_t last = entry;
                if (inx2) last = std::max(last, nextx + (inx2 - 1) * ray.stepx);
                if (iny2) last = std::max(last, nexty + (iny2 - 1) * ray.stepy);
                nextx += inx2 * ray.stepx;
                nexty += iny2 * ray.stepy;
                cell = (cy + uint32_t(iny2) * uint32_t(ray.sy)) * MAP_SIZE + cx + uint32_t(inx2) * uint32_t(ray.sx);
                passed = cell;
                passedentry = last;
                continue;
            }
            walk = BLOCK_RETRY;
        }
        if (passed != MAP_COLUMNS) {
            // Out of the columns passed over: the windows as those columns left them.
            dropsky(f, ray, win, nwin, passedentry);
            if (nwin == 0) return;
            const int top = (f.pool + f.column[passed])[1];
            for (int i = 0; i < nwin; i++) {
                win[i].fb = top;
                win[i].cb = 0;
            }
            passed = MAP_COLUMNS;
        }
        const uint8_t* col = f.pool + f.column[cell];
        int i = 0;
        if (nwin == 1) {
            // Most of a walk has one window: it starts from the column's first span without a
            // pass over the list. A split leaves its lower part after it (first once the upper
            // part is filled), starting from the span the split set, to be worked on below in
            // this column.
            if (seesonlysky(f, win[0], entry)) {
                skyfill(f, ray, win[0]);
                return;
            }
            const int r = windowcolumn(f, ray, win, nwin, 0, col, nullptr, entry, exit, wallshade);
            if (r < 0) return;
            if (r == 0) dropwindow(win, nwin, 0);
            else i = 1;
        } else {
            for (int k = 0; k < nwin; k++) {
                win[k].span = col;
                win[k].prev = nullptr;
            }
        }
        while (i < nwin) {
            int r;
            if (seesonlysky(f, win[i], entry)) {
                skyfill(f, ray, win[i]);
                r = 0;
            } else {
                r = windowcolumn(f, ray, win, nwin, i, win[i].span, win[i].prev, entry, exit, wallshade);
            }
            if (r < 0) return;
            if (r == 0) dropwindow(win, nwin, i);
            else i++;
        }
        if (nwin == 0) return;
    }
    for (int i = 0; i < nwin; i++) skyfill(f, ray, win[i]);
}

// Step 1: the eye's column. false when the camera is inside solid ground.
bool eyecolumn(View& f, const Camera& c) {
    int x = int(std::floor(c.pos[0])) & (MAP_SIZE - 1);
    int y = int(std::floor(c.pos[1])) & (MAP_SIZE - 1);
    int zc = int(std::floor(c.pos[2]));
    const uint8_t* v = f.pool + f.column[y * MAP_SIZE + x];
    f.eyeprev = nullptr;
    if (zc < v[1]) {
        f.eyecb = 0;
        f.eyefb = v[1];
        f.eyespan = v;
        return true;
    }
    for (;;) {
        if (!v[0]) return false;
        f.eyeprev = v;
        v += v[0] * 4;
        if (v[1] > zc) break;
    }
    if (zc < v[3]) return false;
    f.eyecb = v[3];
    f.eyefb = v[1];
    f.eyespan = v;
    return true;
}

struct Dir {
    double x, y, z;
};

Dir pixeldir(const Camera& c, double x, double y) {
    return Dir{c.tl[0] + c.right[0] * x + c.down[0] * y, c.tl[1] + c.right[1] * x + c.down[1] * y,
               c.tl[2] + c.right[2] * x + c.down[2] * y};
}

int32_t fix20(double v) {
    double s = v * 1048576.0;
    return int32_t(std::clamp(s, -2147483000.0, 2147483000.0));
}

// The casting rectangle.
struct Rect {
    double left, top, right, bottom;
    double margin;   // extra reach across a ray's wedge (see stripgeom)
};

// Where one ray's strip lies: the segment from the vanishing point to the edge point (ex, ey)
// clipped to the casting rectangle, as rows (top/bottom regions) or columns (left/right).
struct StripGeom {
    double ddx, ddy;
    bool rows;
    int cfar, cnear, c0, c1, count, sign;
};

bool stripgeom(const Rect& rc, int side, double cx, double cy, double ex, double ey, int look,
               StripGeom& g) {
    double u0 = 0.0, u1 = 1.0;
    g.ddx = ex - cx;
    g.ddy = ey - cy;
    auto clip = [&](double p, double q) {
        if (p == 0.0) return q >= 0.0;
        double t = q / p;
        if (p < 0.0) u0 = std::max(u0, t);
        else u1 = std::min(u1, t);
        return true;
    };
    // Across its wedge a ray may end a little beyond the rectangle (a wedge is up to 1.5 ray
    // spacings wide at the edge, and the fix-ups of the regions reach past the corners), so
    // that side is clipped with a further margin: the strip must still cover the screen
    // pixels of its wedge.
    g.rows = side == TOP || side == BOTTOM;
    double mx = g.rows ? rc.margin : 0.0, my = g.rows ? 0.0 : rc.margin;
    if (!clip(-g.ddx, cx - rc.left + mx) || !clip(g.ddx, rc.right + mx - cx) ||
        !clip(-g.ddy, cy - rc.top + my) || !clip(g.ddy, rc.bottom + my - cy) || u0 > u1)
        return false;
    double af = g.rows ? cy + u1 * g.ddy : cx + u1 * g.ddx;   // far end coordinate
    double an = g.rows ? cy + u0 * g.ddy : cx + u0 * g.ddx;   // near end
    int lo = int(std::ceil(std::min(af, an) - 1e-9)), hi = int(std::floor(std::max(af, an) + 1e-9));
    if (hi < lo) return false;
    bool farlow = af < an;   // top and left: the far end has the lower coordinate
    g.cfar = farlow ? lo : hi;
    g.cnear = farlow ? hi : lo;
    g.count = hi - lo + 1;
    // Samples run from the most upward-looking pixel: the far end when looking level or down.
    g.c0 = look > 0 ? g.cfar : g.cnear;
    g.c1 = look > 0 ? g.cnear : g.cfar;
    g.sign = g.c1 >= g.c0 ? 1 : -1;
    return true;
}

// Sets up the plane of a ray and casts it into strip j (0 .. pitch - 1) of the block of pitch
// strips that starts at scratch[base]. The block's strips cover coordinates cmin .. cmin +
// ncoord - 1 (rows or columns).
void caststrip(const RenderState& r, const View& f, const StripGeom& g, double cx, double cy, int64_t base,
               int j, int pitch, int cmin, int ncoord, Strip& st) {
    int count = g.count;
    bool rows = g.rows;
    double ddx = g.ddx, ddy = g.ddy;
    int cfar = g.cfar, c0 = g.c0, c1 = g.c1, sign = g.sign;
    auto pointat = [&](int c, double& px, double& py) {
        if (rows) {
            py = c;
            px = cx + (c - cy) * ddx / ddy;
        } else {
            px = c;
            py = cy + (c - cx) * ddy / ddx;
        }
    };
    double fx, fy, tx, ty, bx, by;
    pointat(cfar, fx, fy);
    pointat(c0, tx, ty);
    pointat(c1, bx, by);
    const Camera& c = r.cam;
    Dir far = pixeldir(c, fx, fy);
    double len = std::sqrt(far.x * far.x + far.y * far.y);
    double dx = far.x, dy = far.y;
    if (len < 1e-9) {
        dx = 1.0;
        dy = 0.0;
        len = 1.0;
    }
    Dir dt = pixeldir(c, tx, ty), db = pixeldir(c, bx, by);
    double ht = std::max(0.0, (dt.x * dx + dt.y * dy) / len);
    double hb = std::max(0.0, (db.x * dx + db.y * dy) / len);
    Ray ray;
    // Top and bottom regions: blocks of pitch strips side by side, so that a screen row
    // reads neighbouring strips from neighbouring bytes. Left and right regions: each strip in
    // one piece, since a screen row runs along the strip there.
    int cstride = rows ? pitch : 1;
    int64_t bias = base + (rows ? -int64_t(cmin) * pitch + j : int64_t(j) * ncoord - cmin);
    ray.s = r.scratch.get() + bias + int64_t(c0) * cstride;
    ray.stride = ptrdiff_t(sign) * cstride;
    ray.count = count;
    ray.h0 = fix20(ht);
    ray.v0 = fix20(dt.z);
    double q = count > 1 ? (count - 1 < RENDER_RECIPROCALS ? r.reciprocal[count - 1]
                                                           : 1048576.0 / (count - 1))
                         : 0.0;
    ray.dh = int32_t((hb - ht) * q);
    ray.dv = int32_t((db.z - dt.z) * q);
    // Over three samples a direction's upper 16 bits move by at most (3 * |step|) >> 16, plus
    // one for the rounding down of the shift.
    ray.hfall3 = (3 * std::abs(int64_t(ray.dh)) >> 16) + 1;
    ray.vfall3 = (3 * std::abs(int64_t(ray.dv)) >> 16) + 1;
    // Column stepping along (dx, dy).
    ray.colx = int(std::floor(f.camx)) & (MAP_SIZE - 1);
    ray.coly = int(std::floor(f.camy)) & (MAP_SIZE - 1);
    ray.sx = dx >= 0 ? 1 : -1;
    ray.sy = dy >= 0 ? 1 : -1;
    auto stepping = [&](double comp, double pos, int64_t& first, int64_t& step) {
        double fr = comp >= 0 ? std::floor(pos) + 1.0 - pos : pos - std::floor(pos);
        double s = std::fabs(comp) < 1e-12 ? 1e30 : std::fabs(len / comp) * double(RENDER_UNIT);
        double a = fr * s;
        first = a >= double(NEVER) ? NEVER : int64_t(a);
        step = s >= double(NEVER) ? NEVER : int64_t(s);
    };
    stepping(dx, f.camx, ray.nextx, ray.stepx);
    stepping(dy, f.camy, ray.nexty, ray.stepy);
    ray.defersky = rows;
    ray.skybot = -1;
    castray(f, ray);
    int skyend = c0 + sign * ray.skybot;
    st = Strip{bias, std::min(c0, c1), std::max(c0, c1), ray.skybot >= 0 ? std::min(c0, skyend) : 1,
               ray.skybot >= 0 ? std::max(c0, skyend) : 0};
}

// Step 15 for one run of pixels of one screen row: each copies its sample's color (fogged
// when cast) and writes its view depth D / (s * |(px, py)|), (px, py) the horizontal part of
// the pixel's view direction and invs = 1 / s. sampleat(x) gives the sample of column x, or
// null when its strip has none there (the pixel keeps its contents). The SSE2 path computes
// four depths at once with the same single-precision operations in the same order, so both
// paths write the same bytes.
struct RowGeom {
    uint32_t* row;
    float* drow;
    float px, py;      // horizontal view direction of column 0 of this row
    float rx, ry;      // its change per column
    float invs;
};

// EVERY: sampleat never returns null, so the pixels need no test.
template <bool EVERY, class SampleAt>
inline void fillrun(const RowGeom& g, int xa, int xb, bool simd, SampleAt sampleat) {
    int x = xa;
#if defined(__SSE2__)
    if (simd) {
        const __m128 px = _mm_set1_ps(g.px), py = _mm_set1_ps(g.py), rx = _mm_set1_ps(g.rx),
                     ry = _mm_set1_ps(g.ry), invs = _mm_set1_ps(g.invs);
        // The columns x .. x + 3 as floats, moved on by adding 4 (exact: they stay far below
        // 2^24), and invs / |(px, py)| of them.
        __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3)));
        const __m128 four = _mm_set1_ps(4.0f);
        auto scales = [&]() {
            __m128 qx = _mm_add_ps(px, _mm_mul_ps(rx, fx)), qy = _mm_add_ps(py, _mm_mul_ps(ry, fx));
            return _mm_div_ps(invs, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(qx, qx), _mm_mul_ps(qy, qy))));
        };
        // Two samples, each a (color, depth) pair, into the low and high half of a register.
        auto pair = [](const StripSample* lo, const StripSample* hi) {
            return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo))),
                                reinterpret_cast<const __m64*>(hi));
        };
        // Pixels x .. x + 3, fx holding their columns (inlined at both uses: as a call it would
        // keep fillrun itself from being inlined into the fills).
        auto group = [&](int x) __attribute__((always_inline)) {
            const StripSample* s[4] = {sampleat(x), sampleat(x + 1), sampleat(x + 2), sampleat(x + 3)};
            const __m128 inv = scales();
            if (EVERY || (s[0] && s[1] && s[2] && s[3])) {
                // Two pairs per register, then the colors and the depths gathered apart.
                __m128 p01 = pair(s[0], s[1]), p23 = pair(s[2], s[3]);
                __m128i c = _mm_castps_si128(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
                __m128i d = _mm_castps_si128(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(g.row + x), c);
                _mm_storeu_ps(g.drow + x, _mm_mul_ps(_mm_cvtepi32_ps(d), inv));
            } else {
                alignas(16) float lane[4];
                _mm_store_ps(lane, inv);
                for (int j = 0; j < 4; j++)
                    if (s[j]) {
                        g.row[x + j] = s[j]->color;
                        g.drow[x + j] = float(s[j]->depth) * lane[j];
                    }
            }
        };
        if (xb - xa >= 4) {
            // A run of four or more: its groups of four up to the last one to four pixels,
            // then the four that end the run, written over pixels just written with the same
            // bytes when the run's length is no multiple of four (a pixel's sample and depth
            // do not depend on its lane), so no pixel outside the run is touched. The last
            // group is drawn whatever the length: no branch on it to foresee.
            for (; x + 4 < xb; x += 4, fx = _mm_add_ps(fx, four)) group(x);
            x = xb - 4;
            fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3)));
            group(x);
            x = xb;
        }
        if (x < xb) {
            // A run of one to three pixels: their depths from one set of four lanes as well.
            const __m128 inv = scales();
            alignas(16) float lane[4];
            _mm_store_ps(lane, inv);
            for (int j = 0; x < xb; j++, x++) {
                const StripSample* s = sampleat(x);
                if (!EVERY && !s) continue;
                g.row[x] = s->color;
                g.drow[x] = float(s->depth) * lane[j];
            }
        }
    }
#else
    (void)simd;
#endif
    for (; x < xb; x++) {
        const StripSample* s = sampleat(x);
        if (!EVERY && !s) continue;
        float qx = g.px + g.rx * float(x), qy = g.py + g.ry * float(x);
        g.row[x] = s->color;
        g.drow[x] = float(s->depth) * (g.invs / std::sqrt(qx * qx + qy * qy));
    }
}

// The 1 / s of a frame's depths, worked out once per region rather than per row.
float depthscale(const Camera& c) { return 1.0f / float(int(12582912 / c.focal)); }

RowGeom rowgeom(const RenderState& r, int y, float invs) {
    const RenderFrame& fr = r.frame;
    const Camera& c = r.cam;
    return RowGeom{reinterpret_cast<uint32_t*>(fr.pixels + fr.rowoffset[y]), fr.depth.get() + fr.rowoffset[y] / 4,
                   c.tl[0] + c.down[0] * float(y), c.tl[1] + c.down[1] * float(y), c.right[0], c.right[1], invs};
}

// The coordinates that every strip b0 .. b1 - 1 has a sample for, as lo .. hi; left as given
// (an empty range) when the first strip has none.
inline void commoncoords(const Strip* strips, int b0, int b1, int& lo, int& hi) {
    if (strips[b0].lo > strips[b0].hi) return;
    lo = strips[b0].lo;
    hi = strips[b0].hi;
    for (int i = b0 + 1; i < b1; i++) {
        lo = std::max(lo, strips[i].lo);
        hi = std::min(hi, strips[i].hi);
    }
}

// The sample a pixel copies: strip number idx >> 16 (clamped to the region's strips), at the
// pixel's row or column c; null when that strip has no sample there.
inline const StripSample* samplefor(const Strip* strips, const StripSample* scratch, int64_t idx,
                                    int n, int c, int cstride) {
    int ri = int(std::clamp<int64_t>(idx >> 16, 0, n - 1));
    const Strip& st = strips[ri];
    if (c < st.lo || c > st.hi) return nullptr;
    return scratch + st.bias + int64_t(c) * cstride;
}

// The fixed-point index rules of one region: slope, offset and the run of filled pixels.
struct Fill {
    int64_t Fi, O, cf, df;   // slope, offset, cx * 65536 and cy * 65536 (or swapped)
    int64_t limit;           // n * 65536
    double F;
};

Fill fillsetup(const Region& g, double edge, double cmain, double ccross, double cross0) {
    Fill fl;
    double span = g.e1 - g.e0;
    fl.F = double(g.n) * 65536.0 * (edge - cmain) / span;
    fl.Fi = std::llround(fl.F);
    fl.O = std::llround((ccross - cross0) * double(g.n) * 65536.0 / span);
    fl.cf = std::llround(ccross * 65536.0);
    fl.df = std::llround(cmain * 65536.0);
    fl.limit = int64_t(g.n) * 65536;
    return fl;
}

inline int64_t fillindex(const Fill& fl, int64_t inc, int c) {
    return ((int64_t(c) * 65536 - fl.cf) * inc >> 16) + fl.O;
}

// The lines (rows for top/bottom, columns for left/right) to fill, from the vanishing point
// outwards; lines next to it whose index arithmetic would run away are skipped.
int firstline(const Fill& fl, double cmain, double ccross, int start, int dir, int crossstart) {
    double thr = cmain + (std::fabs(double(crossstart) - ccross) + 1.0) * fl.F / 2147483648.0;
    int64_t lim = (std::llabs(fl.Fi) + 16383) / 16384;
    int y = start;
    while (dir < 0 ? double(y) > thr : double(y) < thr) y += dir;
    while (std::llabs(int64_t(y) * 65536 - fl.df) <= lim) y += dir;
    return y;
}

// The rows of a top or bottom region, from the vanishing point outwards: each row's index
// step and the run of columns it fills (only ever widened from row to row). Rows that are
// not filled get an empty run.
void planrows(RenderState& r, const Fill& fl, int side, double cx, double cy) {
    const RenderFrame& fr = r.frame;
    FillRun* const rowrun = r.rowrun[side];
    for (int y = 0; y < fr.yres; y++) rowrun[y] = FillRun{0, 0, 0, 0};
    int ncx = int(std::nearbyint(cx));
    int x0 = std::clamp(ncx + 1, 0, fr.xres), x1 = std::clamp(ncx, 0, fr.xres);
    int ncy = int(std::nearbyint(cy));
    int dir = side == TOP ? -1 : 1;
    int start = side == TOP ? std::min(ncy, fr.yres - 1) : std::max(ncy, 0);
    for (int y = firstline(fl, cy, cx, start, dir, x1); y >= 0 && y < fr.yres; y += dir) {
        int64_t inc = fl.Fi * 65536 / (int64_t(y) * 65536 - fl.df);
        while (x0 > 0 && fillindex(fl, inc, x0 - 1) >= 0) x0--;
        while (x1 < fr.xres && fillindex(fl, inc, x1) < fl.limit) x1++;
        if (x0 < x1)
            rowrun[y] = FillRun{inc, x0, x1, fillindex(fl, inc, inc >= 0 ? x0 : x1 - 1)};
    }
}

// How many pixels of a row's run, counted from the end where its strip index starts (the
// left end when inc >= 0, the right end otherwise), have an index below limit. Along a row the
// index moves by exactly inc per column, so these pixels form one piece: the first k with
// from + k * step >= limit, one division rounded up (no branch on the data to foresee).
int runbelow(const FillRun& run, int64_t limit) {
    const int avail = run.hi - run.lo;
    const int64_t step = run.inc >= 0 ? run.inc : -run.inc;
    if (run.from >= limit) return 0;
    if (step == 0) return avail;
    const int64_t gap = limit - run.from;
    return int(std::min<int64_t>(avail, (gap + step - 1) / step));
}

// Fills, on every row of a top or bottom region, the pixels whose strip (idx >> 16, clamped)
// lies in the batch b0 .. b1 - 1: the piece of each row's run after the pixels of earlier
// strips (the first batch also takes those below strip 0, the last those beyond the last).
// Batches fill disjoint pixels and read only their own strips, which lie in one block of
// caststrip's layout starting at `block`, so they can run in any order on any thread.
void fillrowbatch(const RenderState& r, const Fill& fl, int side, int n, int b0, int b1, int pitch, int cmin,
                  const StripSample* block, const StripSample& sky) {
    const RenderFrame& fr = r.frame;
    const Strip* strips = r.strips[side];
    const FillRun* rowrun = r.rowrun[side];
    const bool last = b1 == n;
    const StripSample* scratch = r.scratch.get();
    const float invs = depthscale(r.cam);
    // Rows that every strip of the batch has a sample for: their pixels address the sample
    // from the strip's slot directly.
    int common0 = fr.yres, common1 = -1;
    commoncoords(strips, b0, b1, common0, common1);
    // Rows that every strip of the batch sees as sky are drawn from one sky sample; the other
    // sky rows of each strip are stored now, for the pixels that read them.
    int sky0 = strips[b0].skylo, sky1 = strips[b0].skyhi;
    for (int i = b0 + 1; i < b1; i++) {
        sky0 = std::max(sky0, strips[i].skylo);
        sky1 = std::min(sky1, strips[i].skyhi);
    }
    for (int i = b0; i < b1; i++) {
        StripSample* base = r.scratch.get() + strips[i].bias;
        for (int y = strips[i].skylo; y <= strips[i].skyhi; y++) {
            if (y >= sky0 && y <= sky1) {
                y = sky1;
                continue;
            }
            base[ptrdiff_t(y) * pitch] = sky;
        }
    }
    const int64_t lim0 = int64_t(b0) << 16, lim1 = int64_t(b1) << 16;
    // The piece of row y's run with this batch's pixels, xa .. xb - 1; false when it has none.
    auto piece = [&](int y, int& xa, int& xb) __attribute__((always_inline)) {
        const FillRun& run = rowrun[y];
        if (run.lo >= run.hi) return false;
        const int t0 = b0 == 0 ? 0 : runbelow(run, lim0);
        const int t1 = last ? run.hi - run.lo : runbelow(run, lim1);
        if (t1 <= t0) return false;
        xa = run.inc >= 0 ? run.lo + t0 : run.hi - t1;
        xb = run.inc >= 0 ? run.lo + t1 : run.hi - t0;
        // A batch writes a short piece of every row, too scattered for the processor to
        // fetch the frame ahead by itself: the pieces some rows further on lie at about the
        // same columns, so their frame and depth lines are asked for now.
        if (y + FILL_AHEAD < fr.yres) {
            const uint8_t* pr = fr.pixels + fr.rowoffset[y + FILL_AHEAD];
            const float* pd = fr.depth.get() + fr.rowoffset[y + FILL_AHEAD] / 4;
            __builtin_prefetch(pr + xa * 4, 1);
            __builtin_prefetch(pr + (xb - 1) * 4, 1);
            __builtin_prefetch(pd + xa, 1);
            __builtin_prefetch(pd + (xb - 1), 1);
        }
        return true;
    };
    // Moving one column adds exactly inc to the index (65536 * inc shifted by 16). The pixels
    // of this batch have strips b0 .. b1 - 1 once clamped.
    auto skyrow = [&](int y, int xa, int xb) __attribute__((always_inline)) {
        fillrun<true>(rowgeom(r, y, invs), xa, xb, r.sse, [&](int) { return &sky; });
    };
    auto innerrow = [&](int y, int xa, int xb) __attribute__((always_inline)) {
        // Neither end of the region: every index lies within the batch already, and counted
        // from the batch's first strip once b0 is taken off before the shift.
        const StripSample* rowp = block + ptrdiff_t(y - cmin) * pitch;   // slot 0
        const int64_t inc = rowrun[y].inc, rel0 = fillindex(fl, inc, xa) - lim0;
        fillrun<true>(rowgeom(r, y, invs), xa, xb, r.sse,
                      [&](int x) { return rowp + ((rel0 + int64_t(x - xa) * inc) >> 16); });
    };
    auto clamprow = [&](int y, int xa, int xb) __attribute__((always_inline)) {
        const StripSample* rowp = block + ptrdiff_t(y - cmin) * pitch;   // slot 0
        const int64_t inc = rowrun[y].inc, idx0 = fillindex(fl, inc, xa);
        fillrun<true>(rowgeom(r, y, invs), xa, xb, r.sse, [&](int x) {
            int64_t ri = (idx0 + int64_t(x - xa) * inc) >> 16;
            ri = ri < b0 ? b0 : ri;
            ri = ri > b1 - 1 ? b1 - 1 : ri;
            return rowp + (ri - b0);
        });
    };
    auto otherrow = [&](int y, int xa, int xb) __attribute__((always_inline)) {
        const int64_t inc = rowrun[y].inc, idx0 = fillindex(fl, inc, xa);
        fillrun<false>(rowgeom(r, y, invs), xa, xb, r.sse, [&](int x) {
            return samplefor(strips, scratch, idx0 + int64_t(x - xa) * inc, n, y, pitch);
        });
    };
    // The rows ylo .. yhi - 1, all of one kind: one loop per kind keeps the kind's tests and
    // values out of the loop over rows.
    auto rows = [&](int ylo, int yhi, auto fill) __attribute__((always_inline)) {
        for (int y = ylo; y < yhi; y++) {
            int xa, xb;
            if (piece(y, xa, xb)) fill(y, xa, xb);
        }
    };
    // Sky rows take precedence over rows every strip has a sample for; the stretches of one
    // kind end where a stretch of sky or of common rows begins or ends.
    const bool inner = b0 > 0 && !last;
    for (int y = 0; y < fr.yres;) {
        int end = fr.yres;
        for (int e : {sky0, sky1 + 1, common0, common1 + 1})
            if (e > y && e < end) end = e;
        if (y >= sky0 && y <= sky1) rows(y, end, skyrow);
        else if (y >= common0 && y <= common1) {
            if (inner) rows(y, end, innerrow);
            else rows(y, end, clamprow);
        } else {
            rows(y, end, otherrow);
        }
        y = end;
    }
}

// The strip index (16 fraction bits, unclamped) of pixel (x, y) in a left or right region.
inline int64_t sideindex(const int64_t* colpos, const int64_t* colinc, int x, int y) {
    return colpos[x] + int64_t(y) * colinc[x];
}

// The plan of a left or right region's fill: per column the strip index at row 0 (colpos)
// and its change per row (colinc), worked out from the vanishing point outwards, and per row
// the run of columns from the first column whose run reached it to the screen edge, with the
// strips at its ends (siderun). The left region's columns lie left of the vanishing point and
// the right region's right of it, so both plans share the column tables.
void planleftright(RenderState& r, const Region& g, int side, double cx, double cy, double edgex) {
    int rowstart[RENDER_MAX_YRES];   // the first column whose run reached the row, -1 for none
    const RenderFrame& fr = r.frame;
    Fill fl = fillsetup(g, edgex, cx, cy, g.e0);
    int ncy = int(std::nearbyint(cy));
    int y0 = std::clamp(ncy + 1, 0, fr.yres), y1 = std::clamp(ncy, 0, fr.yres);
    int ncx = int(std::nearbyint(cx));
    int dir = side == LEFT ? -1 : 1;
    int start = side == LEFT ? std::min(ncx, fr.xres - 1) : std::max(ncx, 0);
    int x = firstline(fl, cx, cy, start, dir, y1);
    int xfirst = x;
    // Columns outwards: each widens the run of rows.
    for (int yy = 0; yy < fr.yres; yy++) rowstart[yy] = -1;
    for (; x >= 0 && x < fr.xres; x += dir) {
        int64_t inc = fl.Fi * 65536 / (int64_t(x) * 65536 - fl.df);
        r.colinc[x] = inc;
        int oy0 = y0, oy1 = y1;
        while (y0 > 0 && fillindex(fl, inc, y0 - 1) >= 0) y0--;
        while (y1 < fr.yres && fillindex(fl, inc, y1) < fl.limit) y1++;
        if (oy0 >= oy1) {
            oy0 = y0;
            oy1 = y0;
        }
        for (int yy = y0; yy < oy0; yy++) rowstart[yy] = x;
        for (int yy = std::max(oy1, y0); yy < y1; yy++) rowstart[yy] = x;
    }
    // Moving down one row adds exactly a column's increment to its index.
    int xlo = side == LEFT ? 0 : std::max(xfirst, 0);
    int xhi = side == LEFT ? std::min(xfirst, fr.xres - 1) : fr.xres - 1;
    for (int xx = xlo; xx <= xhi; xx++) r.colpos[xx] = fillindex(fl, r.colinc[xx], 0);
    SideRun* const siderun = r.siderun[side];
    for (int y = 0; y < fr.yres; y++) {
        const int xs = rowstart[y];
        SideRun& run = siderun[y];
        run = SideRun{0, 0, 0, 0};
        if (xs < 0) continue;
        const int lo = side == LEFT ? 0 : xs, hi = side == LEFT ? xs + 1 : fr.xres;
        if (lo >= hi) continue;
        auto stripat = [&](int xx) {
            return int(std::clamp<int64_t>(sideindex(r.colpos, r.colinc, xx, y) >> 16, 0, g.n - 1));
        };
        run = SideRun{lo, hi, stripat(lo), stripat(hi - 1)};
    }
}

// The first of `len` positions whose key is at least b (len when none), for keys that never
// fall from one position to the next. The search starts at hint, the answer for the row before
// (it moves little from row to row), and widens its steps from there.
template <class Key>
int lowerbound(const Key& key, int len, int64_t b, int hint) {
    hint = std::clamp(hint, 0, len);
    int lo, hi;   // key(lo) < b (or lo = -1), key(hi) >= b (or hi = len): the answer is in (lo, hi]
    if (hint < len && key(hint) < b) {
        lo = hint;
        hi = len;
        for (int step = 1; lo + step < len; step *= 2) {
            if (key(lo + step) >= b) {
                hi = lo + step;
                break;
            }
            lo += step;
        }
    } else {
        hi = hint;
        lo = -1;
        for (int step = 1; hi - step >= 0; step *= 2) {
            if (key(hi - step) < b) {
                lo = hi - step;
                break;
            }
            hi -= step;
        }
    }
    while (hi - lo > 1) {
        const int m = lo + (hi - lo) / 2;
        if (key(m) >= b) hi = m;
        else lo = m;
    }
    return hi;
}

// Fills, on every row of a left or right region, the pixels whose strip lies in the batch
// b0 .. b1 - 1 (clamped to the region's strips, as samplefor does): pixel (x, y) reads strip
// (colpos[x] + y * colinc[x]) >> 16 at sample x. Along a row that index never falls, or never
// rises, from the vanishing point outwards (colinc is a quotient by the column's distance from
// it, times a factor fixed for the row), so the batch's pixels on a row are one piece, found
// by a search from where the row before had its ends. The batch's strips lie in caststrip's
// layout from `block` (columns cmin .. cmin + ncoord - 1 each). Batches fill disjoint pixels
// and read only their own strips, so they can run in any order on any thread.
void fillsidebatch(const RenderState& r, const Region& g, int side, int b0, int b1, int cmin, int ncoord,
                   const StripSample* block) {
    const RenderFrame& fr = r.frame;
    const Strip* strips = r.strips[side];
    const SideRun* siderun = r.siderun[side];
    const StripSample* scratch = r.scratch.get();
    const int64_t *colpos = r.colpos, *colinc = r.colinc;
    const float invs = depthscale(r.cam);
    const int n = g.n;
    const bool inner = b0 > 0 && b1 < n;   // no pixel's strip needs clamping
    // Columns that every strip of the batch has a sample for: their pixels address the sample
    // from the batch's first strip, the strips lying one after another in the slot's block.
    int common0 = fr.xres, common1 = -1;
    commoncoords(strips, b0, b1, common0, common1);
    const StripSample* first = block - cmin;   // strip b0's sample of column 0
    // Where the piece began and ended on the last row that had one (-1 before), and on the row
    // before that, when that was the row just above it (else the same): the ends follow the
    // batch's boundary rays, straight lines on screen, so each moves by about the same number
    // of columns from row to row, which is where the search for the next row's ends starts.
    int last0 = -1, last1 = -1, before0 = -1, before1 = -1, lasty = -2;
    for (int y = 0; y < fr.yres; y++) {
        const SideRun& run = siderun[y];
        // The strips at the run's ends bound the row's: rows without a pixel of the batch are
        // passed over from the plan alone.
        const bool rising = run.klo <= run.khi;
        if (run.lo >= run.hi || (rising ? run.khi < b0 || run.klo >= b1 : run.klo < b0 || run.khi >= b1))
            continue;
        const int xa = run.lo, xb = run.hi, len = xb - xa;
        // Positions count from the end of the row's run with the lower strips. The searches
        // compare with b0 only when b0 > 0 and with b1 only when b1 < n, where a strip index
        // compares the same clamped to the region's strips or not: the key leaves it unclamped.
        auto xof = [&](int t) { return rising ? xa + t : xb - 1 - t; };
        auto tof = [&](int x) { return rising ? x - xa : xb - 1 - x; };
        auto key = [&](int t) {
            const int x = xof(t);
            return sideindex(colpos, colinc, x, y) >> 16;
        };
        const bool next = lasty == y - 1;
        const int hint0 = next ? 2 * last0 - before0 : last0, hint1 = next ? 2 * last1 - before1 : last1;
        const int t0 = b0 == 0 ? 0 : lowerbound(key, len, b0, last0 < 0 ? 0 : tof(hint0));
        const int t1 = b1 == n ? len : lowerbound(key, len, b1, last1 < 0 ? len : tof(hint1));
        if (t1 <= t0) continue;
        const int end0 = xof(t0), end1 = t1 < len ? xof(t1) : xof(len - 1);
        before0 = next ? last0 : end0;
        before1 = next ? last1 : end1;
        last0 = end0;
        last1 = end1;
        lasty = y;
        const int x0 = rising ? xa + t0 : xb - t1, x1 = rising ? xa + t1 : xb - t0;
        const RowGeom rg = rowgeom(r, y, invs);
        // Pixels that can lie outside the batch's common columns: mostly none, passed over
        // without the call.
        auto general = [&](int xlo, int xhi) {
            if (xlo >= xhi) return;
            fillrun<false>(rg, xlo, xhi, r.sse, [&](int x) {
                return samplefor(strips, scratch, sideindex(colpos, colinc, x, y), n, x, 1);
            });
        };
        const int c0 = std::max(x0, common0), c1 = std::min(x1, common1 + 1);
        if (c0 >= c1) {
            general(x0, x1);
            continue;
        }
        general(x0, c0);
        if (inner) {
            fillrun<true>(rg, c0, c1, r.sse, [&](int x) {
                return first + ((sideindex(colpos, colinc, x, y) >> 16) - b0) * ptrdiff_t(ncoord) + x;
            });
        } else {
            fillrun<true>(rg, c0, c1, r.sse, [&](int x) {
                int64_t ri = sideindex(colpos, colinc, x, y) >> 16;
                ri = ri < b0 ? b0 : ri;
                ri = ri > b1 - 1 ? b1 - 1 : ri;
                return first + (ri - b0) * ptrdiff_t(ncoord) + x;
            });
        }
        general(c1, x1);
    }
}

// Step 5: the four regions with their corner splits and the hand-over of empty regions.
void regions(Region g[4], const Rect& rc, double cx, double cy) {
    double dl = rc.left - cx, dt = rc.top - cy, dr = rc.right - cx, db = rc.bottom - cy;
    g[TOP] = Region{dt < 0, rc.left, rc.right, 0};
    g[BOTTOM] = Region{db > 0, rc.left, rc.right, 0};
    g[LEFT] = Region{dl < 0, rc.top, rc.bottom, 0};
    g[RIGHT] = Region{dr > 0, rc.top, rc.bottom, 0};
    if (g[TOP].on && g[LEFT].on) {
        double s = std::sqrt(dl * dt);
        g[TOP].e0 = cx - s;
        g[LEFT].e0 = cy - s;
    }
    if (g[TOP].on && g[RIGHT].on) {
        double s = std::sqrt(-dr * dt);
        g[TOP].e1 = cx + s;
        g[RIGHT].e0 = cy - s;
    }
    if (g[BOTTOM].on && g[RIGHT].on) {
        double s = std::sqrt(dr * db);
        g[BOTTOM].e1 = cx + s;
        g[RIGHT].e1 = cy + s;
    }
    if (g[BOTTOM].on && g[LEFT].on) {
        double s = std::sqrt(-dl * db);
        g[BOTTOM].e0 = cx - s;
        g[LEFT].e1 = cy + s;
    }
    if (g[TOP].on && g[TOP].e1 < g[TOP].e0) {
        g[TOP].on = false;
        if (dl >= 0) g[RIGHT].e0 = cy + dt * dr / dl;
        else g[LEFT].e0 = cy + dt * dl / dr;
    }
    if (g[RIGHT].on && g[RIGHT].e1 < g[RIGHT].e0) {
        g[RIGHT].on = false;
        if (dt >= 0) g[BOTTOM].e1 = cx + dr * db / dt;
        else g[TOP].e1 = cx + dr * dt / db;
    }
    if (g[BOTTOM].on && g[BOTTOM].e1 < g[BOTTOM].e0) {
        g[BOTTOM].on = false;
        if (dl >= 0) g[RIGHT].e1 = cy + db * dr / dl;
        else g[LEFT].e1 = cy + db * dl / dr;
    }
    if (g[LEFT].on && g[LEFT].e1 < g[LEFT].e0) {
        g[LEFT].on = false;
        if (dt >= 0) g[BOTTOM].e0 = cx + dl * db / dt;
        else g[TOP].e0 = cx + dl * dt / db;
    }
}

}  // namespace

void setfaceshades(RenderState& r) {
    for (int i = 0; i < FACE_COUNT; i++) r.faceshade[i] = FACE_SHADES[i];
}

void worldlayout(const RenderState& r, WorldLayout& out) {
    const Camera& c = r.cam;
    const RenderFrame& fr = r.frame;
    double t = c.forward[2] == 0.0f ? 32000.0 : double(c.focal) / double(c.forward[2]);
    t = std::clamp(t, -32000.0, 32000.0);
    out.cx = double(c.right[2]) * t + c.hx;
    out.cy = double(c.down[2]) * t + c.hy;
    out.look = c.forward[2] >= 0.0f ? 1 : -1;
    int rs = std::clamp(r.rayspacing, 1, RENDER_MAX_RAYSPACING);
    out.rayspacing = rs;
    Rect rc{double(-rs), double(-rs), double(fr.xres - 1 + rs), double(fr.yres - 1 + rs), double(rs + 1)};
    regions(out.region, rc, out.cx, out.cy);
    for (Region& rg : out.region) {
        rg.n = rg.on ? std::min(int(std::nearbyint((rg.e1 - rg.e0) / rs)), RENDER_MAX_STRIPS) : 0;
        rg.n = std::max(rg.n, 0);
    }
}

namespace {

// One region's work, shared by the threads that draw it: the strips of its rays and the
// pixels they serve. Read-only while a job runs; each item writes its own strips and pixels.
struct RegionWork {
    RenderState* r;
    const View* f;
    Rect rc;
    const Region* g;
    int side, look, cmin, ncoord;
    int block;               // strips of a batch
    int64_t slotsamples;     // samples of a thread's slot: the largest batch of the frame's longest strips
    double cx, cy;
    Fill fl;                 // top and bottom regions
    StripSample sky;
};

// Casts the rays i0 .. i1 - 1 into the block that starts at scratch[base].
void caststrips(const RegionWork& w, int i0, int i1, int64_t base) {
    RenderState& r = *w.r;
    StripGeom sg;
    for (int i = i0; i < i1; i++) {
        const double e = r.rayedge[w.side][i];
        const double ex = w.side == LEFT ? w.rc.left : w.side == RIGHT ? w.rc.right : e;
        const double ey = w.side == TOP ? w.rc.top : w.side == BOTTOM ? w.rc.bottom : e;
        Strip& st = r.strips[w.side][i];
        st = Strip{0, 1, 0, 1, 0};
        if (stripgeom(w.rc, w.side, w.cx, w.cy, ex, ey, w.look, sg))
            caststrip(r, *w.f, sg, w.cx, w.cy, base, i - i0, w.block, w.cmin, w.ncoord, st);
    }
}

// Casts the w.block strips of batch k of a region into the block of the thread's slot and
// fills their pixels at once, while the samples are still in the processor's cache. In the
// top and bottom regions a batch's strips lie side by side (a screen row reads neighbouring
// strips from neighbouring bytes), in the left and right regions one after another (a screen
// row runs along a strip there).
void drawbatch(const RegionWork& w, int k, int slot) {
    const int b0 = k * w.block, b1 = std::min(w.g->n, b0 + w.block);
    const int64_t base = int64_t(slot) * w.slotsamples;
    caststrips(w, b0, b1, base);
    const StripSample* block = w.r->scratch.get() + base;
    if (w.side == TOP || w.side == BOTTOM)
        fillrowbatch(*w.r, w.fl, w.side, w.g->n, b0, b1, w.block, w.cmin, block, w.sky);
    else
        fillsidebatch(*w.r, *w.g, w.side, b0, b1, w.cmin, w.ncoord, block);
}

int items(int count, int per) { return (count + per - 1) / per; }

// The whole frame as one job. Along the lines that split the regions, the index arithmetic of
// two neighbouring regions can both reach a pixel, and there the later region in the order top,
// right, bottom, left must win, as when the regions are drawn one after another. Those pixels
// lie in the first and last batch of a region (the strips at the ends of its edge interval), so
// item 0 draws these batches of every region in region order, and every other item draws one
// inner batch, whose pixels no other batch fills.
struct FrameWork {
    const RegionWork* region[4];   // the regions drawn, in region order
    int count;
    int batches[4];
    int inner[5];                  // item of each region's first inner batch; inner[count] = items
};

void frameitem(void* ctx, int item, int slot) {
    const FrameWork& fw = *static_cast<const FrameWork*>(ctx);
    if (item == 0) {
        for (int k = 0; k < fw.count; k++) {
            drawbatch(*fw.region[k], 0, slot);
            if (fw.batches[k] > 1) drawbatch(*fw.region[k], fw.batches[k] - 1, slot);
        }
        return;
    }
    int k = 0;
    while (item >= fw.inner[k + 1]) k++;
    drawbatch(*fw.region[k], 1 + item - fw.inner[k], slot);
}

}  // namespace

void renderworld(RenderState& r, const VoxelMap& m) {
    const Camera& c = r.cam;
    const RenderFrame& fr = r.frame;
    if (!fr.pixels || !r.scratch || c.focal <= 0) return;
    // The workers wake while this thread plans the frame.
    renderworldsoon(r);
    View f;
    f.pool = reinterpret_cast<const uint8_t*>(m.pool);
    f.column = m.column;
    f.blocktop = m.blocktop;
    f.camx = c.pos[0];
    f.camy = c.pos[1];
    for (int i = 0; i < FACE_COUNT; i++) f.shade[i] = r.faceshade[i];
    f.ramp = r.fogramp;
    f.sky = fogcolor(0, fogentry(f.ramp, RENDER_FAR));
    f.sse = r.sse;
    if (!eyecolumn(f, c)) return;
    int64_t zf = std::llround(double(c.pos[2]) * double(RENDER_UNIT));
    for (int k = 0; k < HEIGHT_ENTRIES; k++) f.hgt[k] = int32_t((zf - int64_t(k) * RENDER_UNIT) >> 16);

    WorldLayout lay;
    worldlayout(r, lay);
    const int rs = lay.rayspacing;
    const Rect rc{double(-rs), double(-rs), double(fr.xres - 1 + rs), double(fr.yres - 1 + rs), double(rs + 1)};
    RegionWork w[4];
    FrameWork fw;
    fw.count = 0;
    const int threads = renderpoolthreads(r.pool.get());
    fw.inner[0] = 1;
    int longest = 0;
    for (int side : {TOP, RIGHT, BOTTOM, LEFT}) {
        Region& rg = lay.region[side];
        if (rg.n < 1) continue;
        RegionWork& rw = w[side];
        rw.r = &r;
        rw.f = &f;
        rw.rc = rc;
        rw.look = lay.look;
        rw.cx = lay.cx;
        rw.cy = lay.cy;
        rw.cmin = -rs;
        rw.sky = StripSample{f.sky, uint32_t(RENDER_FAR)};
        rw.side = side;
        rw.g = &rg;
        const bool rows = side == TOP || side == BOTTOM;
        rw.block = stripblock(threads, rows);
        rw.ncoord = (rows ? fr.yres : fr.xres) + 2 * rs;
        longest = std::max(longest, rw.ncoord);
        // Ray i ends at e0 + (i + 1) * step, accumulated as one running sum.
        double step = (rg.e1 - rg.e0) / rg.n, e = rg.e0;
        for (int i = 0; i < rg.n; i++) r.rayedge[side][i] = e += step;
        const int k = fw.count++;
        fw.region[k] = &rw;
        fw.batches[k] = items(rg.n, rw.block);
        fw.inner[k + 1] = fw.inner[k] + std::max(0, fw.batches[k] - 2);
    }
    if (fw.count == 0) return;
    // Each thread's slot owns a block of one batch's strips, sized for the largest batch so that
    // the slots of regions with different batches never overlap. The buffer only grows.
    const int64_t slotsamples = int64_t(stripblock(threads, false)) * longest;
    const size_t need = size_t(threads) * size_t(slotsamples);
    if (need > r.scratchsamples) {
        r.scratch.reset();
        r.scratch.reset(new (std::nothrow) StripSample[need]());
        r.scratchsamples = r.scratch ? need : 0;
        if (!r.scratch) return;
    }
    for (int k = 0; k < fw.count; k++) {
        RegionWork& rw = w[fw.region[k]->side];
        const Region& rg = *rw.g;
        rw.slotsamples = slotsamples;
        if (rw.side == TOP || rw.side == BOTTOM) {
            rw.fl = fillsetup(rg, rw.side == TOP ? rc.top : rc.bottom, rw.cy, rw.cx, rg.e0);
            planrows(r, rw.fl, rw.side, rw.cx, rw.cy);
        } else {
            planleftright(r, rg, rw.side, rw.cx, rw.cy, rw.side == LEFT ? rc.left : rc.right);
        }
    }
    renderpoolrun(r.pool.get(), RenderJob{frameitem, &fw, fw.inner[fw.count]});
}
