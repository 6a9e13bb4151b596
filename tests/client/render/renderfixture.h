// Shared fixtures of the renderer tests: a bound frame with its renderer state, camera bases,
// maps made from a solidity test with a color per voxel, and the fog formula.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "client/render/renderer.h"
#include "common/protocol/gamerand.h"
#include "common/world/map.h"

constexpr uint32_t CPU_ALL = CPU_REQUIRED | CPU_SSE;
constexpr uint32_t SENTINEL = 0x12345678;   // a pixel nothing draws
constexpr float FAR_DEPTH = 1e30f;

// A frame of w x h pixels (pitch = w * 4) filled with SENTINEL, depth FAR_DEPTH.
struct Target {
    std::unique_ptr<RenderState> r = std::make_unique<RenderState>();
    std::vector<uint32_t> px;
    int w, h;

    Target(int width, int height, bool shades = true) : w(width), h(height) {
        initrenderer(*r, CPU_ALL);
        if (shades) setfaceshades(*r);
        px.assign(size_t(w) * size_t(h), SENTINEL);
        voxsetframebuffer(*r, reinterpret_cast<uint8_t*>(px.data()), w * 4, w, h);
        cleardepth();
    }
    void clear(uint32_t c = SENTINEL) {
        for (uint32_t& p : px) p = c;
        cleardepth();
    }
    void cleardepth() {
        for (int i = 0; i < w * h; i++) r->frame.depth[size_t(i)] = FAR_DEPTH;
    }
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    float depth(int x, int y) const { return r->frame.depth[size_t(y) * size_t(w) + size_t(x)]; }
    // Camera with the game's usual intrinsics: centre of the frame, 90-degree view.
    void camera(const float pos[3], const float right[3], const float down[3], const float fwd[3]) {
        setviewcamera(*r, pos, right, down, fwd, w / 2, h / 2, w / 2);
    }
};

// right x down = forward; yaw 0 looks along +x, pitch > 0 looks down (radians).
struct Basis {
    float f[3], r[3], d[3];
};
inline Basis lookat(float yaw, float pitch) {
    Basis b;
    lookbasis(yaw, pitch, b.f, b.r, b.d);
    return b;
}
// Exactly straight down and exactly level along +x (no rounding in the vectors).
inline Basis straightdown() { return Basis{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}; }
inline Basis levelx() { return Basis{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

using SolidFn = std::function<bool(int, int, int)>;
using ColorFn = std::function<uint32_t(int, int, int)>;

// Rewrites every stored color word of the map: color (0x00RRGGBB) from fn, brightness 128.
inline void recolor(VoxelMap& m, const ColorFn& fn) {
    uint8_t* pool = reinterpret_cast<uint8_t*>(m.pool);
    for (int y = 0; y < MAP_SIZE; y++)
        for (int x = 0; x < MAP_SIZE; x++) {
            uint8_t* v = pool + m.column[y * MAP_SIZE + x];
            for (;;) {
                for (int z = v[1]; z <= v[2]; z++) {
                    uint32_t w = (fn(x, y, z) & 0xFFFFFFu) | 0x80000000u;
                    std::memcpy(v + 4 + (z - v[1]) * 4, &w, 4);
                }
                if (!v[0]) break;
                int k = v[0] - 1 - (v[2] - v[1] + 1);
                uint8_t* next = v + v[0] * 4;
                for (int i = 1; i <= k; i++) {
                    uint32_t w = (fn(x, y, next[3] - i) & 0xFFFFFFu) | 0x80000000u;
                    std::memcpy(next - 4 * i, &w, 4);
                }
                v = next;
            }
        }
}

// A map from a solidity test (level 63 always solid); colors from fn when given.
struct TestMap {
    GameRand rand;
    std::unique_ptr<World> world = worldcreate(&rand);
    SolidFn solid;
    TestMap(SolidFn s, uint32_t color, const ColorFn& fn = nullptr) : solid(std::move(s)) {
        mapfromsolid(*world, solid, color);
        if (fn) recolor(world->map, fn);
    }
    bool issolid(int x, int y, int z) const {
        if (z >= 63) return true;
        if (z < 0) return false;
        return solid(x & (MAP_SIZE - 1), y & (MAP_SIZE - 1), z);
    }
    const VoxelMap& map() const { return world->map; }
};

// The fog of a screen pixel: channel + (fog - channel) * 2 * ramp[index] / 65536.
inline uint32_t fogged(const RenderState& r, uint32_t c, int index) {
    int T = r.fogramp[std::min(index, RENDER_FOG_ENTRIES - 1)];
    uint32_t out = 0;
    for (int i = 0; i < 3; i++) {
        int ch = int((c >> (8 * i)) & 255), f = int((FOG_COLOR >> (8 * i)) & 255);
        out |= uint32_t(std::clamp(ch + (((f - ch) * 2 * T) >> 16), 0, 255)) << (8 * i);
    }
    return out;
}

// Largest difference of the blue, green and red channels.
inline int rgbdiff(uint32_t a, uint32_t b) {
    int d = 0;
    for (int i = 0; i < 3; i++)
        d = std::max(d, std::abs(int((a >> (8 * i)) & 255) - int((b >> (8 * i)) & 255)));
    return d;
}
