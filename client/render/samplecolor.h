// The color of one strip sample of the world renderer: a voxel's color word shaded by the
// face the ray hits, then fogged by its distance. A plain path and an SSE2 path that gives
// the same bytes (the world renderer uses the second where RenderState::sse allows it).
#pragma once
#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client/render/renderer.h"

// Brightness e = max(0, fourth byte - face); each color channel becomes min(255, c * e / 128)
// and the fourth byte min(255, e * e / 128) (all divisions rounding down).
inline uint32_t shadesample(uint32_t w, int face) {
    int e = std::max(0, int(w >> 24) - face);
    uint32_t b = std::min<uint32_t>(255, ((w & 255) * e) >> 7);
    uint32_t g = std::min<uint32_t>(255, (((w >> 8) & 255) * e) >> 7);
    uint32_t r = std::min<uint32_t>(255, (((w >> 16) & 255) * e) >> 7);
    uint32_t a = std::min<uint32_t>(255, uint32_t(e * e) >> 7);
    return b | g << 8 | r << 16 | a << 24;
}

// The fog ramp entry of distance d (the horizontal distance times 12, upper 16 bits kept).
inline int fogentry(const uint16_t* ramp, int64_t d) { return ramp[(uint32_t(d) & 0xFFFF0000u) >> 20]; }

// Each channel, the fourth included (whose fog value is 0), moves towards the fog color by
// 2 * t / 65536 of the way (t a fog ramp entry).
inline uint32_t fogcolor(uint32_t c, int t) {
    int T2 = 2 * t;
    int b = int(c & 255), g = int((c >> 8) & 255), r = int((c >> 16) & 255), a = int(c >> 24);
    constexpr int FB = int(FOG_COLOR & 255), FG = int((FOG_COLOR >> 8) & 255),
                  FR = int((FOG_COLOR >> 16) & 255);
    b += ((FB - b) * T2) >> 16;
    g += ((FG - g) * T2) >> 16;
    r += ((FR - r) * T2) >> 16;
    a += (-a * T2) >> 16;
    return uint32_t(std::clamp(b, 0, 255)) | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(a, 0, 255)) << 24;
}

inline uint32_t samplecolor(uint32_t w, int face, int t) { return fogcolor(shadesample(w, face), t); }

#if defined(__SSE2__)
// The same with the four channels side by side in 16-bit lanes. Exact for faces 0 .. 255 and
// ramp entries 0 .. 32767 (the ramp initrenderer builds): c * e and e * e stay below 65536,
// and (f - c) * 2t >> 16 equals (2 (f - c)) * t >> 16, the upper half of a 16-bit product
// (2 (f - c) and t both fit in 16 signed bits). Other entries take the plain path.
inline uint32_t samplecolorsse(uint32_t w, int face, int t) {
    if (t > 32767 || face < 0) return samplecolor(w, face, t);
    const int e = std::max(0, int(w >> 24) - face);
    const __m128i zero = _mm_setzero_si128();
    __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int((w & 0xFFFFFFu) | uint32_t(e) << 24)), zero);
    c = _mm_mullo_epi16(c, _mm_set1_epi16(short(e)));
    c = _mm_min_epi16(_mm_srli_epi16(c, 7), _mm_set1_epi16(255));
    const __m128i fog = _mm_setr_epi16(short(FOG_COLOR & 255), short((FOG_COLOR >> 8) & 255),
                                       short((FOG_COLOR >> 16) & 255), 0, 0, 0, 0, 0);
    const __m128i diff = _mm_sub_epi16(fog, c);
    c = _mm_add_epi16(c, _mm_mulhi_epi16(_mm_add_epi16(diff, diff), _mm_set1_epi16(short(t))));
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(c, c)));
}
#endif
