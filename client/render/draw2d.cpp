// 2D drawing into the bound frame: text in the 6x8 font, the cyan screen line, scaled images
// (plain copy or tinted alpha blend) and the fogged, depth-tested square particle.
#include <algorithm>
#include <cmath>

#include "client/render/renderer.h"

namespace {

// The offsets are in bytes, hence the cast after the addition. y is not checked here; callers clip
// it first.
inline uint32_t* pixelrow(const RenderFrame& f, int y) {
    return reinterpret_cast<uint32_t*>(f.pixels + f.rowoffset[y]);
}

inline bool onscreen(const RenderFrame& f, int x, int y) {
    return x >= 0 && x < f.xres && y >= 0 && y < f.yres;
}

// Tint factors per byte of the color; a factor of 255 counts as 256, so 255 leaves the
// channel unchanged.
inline void tintfactors(uint32_t tint, int f[4]) {
    for (int i = 0; i < 4; i++) {
        f[i] = int((tint >> (8 * i)) & 255);
        if (f[i] == 255) f[i] = 256;
    }
}

}  // namespace

// A glyph is six column bytes, with bit 0 as the top row. Unset bits leave the frame as it is, and
// clipping is per pixel, so text may start or end off screen. Each byte of the string advances 6
// pixels; a line break has no special effect.
void drawtext(RenderState& r, int x, int y, const char* text, uint32_t color) {
    const RenderFrame& f = r.frame;
    if (!text || !f.pixels) return;
    for (int row = 0; row < 8; row++) {
        int yy = y + row;
        if (yy < 0 || yy >= f.yres) continue;
        uint32_t* dst = pixelrow(f, yy);
        for (int i = 0; text[i]; i++) {
            // The cast keeps bytes above 127 from becoming negative indices where char is signed.
            const uint8_t* g = FONT6X8[static_cast<uint8_t>(text[i])];
            for (int j = 0; j < 6; j++) {
                int xx = x + 6 * i + j;
                if ((g[j] >> row & 1) && xx >= 0 && xx < f.xres) dst[xx] = color;
            }
        }
    }
}

// A line with either end off screen is dropped whole, not clipped, and one of zero length draws
// nothing.
void drawscreenline(RenderState& r, int x0, int y0, int x1, int y1) {
    const RenderFrame& f = r.frame;
    if (!f.pixels) return;
    if (x0 == x1 && y0 == y1) return;
    if (!onscreen(f, x0, y0) || !onscreen(f, x1, y1)) return;
    // Stepping along the longer axis leaves no gaps and keeps the divisor nonzero, as the ends
    // differ. The slope has 20 fraction bits: (0,0) to (4,2) gives 524288, so x = 3 lands on y =
    // 1.
    if (std::abs(x1 - x0) >= std::abs(y1 - y0)) {
        int64_t slope = (int64_t(y1 - y0) << 20) / (x1 - x0);
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); x++) {
            int y = int(((int64_t(y0) << 20) + int64_t(x - x0) * slope) >> 20);
            if (onscreen(f, x, y)) pixelrow(f, y)[x] = LINE_COLOR;
        }
    } else {
        int64_t slope = (int64_t(x1 - x0) << 20) / (y1 - y0);
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); y++) {
            int x = int(((int64_t(x0) << 20) + int64_t(y - y0) * slope) >> 20);
            if (onscreen(f, x, y)) pixelrow(f, y)[x] = LINE_COLOR;
        }
    }
}

void drawimage(RenderState& r, int x, int y, const uint32_t* pixels, int pitch, int w, int h,
               int hotx, int hoty, int scalex, int scaley, uint32_t color) {
    const RenderFrame& f = r.frame;
    if (!f.pixels || !pixels || w <= 0 || h <= 0 || scalex <= 0 || scaley <= 0 || pitch < w * 4)
        return;
    // Positions, hot spot and scales are 16.16 fixed point, w and h whole pixels. With x = 100.0,
    // hotx = 8.0, scalex = 0.5 and w = 32, the image spans 96.0 to 112.0.
    int64_t left = int64_t(x) - int64_t(hotx) * scalex / 65536;
    int64_t right = left + int64_t(w) * scalex;
    int64_t top = int64_t(y) - int64_t(hoty) * scaley / 65536;
    int64_t bottom = top + int64_t(h) * scaley;
    // Rounding both edges up draws the pixels k with left <= k < right, so images sharing an edge
    // neither overlap nor leave a gap. A left edge of 96.5 starts at column 97.
    auto ceil16 = [](int64_t v) { return (v + 65535) >> 16; };
    int cx0 = int(std::max<int64_t>(0, ceil16(left))), cx1 = int(std::min<int64_t>(f.xres, ceil16(right)));
    int cy0 = int(std::max<int64_t>(0, ceil16(top))), cy1 = int(std::min<int64_t>(f.yres, ceil16(bottom)));
    if (cx0 >= cx1 || cy0 >= cy1) return;
    // Source pixels per screen pixel in 16.16: a scale of 0.5 gives 131072, which is 2.0. A scale
    // of 1/65536 gives 2^32, hence 64 bits.
    int64_t ix = (int64_t(1) << 32) / scalex, iy = (int64_t(1) << 32) / scaley;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels);
    int tf[4];
    tintfactors(color, tf);
    for (int sy = cy0; sy < cy1; sy++) {
        int iyy = int(std::min<int64_t>(h - 1, ((int64_t(sy) * 65536 - top) * iy) >> 32));
        const uint32_t* srow = reinterpret_cast<const uint32_t*>(src + size_t(iyy) * size_t(pitch));
        uint32_t* drow = pixelrow(f, sy);
        // u is the source column with 32 fraction bits, so one screen pixel adds ix * 65536. The
        // min below holds the index to the last column.
        int64_t u = (int64_t(cx0) * 65536 - left) * ix;
        for (int sx = cx0; sx < cx1; sx++, u += ix * 65536) {
            uint32_t p = srow[std::min<int64_t>(w - 1, u >> 32)];
            // Zero selects the plain copy, alpha byte included, instead of a tint that would blank
            // the image.
            if (color == 0) {
                drow[sx] = p;
                continue;
            }
            int s[4];
            for (int i = 0; i < 4; i++) s[i] = std::min(255, int((p >> (8 * i)) & 255) * tf[i] >> 8);
            int a = s[3];
            if (a == 0) continue;
            uint32_t out = 0;
            // Full alpha is written directly, since the blend divides by 256 and would fall just
            // short of the source color.
            if (a == 255) {
                for (int i = 0; i < 4; i++) out |= uint32_t(s[i]) << (8 * i);
            } else {
                // The old top byte is cleared, so the new one comes from the image's alpha alone.
                // A channel of 100 under 200 at a = 128 becomes 150.
                uint32_t d = drow[sx] & 0x00FFFFFFu;
                for (int i = 0; i < 4; i++) {
                    int dc = int((d >> (8 * i)) & 255);
                    int v = dc + (s[i] - dc) * a / 256;
                    out |= uint32_t(std::clamp(v, 0, 255)) << (8 * i);
                }
            }
            drow[sx] = out;
        }
    }
}

void drawparticle(RenderState& r, const float p[3], float half, uint32_t color) {
    const RenderFrame& f = r.frame;
    const Camera& c = r.cam;
    if (!f.pixels) return;
    float d[3] = {p[0] - c.pos[0], p[1] - c.pos[1], p[2] - c.pos[2]};
    float e = c.forward[0] * d[0] + c.forward[1] * d[1] + c.forward[2] * d[2];
    if (e < 1.0f) return;
    float rz = 1.0f / e, fl = float(c.focal);
    float sx = (c.right[0] * d[0] + c.right[1] * d[1] + c.right[2] * d[2]) * fl * rz + float(c.hx);
    float sy = (c.down[0] * d[0] + c.down[1] * d[1] + c.down[2] * d[2]) * fl * rz + float(c.hy);
    float u = fl * half / e;
    // Limits the value before the conversion, because turning an out-of-range float into an int is
    // undefined.
    auto nearest = [](float v) { return int(std::clamp(std::nearbyint(v), -1e9f, 1e9f)); };
    int x0 = std::max(0, nearest(sx - u)), x1 = std::min(f.xres - 1, nearest(sx + u));
    int y0 = std::max(0, nearest(sy - u)), y1 = std::min(f.yres - 1, nearest(sy + u));
    if (x0 >= x1 || y0 >= y1) return;
    // Fog goes by horizontal distance, height ignored, at 12 table steps per unit: 100 units away
    // reads entry 1200. Farther points share entry 2047.
    int idx = std::min(2047, nearest(std::sqrt(d[0] * d[0] + d[1] * d[1]) * 12.0f));
    int T = r.fogramp[idx];
    uint32_t out = color & 0xFF000000u;
    for (int i = 0; i < 3; i++) {
        int ch = int((color >> (8 * i)) & 255), fog = int((FOG_COLOR >> (8 * i)) & 255);
        // Mixes towards the fog color by T / 32768: channel 100, fog 200 and T = 16384 give 150.
        out |= uint32_t(ch + (((fog - ch) * T) >> 15)) << (8 * i);
    }
    for (int y = y0; y < y1; y++) {
        uint32_t* row = pixelrow(f, y);
        float* drow = f.depth.get() + f.rowoffset[y] / 4;
        for (int x = x0; x <= x1; x++) {
            // The whole square has the depth of its centre. On equal depth the pixel already there
            // stays.
            if (drow[x] > e) {
                drow[x] = e;
                row[x] = out;
            }
        }
    }
}
