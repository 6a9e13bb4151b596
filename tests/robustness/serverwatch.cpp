// Tick-time lines and memory of the running server.
#include "serverwatch.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// Turns the server's stats file into figures a test can print or check. The server is started with
// the path that statspath builds, and the same path is later handed to the reader. The reader
// gives one entry per complete line, the summary pools the entries from a chosen index on, and a
// last step formats the result as text. No state is kept between calls, so each read starts again
// from the top of the file.
std::vector<TickSecond> readtickstats(const std::string& path) {
    std::vector<TickSecond> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof()) break;  // no newline yet: the server is still writing it
        std::istringstream words(line);
        TickSecond t;
        int count = 0;
        if (!(words >> t.second >> count) || count < 0) continue;
        uint32_t us;
        while (words >> us) t.us.push_back(us);
        // The count at the head of the line must match the durations read, so a damaged line is
        // dropped whole.
        if (static_cast<int>(t.us.size()) == count) out.push_back(std::move(t));
    }
    return out;
}

TickSummary ticksummary(const std::vector<TickSecond>& lines, size_t from, bool includelast) {
    TickSummary s;
    // The empty case is tested first because size() - 1 on an unsigned zero would wrap to a huge
    // bound.
    size_t to = includelast ? lines.size() : (lines.empty() ? 0 : lines.size() - 1);
    std::vector<uint32_t> all, firsts, others;
    // Starts above any real count so that the first second replaces it.
    s.min_rate = 1 << 30;
    for (size_t i = from; i < to; i++) {
        const std::vector<uint32_t>& us = lines[i].us;
        all.insert(all.end(), us.begin(), us.end());
        if (!us.empty()) {
            firsts.push_back(us[0]);
            others.insert(others.end(), us.begin() + 1, us.end());
        }
        s.min_rate = std::min(s.min_rate, static_cast<int>(us.size()));
        s.seconds++;
    }
    // Without this return, all.back() below would read from an empty vector, and min_rate would
    // keep its huge starting value.
    if (all.empty()) {
        s.min_rate = 0;
        return s;
    }
    auto at = [](std::vector<uint32_t>& v, int percent) {
        // The index rounds down: with 60 values, 99 percent gives 59 * 99 / 100 = 58, the second
        // largest, and 100 percent gives the last.
        return v.empty() ? 0u : v[(v.size() - 1) * static_cast<size_t>(percent) / 100];
    };
    std::sort(all.begin(), all.end());
    std::sort(firsts.begin(), firsts.end());
    std::sort(others.begin(), others.end());
    s.ticks = all.size();
    s.p50 = at(all, 50);
    s.p99 = at(all, 99);
    s.max = all.back();
    s.second_p50 = at(firsts, 50);
    s.second_max = at(firsts, 100);
    s.other_p99 = at(others, 99);
    s.other_max = at(others, 100);
    return s;
}

std::string tickline(const TickSummary& t) {
    char text[256];
    snprintf(text, sizeof text,
             "tick p50 %u us, p99 %u us, max %u us; at least %d ticks/s over %d s; once-a-second ticks p50 %u us, "
             "max %u us; other ticks p99 %u us, max %u us",
             t.p50, t.p99, t.max, t.min_rate, t.seconds, t.second_p50, t.second_max, t.other_p99, t.other_max);
    return text;
}

std::string statspath(const ServerProcess& srv) { return srv.dir + "/ticks.txt"; }

bool startwithstats(ServerProcess& srv, int maxplayers, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--map", "test", "--max-players", std::to_string(maxplayers),
                                     "--name", "robust", "--master", "n", "--stats", statspath(srv)};
    args.insert(args.end(), extra.begin(), extra.end());
    return srv.start(args) && srv.waitstarted();
}
