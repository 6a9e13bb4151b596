// Fuzz target for the server's receive path: arbitrary packets from slots in any state
// (free, connected, joined and alive, dead), with ticks in between, on one small map.
// Input: byte 0 sets which of slots 0..7 are in use, byte 1 which of those joined, byte 2
// which joined ones are dead; then records of [slot][length][bytes], a length of 255 runs
// one tick instead.
#include <cstdint>
#include <cstring>
#include <memory>

#include "server/handlers.h"
#include "server/loop.h"
#include "server/state.h"

static ServerState& fuzzserver() {
    static std::unique_ptr<ServerState> s = [] {
        auto st = servercreate();
        static uint8_t heights[MAP_COLUMNS];
        for (int i = 0; i < MAP_COLUMNS; i++) heights[i] = static_cast<uint8_t>(30 + (i * 7919) % 20);
        mapfromheights(*st->world, heights, 0x506070);
        st->out = fopen("/dev/null", "w");
        st->max_players = 32;
        return st;
    }();
    return *s;
}

static void setslots(ServerState& s, uint8_t inuse, uint8_t teams, uint8_t dead) {
    for (int p = 0; p < MAXPLAYERS; p++) {
        Player& pl = s.players[p];
        if (pl.ingame) {
            pl.ingame = 0;
            s.player_count--;
        }
        if (p >= 8 || !(inuse >> p & 1)) continue;
        slotopen(s, p, nullptr);
        if (teams >> p & 1) {
            uint8_t join[] = {static_cast<uint8_t>(0x08 | (p & 1) << 4), 'f', 0};
            handlemessage(s, p, join, sizeof join);
            if (dead >> p & 1) pl.alive = 0;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    ServerState& s = fuzzserver();
    s.vote_target = -1;
    s.grenade_count = 0;
    setslots(s, data[0], data[1], data[2]);
    size_t at = 3;
    while (at + 2 <= size) {
        int p = data[at] & 31;
        size_t len = data[at + 1];
        at += 2;
        if (len == 255) {
            s.game_time += 1.0f / 60.0f;
            s.tick_delta = 1.0f / 60.0f;
            servertick(s, s.now + 1);
            continue;
        }
        if (len > size - at) len = size - at;
        // A copy of exactly the packet's bytes, so reading past it is caught.
        std::unique_ptr<uint8_t[]> packet(new uint8_t[len ? len : 1]);
        if (len) memcpy(packet.get(), data + at, len);
        handlemessage(s, p, packet.get(), len);
        at += len;
    }
    return 0;
}
