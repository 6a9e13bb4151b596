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
