// Main loop, tick and shutdown of the server.
#include "server/loop.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

constexpr int FAREWELL_MS = 1000;  // longest wait for the peers to acknowledge the disconnect

#include "common/world/pieces.h"
#include "server/commands.h"
#include "server/console.h"
#include "server/print.h"
#include "server/grenades.h"
#include "server/handlers.h"
#include "server/join.h"
#include "server/netsend.h"
#include "server/removal.h"
#include "server/rules.h"
#include "server/statusfile.h"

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
    if (s.second_flag) bansexpiretick(s, now);
    statusfiletick(s, now);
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
        if (logpoll(s.log) < 0) fprintf(stderr, "server: cannot open the log file '%s' again\n", s.log.path.c_str());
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
        tickwindowadd(s.status.ticks, now, static_cast<uint32_t>(us.count()));
    }
    consolerawmode(s.input, false);
}

// Every connected peer gets a proper ENet disconnect, so its player sees the server close at
// once rather than after a time-out. The wait for their acknowledgements is bounded.
static void farewell(ServerState& s) {
    for (size_t i = 0; i < s.host->peerCount; i++) {
        ENetPeer* peer = &s.host->peers[i];
        if (peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect(peer, 0);
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(FAREWELL_MS);
    ENetEvent ev;
    for (;;) {
        bool waiting = false;
        for (size_t i = 0; i < s.host->peerCount; i++)
            waiting |= s.host->peers[i].state != ENET_PEER_STATE_DISCONNECTED && s.host->peers[i].state != ENET_PEER_STATE_ZOMBIE;
        if (!waiting || std::chrono::steady_clock::now() >= end) break;
        if (enet_host_service(s.host, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    enet_host_flush(s.host);
}

void servershutdown(ServerState& s) {
    tickstatsclose(s.stats);
    for (int p = 0; p < MAXPLAYERS; p++) joinqueuerelease(s, p);
    if (s.master.host) {
        if (s.master.peer) masterdisconnect(s.master);
        masterdestroy(s.master);
    }
    if (s.host) {
        farewell(s);
        enet_host_destroy(s.host);
        s.host = nullptr;
    }
    logevent(s.log, "server stopped");
    logclose(s.log);
}
