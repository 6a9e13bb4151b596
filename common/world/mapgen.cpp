// The map generator: ten octaves of wrapping gradient noise for height and river, then
// colours from slope, grass noise, water depth and one light direction, then one span per
// column whose top run covers every level a lower neighbour exposes.
#include "common/world/mapgen.h"

#include "common/protocol/bigalloc.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int N = 512;
constexpr int OCTAVES = 10;

struct ColumnRecord {
    uint8_t blue, green, red, top;
};

float fade(float t) { return t * t * (3.0f - 2.0f * t); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }

float gradient(int k, float dx, float dy, float dz) {
    switch (k) {
    case 0: case 12: return dx + dy;
    case 1: case 13: return dy - dx;
    case 2: return dx - dy;
    case 3: return -dx - dy;
    case 4: return dx + dz;
    case 5: return dz - dx;
    case 6: return dx - dz;
    case 7: return -dx - dz;
    case 8: return dy + dz;
    case 9: return dz - dy;
    case 10: case 14: return dy - dz;
    default: return -dy - dz;  // 11, 15
    }
}

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Octave amplitudes by repeated single-precision multiplication, and lattice wrap masks.
struct Octaves {
    float amplitude[OCTAVES];
    int mask[OCTAVES];
    Octaves() {
        float a = 1.0f;
        for (int o = 0; o < OCTAVES; o++) {
            amplitude[o] = a;
            a *= 0.4f;
            mask[o] = std::min((1 << (o + 2)) - 1, 255);
        }
    }
};

struct Sample {
    float ground;  // g: the ground after the river cut
    float bed;     // w: the river bed
};

Sample heightsample(const NoiseTables& t, const Octaves& oct, int x, int y, int j) {
    float sx = (float(j & 1) * 0.1f + float(x) * 0.5f) * 0.015625f;
    float sy = (float(j >> 1) * 0.1f + float(y) * 0.5f) * 0.015625f;
    float h = 0.0f, r = 0.0f;
    for (int o = 0; o < OCTAVES; o++) {
        h = h + gradnoise3(t, oct.mask[o], sx, sy, 9.5f) * oct.amplitude[o] * (h * 1.6f + 1.0f);
        r = r + gradnoise3(t, oct.mask[o], sx, sy, 13.2f) * oct.amplitude[o];
        sx = sx * 2.0f;
        sy = sy * 2.0f;
    }
    float g = h * -20.0f + 28.0f;
    float river = std::sin(float(x) * 0.012271847f + r * 4.0f) * 0.52f + 0.48f;
    if (river > 1.0f) river = 1.0f;
    float w = g * river;
    if (river < 0.0f) river = 0.0f;
    g = g * river;
    if (g > w) w = -std::log(1.0f - w);  // river bed below the water line, compressed
    return {g, w};
}

ColumnRecord shadecolumn(const NoiseTables& t, const Octaves& oct, int x, int y, uint8_t ambient[3]) {
    Sample s0 = heightsample(t, oct, x, y, 0);
    Sample s1 = heightsample(t, oct, x, y, 1);
    Sample s2 = heightsample(t, oct, x, y, 2);

    float n[3] = {s1.bed - s0.bed, s2.bed - s0.bed, -0.1f};
    float inv = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    n[0] *= inv; n[1] *= inv; n[2] *= inv;

    float colour[3] = {140.0f, 125.0f, 115.0f};  // red, green, blue

    // Grass: more on flat ground and higher up. The blend value is computed in double, but its
    // constants 0.3 and 1.4 are the single-precision values of those decimals, like every other
    // constant of the generator: their double values move a colour step in a column or two.
    double slope = std::max(-n[2], 0.0f);
    double v = double(gradnoise3(t, 15, float(x) * 0.015625f, float(y) * 0.015625f, 0.3f)) * double(0.3f) +
               (slope * double(1.4f) - double(s0.bed) / 32.0);
    float f = float(std::min(std::max(v, 0.0), 1.0));
    const float grass[3] = {72.0f, 80.0f, 32.0f};
    const float edge[3] = {68.0f, 78.0f, 40.0f};
    for (int c = 0; c < 3; c++) colour[c] = colour[c] + (grass[c] - colour[c]) * f;
    float f2 = (1.0f - 2.0f * std::fabs(f - 0.5f)) * 0.7f;
    for (int c = 0; c < 3; c++) colour[c] = colour[c] + (edge[c] - colour[c]) * f2;

    // Water, darker where deeper.
    float q = clampf((s0.ground - s0.bed) * 1.5f, 0.0f, 1.0f);
    float m = 1.0f - q * 0.2f;
    const float water[3] = {60.0f * m, 100.0f * m, 120.0f * m};
    for (int c = 0; c < 3; c++) colour[c] = colour[c] + (water[c] - colour[c]) * q;

    // Ambient plus diffuse light from the fixed direction (0.5, 0.25, -1), normalised, times 1.2.
    int mx = 0;
    for (int c = 0; c < 3; c++) {
        ambient[c] = uint8_t(int(clampf(colour[c] * 0.3f, 0.0f, 255.0f)));
        mx = std::max(mx, int(ambient[c]));
    }
    float light = ((n[0] * 0.5f + n[1] * 0.25f) - n[2]) * 1.2f / std::sqrt(1.3125f);
    uint8_t diffuse[3];
    for (int c = 0; c < 3; c++) diffuse[c] = uint8_t(int(clampf(colour[c] * light, 0.0f, float(255 - mx))));
    // A ground height below 0 would put the top at 64, under the bottom layer (seed 31337 has
    // hundreds of such columns), so the top is kept inside the map.
    int top = int(63.0f - s0.ground);
    top = std::clamp(top, 0, 63);
    return {diffuse[2], diffuse[1], diffuse[0], uint8_t(top)};
}

}  // namespace

void noisetables(NoiseTables& t, GameRand& rand) {
    for (int i = 0; i < 256; i++) t.perm[i] = uint8_t(i);
    for (int i = 255; i >= 1; i--) {
        int j = (gamerand(rand) * (i + 1)) >> 15;
        std::swap(t.perm[i], t.perm[j]);
    }
    for (int i = 0; i < 256; i++) t.perm[256 + i] = t.perm[i];
    for (int k = 0; k < 512; k++) t.grad[k] = t.perm[k] & 15;
}

float gradnoise3(const NoiseTables& t, int mask, float x, float y, float z) {
    float flx = std::floor(x), fly = std::floor(y), flz = std::floor(z);
    int X = int(flx), Y = int(fly), Z = int(flz);
    float fx = x - flx, fy = y - fly, fz = z - flz;
    int xs[2] = {X & mask, (X + 1) & mask};
    int ys[2] = {Y & mask, (Y + 1) & mask};
    int zs[2] = {Z & mask, (Z + 1) & mask};
    float corner[2][2][2];
    for (int cx = 0; cx < 2; cx++)
        for (int cy = 0; cy < 2; cy++)
            for (int cz = 0; cz < 2; cz++) {
                int k = t.grad[t.perm[t.perm[xs[cx]] + ys[cy]] + zs[cz]];
                corner[cx][cy][cz] = gradient(k, fx - float(cx), fy - float(cy), fz - float(cz));
            }
    float u = fade(fx), v = fade(fy), w = fade(fz);
    float x00 = lerp(corner[0][0][0], corner[1][0][0], u);
    float x10 = lerp(corner[0][1][0], corner[1][1][0], u);
    float x01 = lerp(corner[0][0][1], corner[1][0][1], u);
    float x11 = lerp(corner[0][1][1], corner[1][1][1], u);
    return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

size_t genmap(uint32_t seed, GameRand& rand, uint8_t* out) {
    gamesrand(rand, seed);
    NoiseTables tables;
    noisetables(tables, rand);
    Octaves oct;

    auto records = bigalloc<ColumnRecord>(N * N);
    auto ambients = bigalloc<uint8_t>(N * N * 3);
    if (!records || !ambients) return 0;
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++)
            records[y * N + x] = shadecolumn(tables, oct, x, y, &ambients[(y * N + x) * 3]);
    for (int i = 0; i < N * N; i++) {
        records[i].blue = uint8_t(records[i].blue + ambients[i * 3 + 2]);
        records[i].green = uint8_t(records[i].green + ambients[i * 3 + 1]);
        records[i].red = uint8_t(records[i].red + ambients[i * 3 + 0]);
    }

    size_t at = 0;
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            const ColumnRecord& rec = records[y * N + x];
            int top = rec.top;
            int a = top + 1;
            if (x > 0) a = std::max(a, int(records[y * N + x - 1].top));
            if (x < N - 1) a = std::max(a, int(records[y * N + x + 1].top));
            if (y > 0) a = std::max(a, int(records[(y - 1) * N + x].top));
            if (y < N - 1) a = std::max(a, int(records[(y + 1) * N + x].top));
            out[at++] = 0;
            out[at++] = uint8_t(top);
            out[at++] = uint8_t(a - 1);
            out[at++] = 0;
            for (int z = top; z < a; z++) {
                out[at++] = rec.blue;
                out[at++] = rec.green;
                out[at++] = rec.red;
                out[at++] = rec.top;
            }
        }
    return at;
}
