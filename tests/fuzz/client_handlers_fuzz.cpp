// Fuzz target for the client's message handlers: arbitrary packets from a server, either
// during the download (map rows into an emptied map, existing players, the game state, then
// the map check) or during play (every handler, with slots 0..7 in game as the input says).
// During play every player's eye and view must stay finite and near the map, since the frame
// turns them into integers. Input: byte 0 bit 7 picks play, bits 0..6 which of slots 1..7 are in game (slot 0 is the
// local player); then records of [length][bytes].
#include <cmath>
#include <cstdint>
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

namespace {

constexpr int GROUND = 40;

// One game per phase, so that neither has to rebuild its map for the other: the play game's
// map is edited by what arrives, the download game's map is emptied before every input.
struct Fixture {
    std::unique_ptr<ClientGame> g;
    uint8_t keys[256] = {};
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
        static uint8_t heights[MAPX * MAPY];
        memset(heights, GROUND, sizeof heights);
        mapfromheights(*g.world, heights, 0x806040);
    }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static Fixture* playing = makefixture(true);
    static Fixture* downloading = makefixture(false);
    bool play = data[0] & 0x80;
    ClientGame& g = *(play ? playing : downloading)->g;
    placeplayers(g, data[0] & 0x7F);
    if (!play) {
        mapclear(g.world->map);
        g.local = -1;
    }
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
            downloadfinish(g, &error);
            break;
        }
    }
    // What the frame turns into integers (camera, shading, drawing) stays a number near the map.
    if (play)
        for (const Player& p : g.players)
            for (int i = 0; i < 3; i++)
                if (!std::isfinite(p.eye[i]) || std::fabs(p.eye[i]) > 65536 || !std::isfinite(p.forward[i]) ||
                    std::fabs(p.forward[i]) > 2)
                    abort();
    return 0;
}
