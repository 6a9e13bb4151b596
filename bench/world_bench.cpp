// Speed of map loading and block editing on a 512 x 512 map with hills, caves and overhangs:
// mapfinish, voxbuild, voxdig, voxdig3, voxblast (with the detached-piece step that follows),
// and the memory one map costs. Prints one line per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/world/map.h"
#include "common/world/pieces.h"
#include "bench/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Integer hash noise in 0..255 for a lattice point.
int noise(int x, int y, int z) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(z) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int((h ^ (h >> 16)) & 255);
}

// Smooth value noise on a lattice of `cell` units, 0..255.
int smooth(int x, int y, int z, int cell) {
    int x0 = x / cell, y0 = y / cell, z0 = z / cell;
    int fx = x % cell, fy = y % cell, fz = z % cell;
    int sum = 0;
    for (int k = 0; k < 8; k++) {
        int dx = k & 1, dy = (k >> 1) & 1, dz = k >> 2;
        int wx = dx ? fx : cell - fx, wy = dy ? fy : cell - fy, wz = dz ? fz : cell - fz;
        sum += noise((x0 + dx) & 63, (y0 + dy) & 63, z0 + dz) * wx * wy * wz;
    }
    return sum / (cell * cell * cell);
}

// Hills between levels 14 and 46, caves below the surface and thin overhanging ledges on
// the hill sides (the loose parts of ledges are swept away after building, as a server does).
bool terrain(int x, int y, int z) {
    int ground = 14 + smooth(x, y, 0, 32) / 8;
    if (z < ground) {
        // A ledge: a thin slab sticking out of a hill side at a few levels.
        return z % 9 == 0 && z + 3 >= ground && smooth(x, y, z, 8) > 150;
    }
    bool cave = z > ground + 3 && z < 60 && smooth(x, y, z, 12) > 170;
    return !cave;
}

struct Timing {
    const char* name;
    double target;
    void (*op)(World&, int, int, int);
};

}  // namespace

int main() {
    std::printf("world_bench: cores %u\n", std::thread::hardware_concurrency());
    GameRand rand;
    auto w = worldcreate(&rand);
    auto finder = piecefindercreate();
    w->pieces = finder.get();

    auto t0 = Clock::now();
    mapfromsolid(*w, terrain, 0x6A8A4A);
    mapclean(*w);
    int gaps = 0;  // columns with caves or overhangs: more than one solid stretch
    for (int y = 0; y < MAP_SIZE; y++)
        for (int x = 0; x < MAP_SIZE; x++) {
            int list[SPAN_LIST_INTS];
            colunpack(colptr(w->map, x, y), list);
            gaps += list[1] != 64;
        }
    std::printf("map build and sweep (no target): %.1f ms; %d of %d columns have caves or overhangs\n",
                microseconds(Clock::now() - t0) / 1000.0, gaps, MAP_COLUMNS);

    // The map's bytes as a VXL file holds them, then loaded and finished as a server does.
    std::vector<uint8_t> vxl;
    for (int i = 0; i < MAP_COLUMNS; i++) {
        const uint8_t* col = reinterpret_cast<const uint8_t*>(w->map.pool) + w->map.column[i];
        vxl.insert(vxl.end(), col, col + colbytes(col));
    }
    std::printf("map data: %zu bytes\n", vxl.size());
    std::vector<double> finish;
    for (int run = 0; run < 5; run++) {
        mapclear(w->map);
        mapappend(w->map, vxl.data(), vxl.size());
        auto v0 = Clock::now();
        MapError err;
        if (!mapvalidate(w->map, &err)) {
            std::printf("map refused: %s\n", err.reason);
            return 1;
        }
        auto v1 = Clock::now();
        mapfinish(*w);
        auto v2 = Clock::now();
        finish.push_back(microseconds(v2 - v1) / 1000.0);
        if (run == 0) std::printf("mapvalidate: %.2f ms\n", microseconds(v1 - v0) / 1000.0);
    }
    std::printf("mapfinish: %.2f ms median of 5 (target <= 150 ms)\n", median(finish));

    const Timing timings[] = {
        {"voxbuild", 5.0, [](World& m, int x, int y, int z) { voxbuild(m, x, y, z - 1, 0x8040C0); }},
        {"voxdig", 5.0, voxdig},
        {"voxdig3", 10.0, voxdig3},
        {"voxblast + piece step", 40.0,
         [](World& m, int x, int y, int z) {
             voxblast(m, x, y, z);
             piecesremoveall(m);
         }},
    };
    GameRand pick;
    gamesrand(pick, 12345);
    constexpr int kSamples = 20000;
    for (const Timing& t : timings) {
        std::vector<double> us;
        us.reserve(kSamples);
        for (int i = 0; i < kSamples; i++) {
            int x = (gamerand(pick) * 16 + gamerand(pick) % 16) % MAP_SIZE;
            int y = (gamerand(pick) * 16 + gamerand(pick) % 16) % MAP_SIZE;
            int z = coltop(w->map, x, y);
            if (z < 1 || z > 61) continue;
            auto a = Clock::now();
            t.op(*w, x, y, z);
            us.push_back(microseconds(Clock::now() - a));
        }
        std::printf("%s: %.2f us median over %zu random surface positions (target <= %.0f us)\n",
                    t.name, median(us), us.size(), t.target);
    }

    std::printf("memory per map: VoxelMap %zu bytes (pool %zu, bitmap %zu, column table %zu); "
                "World with edit window %zu bytes; nothing per column from the heap\n",
                sizeof(VoxelMap), sizeof(w->map.pool), sizeof(w->map.bitmap),
                sizeof(w->map.column), sizeof(World));
    return 0;
}
