// Asset generator figures: the whole build step (models, images, sounds) and the contact
// sheet on top of it, written into a scratch folder. Prints medians of a few runs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "bench/timing.h"
#include "tests/support/tempfolder.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main() {
    constexpr int RUNS = 5;
    TempFolder folder("brickmire-assetgen-bench");
    if (!folder.ok()) return 1;
    const std::string out = folder.path();
    std::vector<double> plain, withsheet;
    std::string error;
    for (int run = 0; run < RUNS; run++) {
        auto t0 = Clock::now();
        int ok = assetgenerate({ASSET_SOURCES, out, {}, {}}, error);
        auto t1 = Clock::now();
        ok &= assetgenerate({ASSET_SOURCES, out, out + "/sheet.png", {}}, error);
        auto t2 = Clock::now();
        if (!ok) {
            std::fprintf(stderr, "assetgen_bench: %s\n", error.c_str());
            return 1;
        }
        plain.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        withsheet.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("assetgen: models, images, sounds      %8.1f ms (median of %d)\n", median(plain), RUNS);
    std::printf("assetgen: the same with contact sheet %8.1f ms (median of %d)\n", median(withsheet), RUNS);
    return 0;
}
