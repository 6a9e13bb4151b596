// What the robustness runs read from the running server: its tick-time lines (--stats FILE),
// summarised into percentiles and tick rates, and its resident memory from /proc.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/server/serverprocess.h"

struct TickSecond {
    int64_t second = 0;
    std::vector<uint32_t> us;  // duration of each tick in that second
};

struct TickSummary {
    size_t ticks = 0;
    int seconds = 0;           // whole seconds summarised
    uint32_t p50 = 0, p99 = 0, max = 0;   // microseconds
    int min_rate = 0;          // fewest ticks in one of those seconds
    // The first tick of each second carries the once-a-second work (every position to every
    // player, a flush after each), so it is summarised apart from the others as well.
    uint32_t second_p50 = 0, second_max = 0;
    uint32_t other_p99 = 0, other_max = 0;
};

// Every complete line of the stats file so far.
std::vector<TickSecond> readtickstats(const std::string& path);

// Summary of the seconds from index `from` (0 first) to the one before the last (the last
// line may still be filling).
TickSummary ticksummary(const std::vector<TickSecond>& lines, size_t from, bool includelast = false);

// "tick p50 12 us, p99 40 us, max 300 us; at least 60 ticks/s over 58 s; once-a-second ticks
// p50 900 us, max 1200 us; other ticks p99 30 us, max 250 us"
std::string tickline(const TickSummary& t);

// Starts the server with its stats file in its folder, max players and the test map.
bool startwithstats(ServerProcess& srv, int maxplayers, const std::vector<std::string>& extra = {});
std::string statspath(const ServerProcess& srv);
