// Main loop, tick and shutdown of the server.
#include "server/loop.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "common/world/pieces.h"
#include "server/console.h"
#include "server/print.h"
#include "server/grenades.h"
#include "server/handlers.h"
#include "server/join.h"
#include "server/netsend.h"
#include "server/removal.h"
#include "server/rules.h"

void servertick(ServerState& s, int64_t now) {
    s.last_tick = s.game_time;
    if (s.master.host && masterservice(s.master)) servernotice(s, "\nDisconnected from Master Server\n");
    serviceevents(s);
    s.now = now;
    voteexpire(s);
    if (now != s.current_second) {
        s.current_second = now;
        s.second_flag = 1;
    } else {
        s.second_flag = 0;
    }
    masterupdate(s.master, static_cast<uint32_t>(now), s.player_count);
    playerpass(s);
    objectsettle(s);
    grenadestep(s);
    piecesremoveall(*s.world);
}

void serveridle(ServerState& s) {
    // A slice that could hand nothing over (every newcomer's window is full) sleeps too, so a
    // slow download does not keep a processor spinning.
    if (!joinpending(s) || !joinpump(s)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void serverloop(ServerState& s, const volatile int* stop) {
    consolerawmode(s.input, true);
    while (!s.quit && !*stop) {
        if (consolekeywaiting(s.input)) {
            consolekey(s, consolereadkey(s.input));
            continue;
        }
        s.game_time = gameclockread(s.clock);
        s.tick_delta = float(std::fabs(s.game_time - s.last_tick));
        if (s.tick_delta < TICK_SECONDS) {
            serveridle(s);
            continue;
        }
        auto started = std::chrono::steady_clock::now();
        int64_t now = static_cast<int64_t>(time(nullptr));
        servertick(s, now);
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        tickstatsadd(s.stats, now, static_cast<uint32_t>(us.count()));
    }
    consolerawmode(s.input, false);
}

void servershutdown(ServerState& s) {
    tickstatsclose(s.stats);
    for (int p = 0; p < MAXPLAYERS; p++) joinqueuerelease(s, p);
    if (s.master.host) {
        if (s.master.peer) masterdisconnect(s.master);
        masterdestroy(s.master);
    }
    if (s.host) {
        enet_host_destroy(s.host);
        s.host = nullptr;
    }
}
