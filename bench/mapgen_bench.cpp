// Map generator figures: genmap on one core, then mapfinish and the floating-piece sweep
// that the server runs after it. Prints medians of a few runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "common/world/map.h"
#include "common/world/pieces.h"
#include "common/world/mapgen.h"
#include "bench/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

}  // namespace

int main() {
    constexpr int RUNS = 5;
    // One buffer of the largest size serves all runs; genmap returns how many bytes of it the
    // current map fills.
    auto bytes = std::make_unique<uint8_t[]>(GENMAP_MAX_BYTES);
    GameRand rand;
    std::unique_ptr<World> w = worldcreate(&rand);
    std::unique_ptr<PieceFinder> pieces = piecefindercreate();
    w->pieces = pieces.get();
    std::vector<double> gen, finish, clean;
    size_t len = 0;
    // The seeds run from 1000 to 1004, so each median spans five different maps rather than
    // repeats of one.
    for (int run = 0; run < RUNS; run++) {
        auto t0 = Clock::now();
        len = genmap(uint32_t(1000 + run), rand, bytes.get());
        auto t1 = Clock::now();
        // The same world is reused, so the previous run's map is cleared before the new bytes are
        // appended. Both steps fall between t1 and t2 and so count towards the mapfinish figure.
        mapclear(w->map);
        mapappend(w->map, bytes.get(), len);
        mapfinish(*w);
        auto t2 = Clock::now();
        // Runs on the finished map and is timed apart, so its cost stays out of the mapfinish
        // figure.
        mapclean(*w);
        auto t3 = Clock::now();
        gen.push_back(ms(t0, t1));
        finish.push_back(ms(t1, t2));
        clean.push_back(ms(t2, t3));
    }
    printf("cores: %u\n", std::thread::hardware_concurrency());
    printf("genmap (one core):          %8.1f ms median of %d  (target <= 1000 ms)\n", median(gen), RUNS);
    printf("mapfinish of generated map: %8.1f ms median of %d\n", median(finish), RUNS);
    printf("mapclean after it:          %8.1f ms median of %d  (target <= 300 ms)\n", median(clean), RUNS);
    // len still holds the last run's length, so this is the size of the map from seed 1004, not a
    // median.
    printf("generated map size:         %8.2f MB\n", double(len) / 1e6);
    return 0;
}
