// Fuzz target for the server's receive path: arbitrary packets from slots in any state
// (free, connected, joined and alive, dead), with ticks in between, on one small map.
// Input: byte 0 sets which of slots 0..7 are in use, byte 1 which of those joined, byte 2
// which joined ones are dead; then records of [slot][length][bytes], a length of 255 runs
// one tick instead.
// One server serves every input: each input starts from the state the server had when it was
// made, restored page by page from a snapshot. Now and then (on every input when
// BRICKMIRE_FUZZ_CHECK is set) the input runs again on a second server that has seen no other
// input, and the two outcomes (every message sent, the slots, objects, grenades, the map) must
// agree: state left behind by earlier inputs would show as a difference.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "server/handlers.h"
#include "server/join.h"
#include "server/loop.h"
#include "server/state.h"
#include "tests/fuzz/fuzzcheck.h"
#include "tests/fuzz/pagesnapshot.h"

namespace {

struct Fixture {
    std::unique_ptr<ServerState> s;
    PageSnapshot snapshot;
    bool checking = false;         // the input's outcome is compared: digest what is sent
    uint64_t sent = DIGEST_START;  // digest of what the server sent during this input
};

void tapsent(void* ctx, int slot, const uint8_t* data, size_t len, int flags) {
    Fixture& x = *static_cast<Fixture*>(ctx);
    if (!x.checking) return;
    int head[2] = {slot, flags};
    x.sent = digestbytes(digestbytes(x.sent, head, sizeof head), data, len);
}

Fixture* makefixture() {
    auto* x = new Fixture;
    x->s = servercreate();
    ServerState& s = *x->s;
    static uint8_t heights[MAP_COLUMNS];
    for (int i = 0; i < MAP_COLUMNS; i++) heights[i] = static_cast<uint8_t>(30 + (i * 7919) % 20);
    mapfromheights(*s.world, heights, 0x506070);
    s.out = fopen("/dev/null", "w");
    s.max_players = 32;
    s.tap = SendTap{x, tapsent};
    // The server's own record is small and holds clocks: copied back whole every time.
    x->snapshot.add(&s, sizeof s, false);
    x->snapshot.add(s.world.get(), sizeof *s.world);
    x->snapshot.add(s.pieces.get(), sizeof *s.pieces);
    x->snapshot.add(s.rowbuf.get(), sizeof *s.rowbuf);
    x->snapshot.take();
    return x;
}

void setslots(ServerState& s, uint8_t inuse, uint8_t teams, uint8_t dead) {
    for (int p = 0; p < 8; p++) {
        if (!(inuse >> p & 1)) continue;
        slotopen(s, p, nullptr);
        if (teams >> p & 1) {
            uint8_t join[] = {static_cast<uint8_t>(0x08 | (p & 1) << 4), 'f', 0};
            handlemessage(s, p, join, sizeof join);
            if (dead >> p & 1) s.players[p].alive = 0;
        }
    }
}

void run(Fixture& x, const uint8_t* data, size_t size, bool checking) {
    x.snapshot.restore();
    x.checking = checking;
    x.sent = DIGEST_START;
    ServerState& s = *x.s;
    setslots(s, data[0], data[1], data[2]);
    size_t at = 3;
    while (at + 2 <= size) {
        int p = data[at] & 31;
        size_t len = data[at + 1];
        at += 2;
        if (len == 255) {
            s.game_time += TICK_SECONDS;
            s.tick_delta = TICK_SECONDS;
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
}

// The same outcome on two servers: what they sent, their slots, objects, grenades and map.
bool sameoutcome(const Fixture& x, const Fixture& y) {
    const ServerState& a = *x.s;
    const ServerState& b = *y.s;
    return x.sent == y.sent && memcmp(a.players, b.players, sizeof a.players) == 0 &&
           memcmp(&a.objects, &b.objects, sizeof a.objects) == 0 && a.grenade_count == b.grenade_count &&
           memcmp(a.grenades, b.grenades, sizeof(Grenade) * static_cast<size_t>(a.grenade_count)) == 0 &&
           a.player_count == b.player_count && a.vote_target == b.vote_target &&
           a.vote_count == b.vote_count && samemap(a.world->map, b.world->map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static Fixture* server = makefixture();
    bool check = fuzzcheckdue();
    run(*server, data, size, check);
    if (check) {
        static Fixture* fresh = makefixture();
        run(*fresh, data, size, true);
        if (!sameoutcome(*server, *fresh)) {
            fprintf(stderr, "server_receive_fuzz: the outcome depends on earlier inputs\n");
            abort();
        }
        server->snapshot.restore();
        if (!server->snapshot.same()) {
            fprintf(stderr, "server_receive_fuzz: the restore missed a write\n");
            abort();
        }
    }
    return 0;
}
