// Tick timing for operators and load tests (--stats FILE): the duration of every tick, in
// microseconds, written as one line per wall-clock second: "SECOND COUNT US US ...".
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int TICKSTATS_MAX = 240;  // ticks kept per second; a second never holds more than 60 or so

struct TickStats {
    FILE* file = nullptr;     // none: nothing is recorded
    int64_t second = 0;       // the wall-clock second being collected
    int count = 0;
    uint32_t us[TICKSTATS_MAX] = {};
};

// Opens (truncates) the file. 1 opened, 0 not.
int tickstatsopen(TickStats& t, const char* path);
// Records one tick that ended in wall-clock second `second`; a new second writes the last one.
void tickstatsadd(TickStats& t, int64_t second, uint32_t us);
// Writes what is collected and closes the file.
void tickstatsclose(TickStats& t);

// The last minute of tick durations for the --status snapshot: a ring of (second, us).
constexpr int TICKWINDOW_SECONDS = 60;
constexpr int TICKWINDOW_MAX = 4096;  // more than 60 s of ticks at 60 a second

struct TickWindow {
    int64_t second[TICKWINDOW_MAX] = {};
    uint32_t us[TICKWINDOW_MAX] = {};
    int next = 0, count = 0;
};

struct TickSummary {
    int ticks = 0;
    uint32_t p50 = 0, p99 = 0, max = 0;  // microseconds
};

void tickwindowadd(TickWindow& w, int64_t second, uint32_t us);
// Median, 99th percentile (nearest rank) and maximum of the ticks of the 60 s up to `now`.
TickSummary tickwindowsummary(const TickWindow& w, int64_t now);
