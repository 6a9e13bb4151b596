// Tick timing lines of --stats.
#include "server/tickstats.h"

#include <algorithm>
#include <vector>

// Keeps tick durations in two independent ways. TickStats collects one second's ticks and writes
// them as a line when a tick of another second arrives or the file is closed; TickWindow is a ring
// that tickwindowsummary reads on demand.
int tickstatsopen(TickStats& t, const char* path) {
    t = TickStats{};
    t.file = fopen(path, "w");
    return t.file != nullptr;
}

static void writesecond(TickStats& t) {
    if (!t.file || t.count == 0) return;
    fprintf(t.file, "%lld %d", static_cast<long long>(t.second), t.count);
    for (int i = 0; i < t.count; i++) fprintf(t.file, " %u", t.us[i]);
    fputc('\n', t.file);
    fflush(t.file);  // readers follow the file while the server runs
    t.count = 0;
}

void tickstatsadd(TickStats& t, int64_t second, uint32_t us) {
    if (!t.file) return;
    if (second != t.second) {
        writesecond(t);
        t.second = second;
    }
    // Ticks beyond TICKSTATS_MAX in one second are left out of the line.
    if (t.count < TICKSTATS_MAX) t.us[t.count++] = us;
}

void tickstatsclose(TickStats& t) {
    writesecond(t);
    if (t.file) fclose(t.file);
    t.file = nullptr;
}

void tickwindowadd(TickWindow& w, int64_t second, uint32_t us) {
    w.second[w.next] = second;
    w.us[w.next] = us;
    w.next = (w.next + 1) % TICKWINDOW_MAX;
    if (w.count < TICKWINDOW_MAX) w.count++;
}

TickSummary tickwindowsummary(const TickWindow& w, int64_t now) {
    std::vector<uint32_t> us;
    us.reserve(static_cast<size_t>(w.count));
    for (int i = 0; i < w.count; i++)
        if (w.second[i] > now - TICKWINDOW_SECONDS && w.second[i] <= now) us.push_back(w.us[i]);
    TickSummary t;
    t.ticks = static_cast<int>(us.size());
    // rank would index an empty vector.
    if (us.empty()) return t;
    std::sort(us.begin(), us.end());
    // Nearest rank, rounded up: with 60 samples, 50 percent gives index 30 - 1 = 29 and 99 percent
    // gives 60 - 1 = 59, the largest.
    auto rank = [&](int percent) { return us[(us.size() * static_cast<size_t>(percent) + 99) / 100 - 1]; };
    t.p50 = rank(50);
    t.p99 = rank(99);
    t.max = us.back();
    return t;
}
