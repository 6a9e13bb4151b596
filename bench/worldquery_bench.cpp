// Speed of the world's queries, physics and detached-piece step on a 512 x 512 map with
// hills (from a height table), caves (dug) and overhangs (built): voxraycast over 64 units,
// voxlineclear, playermove of a walking player, a dig that detaches a 10 x 10 x 10 block,
// and the load-time sweep. Prints one line per figure.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/world/map.h"
#include "common/world/physics.h"
#include "common/world/pieces.h"
#include "common/world/raycast.h"
#include "bench/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

double nanoseconds(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

float unitrand(GameRand& r) { return gamerand(r) / float(GAMERAND_MAX); }

// Rolling hills between levels 22 and 50.
void buildhills(World& w) {
    std::vector<uint8_t> heights(MAP_COLUMNS);
    for (int y = 0; y < MAP_SIZE; y++)
        for (int x = 0; x < MAP_SIZE; x++) {
            float h = 36 + 7 * std::sin(x * 0.031f) * std::cos(y * 0.027f) + 5 * std::sin((x + 2 * y) * 0.013f) +
                      2 * std::cos((3 * x - y) * 0.05f);
            heights[y * MAP_SIZE + x] = uint8_t(std::lround(h));
        }
    mapfromheights(w, heights.data(), 0x5A7A3A);
}

// Tunnels dug three levels high on random walks under the surface, and ledges built out
// from hill sides, the way players shape a map.
void shapemap(World& w, GameRand& r) {
    for (int t = 0; t < 300; t++) {
        int x = 20 + gamerand(r) % 472, y = 20 + gamerand(r) % 472;
        int z = coltop(w.map, x, y) + 4 + gamerand(r) % 6;
        for (int s = 0; s < 40 && z < 60; s++) {
            voxdig3(w, x, y, z);
            x = std::clamp(x + gamerand(r) % 3 - 1, 1, MAP_SIZE - 2);
            y = std::clamp(y + gamerand(r) % 3 - 1, 1, MAP_SIZE - 2);
            z = std::clamp(z + gamerand(r) % 3 - 1, coltop(w.map, x, y) + 3, 60);
        }
        piecesremoveall(w);
    }
    for (int l = 0; l < 2000; l++) {
        int x = 20 + gamerand(r) % 472, y = 20 + gamerand(r) % 472;
        int top = coltop(w.map, x, y), low = coltop(w.map, x + 1, y);
        if (low <= top + 2) continue;  // no hill side facing +x here
        for (int k = 1; k <= 4; k++) voxbuild(w, x + k, y, top, 0x806050);
    }
}

// A player's eye over random columns, looking along a random bearing slightly down.
struct Ray {
    float start[3], dir[3];
};

void benchraycast(World& w, GameRand& r) {
    std::vector<Ray> rays;
    int cell[3], face;
    uint32_t* slot;
    while (rays.size() < 20000) {
        int x = 80 + gamerand(r) % 352, y = 80 + gamerand(r) % 352;
        float a = unitrand(r) * 6.2831853f, pitch = 0.02f + unitrand(r) * 0.1f;
        Ray ray{{x + 0.5f, y + 0.5f, coltop(w.map, x, y) - 2.4f}, {std::cos(a), std::sin(a), pitch}};
        if (!voxraycast(w.map, ray.dir, ray.start, cell, &slot, &face)) continue;
        float dx = cell[0] + 0.5f - ray.start[0], dy = cell[1] + 0.5f - ray.start[1];
        float len = std::sqrt(dx * dx + dy * dy);
        if (len >= 60 && len <= 68) rays.push_back(ray);
    }
    int hits = 0;
    auto t0 = Clock::now();
    for (int rep = 0; rep < 10; rep++)
        for (const Ray& ray : rays) hits += voxraycast(w.map, ray.dir, ray.start, cell, &slot, &face);
    double ns = nanoseconds(Clock::now() - t0) / (10.0 * rays.size());
    std::printf("voxraycast: %.3f us per ray of 60..68 units (%d hits; target <= 1 us per 64 units)\n", ns / 1000,
                hits);
}

void benchlineclear(World& w, GameRand& r) {
    std::vector<float> seg;
    for (int i = 0; i < 20000; i++) {
        int x = 80 + gamerand(r) % 352, y = 80 + gamerand(r) % 352;
        float z = coltop(w.map, x, y) - 1.5f;
        float a = unitrand(r) * 6.2831853f, len = 4 + unitrand(r) * 36;
        seg.insert(seg.end(), {x + 0.5f, y + 0.5f, z, x + 0.5f + len * std::cos(a), y + 0.5f + len * std::sin(a),
                               z + (unitrand(r) - 0.5f) * 8});
    }
    int clear = 0;
    auto t0 = Clock::now();
    for (int rep = 0; rep < 10; rep++)
        for (size_t i = 0; i < seg.size(); i += 6)
            clear += voxlineclear(w.map, seg[i], seg[i + 1], seg[i + 2], seg[i + 3], seg[i + 4], seg[i + 5]);
    double ns = nanoseconds(Clock::now() - t0) / (10.0 * seg.size() / 6);
    std::printf("voxlineclear: %.3f us per segment of 4..40 units (%d clear; target <= 0.3 us)\n", ns / 1000, clear);
}

// One player walking over the hills for 100,000 steps of 1/60 s, turning every two seconds
// and jumping over what stops it.
void benchplayermove(World& w, GameRand& r) {
    Player p{};
    playerspawn(w.map, p, 256, 256, nullptr);
    p.key_forward = 1;
    const float dt = 1.0f / 60;
    constexpr int steps = 100000;
    double ns = 0;
    float now = 0;
    for (int i = 0; i < steps; i++) {
        if (i % 120 == 0) {
            float a = unitrand(r) * 6.2831853f;
            p.forward[0] = std::cos(a), p.forward[1] = std::sin(a), p.forward[2] = 0;
            p.strafe[0] = -std::sin(a), p.strafe[1] = std::cos(a), p.strafe[2] = 0;
        }
        if (!p.airborne && std::fabs(p.vel[0]) + std::fabs(p.vel[1]) < 0.01f) p.key_jump = 1;
        auto t0 = Clock::now();
        playermove(w.map, p, dt, now);
        ns += nanoseconds(Clock::now() - t0);
        now += dt;
    }
    std::printf("playermove: %.3f us per step of a walking player (ends at %.0f, %.0f; target <= 1 us)\n",
                ns / steps / 1000, p.pos[0], p.pos[1]);
}

// Cubes of 10 x 10 x 10 built in the air, each on a one-voxel pillar; digging the pillar's top
// frees the cube. Timed: hangcollect, piecerecheck and pieceremove (with and without the model).
void benchdetach(World& w) {
    std::vector<double> client, server;
    for (int i = 0; i < 40; i++) {
        int cx = 40 + (i % 8) * 56, cy = 60 + (i / 8) * 90;
        int ground = 64;
        for (int y = cy - 1; y <= cy + 10; y++)
            for (int x = cx - 1; x <= cx + 10; x++) ground = std::min(ground, coltop(w.map, x, y));
        int top = ground - 15, px = cx + 5, py = cy + 5;
        for (int y = cy; y < cy + 10; y++)
            for (int x = cx; x < cx + 10; x++)
                for (int z = top; z < top + 10; z++) voxbuild(w, x, y, z, 0x707070);
        for (int z = top + 10; z < coltop(w.map, px, py); z++) voxbuild(w, px, py, z, 0x707070);
        voxdig(w, px, py, top + 10);

        PieceFinder& f = *w.pieces;
        f.ncandidates = 0;  // the dig collected already; collect again under the clock
        bool model = i % 2 == 0;
        ModelInstance inst{};
        auto t0 = Clock::now();
        hangcollect(w);
        piecerecheck(w);
        int removed = 0;
        for (int k = f.npending - 1; k >= 0; k--) {
            f.pending[k].handled = 1;
            removed += pieceremove(w, k, model ? &inst : nullptr);
        }
        auto t1 = Clock::now();
        pieceedgefix(w);
        if (removed != 1) {
            std::printf("detach: cube %d gave %d pieces\n", i, removed);
            std::exit(1);
        }
        if (model) std::free(inst.model);
        (model ? client : server).push_back(nanoseconds(t1 - t0) / 1000);
    }
    std::printf("detach 10x10x10 (hangcollect + piecerecheck + pieceremove): %.1f us with the model, %.1f us "
                "without (medians of %zu; target <= 1000 us)\n",
                median(client), median(server), client.size());
}

}  // namespace

int main() {
    std::printf("worldquery_bench: cores %u\n", std::thread::hardware_concurrency());
    GameRand rand, pick;
    gamesrand(pick, 777);
    auto w = worldcreate(&rand);
    auto finder = piecefindercreate();
    w->pieces = finder.get();
    buildhills(*w);
    shapemap(*w, pick);

    auto t0 = Clock::now();
    mapclean(*w);
    std::printf("mapclean (load-time sweep of the whole map): %.1f ms\n", nanoseconds(Clock::now() - t0) / 1e6);

    benchraycast(*w, pick);
    benchlineclear(*w, pick);
    benchplayermove(*w, pick);
    benchdetach(*w);
    return 0;
}
