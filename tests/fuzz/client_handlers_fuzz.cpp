// Fuzz target for the client's message handlers: arbitrary packets from a server, either
// during the download (map rows into an emptied map, existing players, the game state, then
// the map check) or during play (every handler, with slots 0..7 in game as the input says).
// During play every player's eye and view must stay finite and near the map, since the frame
// turns them into integers. Input: byte 0 bit 7 picks play, bits 0..6 which of slots 1..7 are in game (slot 0 is the
// local player); then records of [length][bytes].
// One game per phase serves every input: each input starts from the state its game had when it
// was made, restored page by page from a snapshot. Now and then (on every input when
// BRICKMIRE_FUZZ_CHECK is set) the input runs again on a second game of its phase that has
// seen no other input, and the two outcomes must agree: state left behind by earlier inputs
// would show as a difference.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/game/clientgame.h"
#include "client/game/download.h"
#include "client/game/handlers.h"
#include "client/game/objects.h"
#include "client/game/palette.h"
#include "common/protocol/playerinit.h"
#include "common/world/map.h"
#include "common/world/pieces.h"
#include "tests/fuzz/fuzzcheck.h"
#include "tests/fuzz/pagesnapshot.h"

namespace {

constexpr int GROUND = 40;

// One game per phase, so that neither has to rebuild its map for the other.
struct Fixture {
    std::unique_ptr<ClientGame> g;
    uint8_t keys[256] = {};
    PageSnapshot snapshot;
    int finished = 0;  // the download ended with a built map
};

Fixture* makefixture(bool play) {
    auto* x = new Fixture;
    x->g = std::make_unique<ClientGame>();
    ClientGame& g = *x->g;
    g.world = worldcreate(&g.rand);
    g.pieces = piecefindercreate();
    g.world->pieces = g.pieces.get();
    g.input.keydown = x->keys;
    objectsinit(g);
    buildpalette(g);
    if (play) {
        static uint8_t heights[MAP_SIZE * MAP_SIZE];
        memset(heights, GROUND, sizeof heights);
        mapfromheights(*g.world, heights, 0x806040);
    }
    x->snapshot.add(&g, sizeof g);
    x->snapshot.add(g.world.get(), sizeof *g.world);
    x->snapshot.add(g.pieces.get(), sizeof *g.pieces);
    x->snapshot.add(x->keys, sizeof x->keys, false);
    x->snapshot.take();
    return x;
}

void placeplayers(ClientGame& g, uint8_t inuse) {
    for (int p = 0; p < MAXPLAYERS; p++) g.players[p] = Player{};
    g.local = 0;
    g.joining = 0;
    playerinit(g.players[0], 0, 0, 0, TOOL_WEAPON, DEFAULT_BLOCK_COLOR, 0, "me", g.models);
    for (int p = 1; p < 8; p++)
        if (inuse >> (p - 1) & 1)
            playerinit(g.players[p], p, p & 1, p & 1, TOOL_WEAPON, DEFAULT_BLOCK_COLOR, 0, "other", g.models);
    for (int p = 0; p < 8; p++) {
        Player& pl = g.players[p];
        pl.pos[0] = pl.eye[0] = 200.5f + 3 * p;
        pl.pos[1] = pl.eye[1] = 256.5f;
        pl.pos[2] = pl.eye[2] = GROUND - 2.4f;
        pl.forward[0] = 1, pl.strafe[1] = 1, pl.down[2] = 1;
    }
}

void run(Fixture& x, bool play, const uint8_t* data, size_t size) {
    x.snapshot.restore();
    x.finished = 0;
    ClientGame& g = *x.g;
    placeplayers(g, data[0] & 0x7F);
    if (!play) g.local = -1;
    int packets = 0;
    size_t at = 1;
    while (at < size) {
        size_t len = data[at++];
        if (len > size - at) len = size - at;
        // A copy of exactly the packet's bytes, so reading past it is caught.
        std::unique_ptr<uint8_t[]> packet(new uint8_t[len ? len : 1]);
        if (len) memcpy(packet.get(), data + at, len);
        at += len;
        if (play) {
            handlemessage(g, packet.get(), len);
            continue;
        }
        int r = downloadmessage(g, packet.get(), len, packets);
        if (r < 0) break;  // the pool would overflow: the client ends the download here
        if (r == 1) {
            if (g.local < 0) break;  // a game state without a slot ends the download too
            const char* error = nullptr;
            x.finished = downloadfinish(g, &error);
            break;
        }
    }
}

// The same outcome in two games: players, objects, particles, feed, match state and the map
// (the map data received, during the download).
bool sameoutcome(const Fixture& x, const Fixture& y, bool play) {
    const ClientGame& a = *x.g;
    const ClientGame& b = *y.g;
    const VoxelMap &ma = a.world->map, &mb = b.world->map;
    bool same = x.finished == y.finished && memcmp(a.players, b.players, sizeof a.players) == 0 &&
                a.objectcount == b.objectcount && memcmp(a.objects, b.objects, sizeof a.objects) == 0 &&
                a.particlecount == b.particlecount && memcmp(a.particles, b.particles, sizeof a.particles) == 0 &&
                memcmp(a.feed, b.feed, sizeof a.feed) == 0 && a.local == b.local && a.joining == b.joining &&
                a.captures[0] == b.captures[0] && a.captures[1] == b.captures[1] && a.cap_limit == b.cap_limit &&
                memcmp(&a.world->damage, &b.world->damage, sizeof a.world->damage) == 0 && ma.loaded == mb.loaded;
    if (!same) return false;
    if (play || x.finished) return samemap(ma, mb);
    return memcmp(ma.pool + 1, mb.pool + 1, ma.loaded) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static Fixture* playing = makefixture(true);
    static Fixture* downloading = makefixture(false);
    bool play = data[0] & 0x80;
    Fixture& x = *(play ? playing : downloading);
    run(x, play, data, size);
    // What the frame turns into integers (camera, shading, drawing) stays a number near the map.
    if (play)
        for (const Player& p : x.g->players)
            for (int i = 0; i < 3; i++)
                if (!std::isfinite(p.eye[i]) || std::fabs(p.eye[i]) > 65536 || !std::isfinite(p.forward[i]) ||
                    std::fabs(p.forward[i]) > 2)
                    abort();
    if (fuzzcheckdue()) {
        static Fixture* freshplaying = makefixture(true);
        static Fixture* freshdownloading = makefixture(false);
        Fixture& fresh = *(play ? freshplaying : freshdownloading);
        run(fresh, play, data, size);
        if (!sameoutcome(x, fresh, play)) {
            fprintf(stderr, "client_handlers_fuzz: the outcome depends on earlier inputs\n");
            abort();
        }
        x.snapshot.restore();
        if (!x.snapshot.same()) {
            fprintf(stderr, "client_handlers_fuzz: the restore missed a write\n");
            abort();
        }
    }
    return 0;
}
