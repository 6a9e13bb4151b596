// A server that has been up for 30 days: the main loop still runs 60 ticks a second, and a
// grenade still explodes on the tick it explodes on at the start of a map.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include "server/grenades.h"
#include "server/loop.h"
#include "serverfixture.h"

namespace {

constexpr double MONTH = 30.0 * 24 * 3600;

class Uptime : public ServerFixture {
protected:
    // Ticks from the throw until the grenade explodes, with the game time starting at `start`.
    int ticksuntilblast(double start) {
        join(0, 0, 100.5f, 200.5f);
        s->game_time = start;
        s->tick_delta = TICK_SECONDS;
        sendmsg(0, MsgGrenadeClient{0.4f});
        for (int n = 1; n <= 120; n++) {
            s->game_time = start + n * double(TICK_SECONDS);
            servertick(*s, s->now);
            if (s->grenade_count == 0) return n;
        }
        return -1;
    }
};

// Ticks the main loop runs in `seconds` of real time with the game clock started `elapsed`
// seconds ago, counted from the tick statistics it writes.
int loopticks(ServerState& s, double elapsed, double seconds) {
    char path[] = "/tmp/brickmire-ticks-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(tickstatsopen(s.stats, path), 1);
    gameclockstart(s.clock, elapsed);
    s.game_time = s.last_tick = elapsed;
    volatile int stop = 0;
    std::thread loop([&] { serverloop(s, &stop); });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = 1;
    loop.join();
    tickstatsclose(s.stats);
    int total = 0;
    if (FILE* f = fopen(path, "r")) {
        long long second;
        int count;
        char line[4096];
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "%lld %d", &second, &count) == 2) total += count;
        fclose(f);
    }
    remove(path);
    return total;
}

TEST_F(Uptime, TheLoopKeepsSixtyTicksASecond) {
    // 0.6 s hold about 36 ticks; a float clock there would step by a quarter of a second.
    EXPECT_GE(loopticks(*s, MONTH, 0.6), 24);
}

TEST_F(Uptime, AGrenadeExplodesOnTime) {
    int fresh = ticksuntilblast(1.0);
    EXPECT_GE(fresh, 24);
    EXPECT_LE(fresh, 26);
    TearDown();
    SetUp();
    EXPECT_EQ(ticksuntilblast(MONTH), fresh);
}

}  // namespace
