// Frame timing, start-up time and resident memory of the client (see stats.h).
#include "client/game/stats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Times frames and samples resident memory when the environment asks for it, and prints a summary
// to stderr. statsinit must come first, since it decides whether the other calls do anything and
// sets the moment from which start-up is counted. Each frame is then bracketed by statsframestart
// and statsframeend. At most 1048576 frame times are kept, so a very long run is judged by its
// earliest frames.
constexpr size_t MAX_FRAMES = 1 << 20;

// Returns kilobytes, or 0 when the file cannot be opened or has no VmRSS line; strtol skips the
// padding and stops before the unit.
long residentkb() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmRSS:", 6) == 0) kb = strtol(line + 6, nullptr, 10);
    fclose(f);
    return kb;
}

}  // namespace

void statsinit(ClientStats& s) {
    s.started = std::chrono::steady_clock::now();
    const char* on = getenv("BRICKMIRE_STATS");
    const char* uncapped = getenv("BRICKMIRE_UNCAPPED");
    // Unset, empty and "0" all count as off.
    s.enabled = on && *on && strcmp(on, "0") != 0;
    s.uncapped = uncapped && *uncapped && strcmp(uncapped, "0") != 0;
    // Reserving the full size now keeps push_back from reallocating during play.
    if (s.enabled) s.framems.reserve(MAX_FRAMES);
}

void statsframestart(ClientStats& s) {
    if (s.enabled) s.framebegin = std::chrono::steady_clock::now();
}

void statsframeend(ClientStats& s) {
    if (!s.enabled) return;
    auto now = std::chrono::steady_clock::now();
    // A negative value marks that no frame has ended yet, so this branch runs once.
    if (s.startseconds < 0) {
        s.startseconds = std::chrono::duration<double>(now - s.started).count();
        return;  // the first frame also builds tables; it is not counted
    }
    if (s.framems.size() < MAX_FRAMES)
        s.framems.push_back(std::chrono::duration<float, std::milli>(now - s.framebegin).count());
    // Comes after the end time was taken, so reading /proc is not part of this frame's figure.
    if ((s.framems.size() & 255) == 0) s.peakrsskb = std::max(s.peakrsskb, residentkb());
}

void statsreport(const ClientStats& s) {
    if (!s.enabled) return;
    std::vector<float> f = s.framems;
    std::sort(f.begin(), f.end());
    // With 200 frames the median is entry 100 of the sorted copy and the 99th percentile entry
    // 198.
    float median = f.empty() ? 0 : f[f.size() / 2];
    float p99 = f.empty() ? 0 : f[std::min(f.size() - 1, f.size() * 99 / 100)];
    long rss = std::max(s.peakrsskb, residentkb());
    fprintf(stderr, "client stats: frames %zu, median frame %.2f ms, 99th percentile %.2f ms, "
                    "start to playing %.2f s, resident memory %.1f MB\n",
            f.size(), double(median), double(p99), s.startseconds, double(rss) / 1024.0);
}
