// The client side of joining: connect with the version digest, gather the map rows, the
// players already in the game and the game state, then build the map.
#include "client/game/download.h"

#include <chrono>
#include <cstring>

#include "client/game/clientgame.h"
#include "client/game/draw.h"
#include "client/game/entry.h"
#include "client/game/handlers.h"
#include "client/game/minimap.h"
#include "client/game/objects.h"
#include "client/platform/platform.h"
#include "common/protocol/config.h"
#include "common/protocol/messages.h"

namespace {

constexpr int64_t PROGRESS_EVERY_MS = 250;

// A steady clock does not jump when the system time is set; its start is arbitrary, so only
// differences mean anything.
int64_t tickms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void gamestate(ClientGame& g, const MsgGameState& m) {
    // This also marks success: mapdownload starts with local at -1 and treats a value still
    // negative as a failed join.
    g.local = m.player & 31;
    g.captures[0] = m.captures[0];
    g.captures[1] = m.captures[1];
    g.cap_limit = m.cap_limit;
    for (int i = 0; i < 4; i++) objectplace(g, i, float(m.object[i][0]), float(m.object[i][1]), float(m.object[i][2]));
    // carrier[team]: that team's player holding the enemy Intel.
    for (int team = 0; team < 2; team++) {
        // A negative carrier means nobody holds that Intel. The carried mark is set after
        // objectplace has run, and drawobjects then leaves the object out.
        if (m.carrier[team] < 0) continue;
        g.players[m.carrier[team] & 31].has_intel = 1;
        g.objects[team == 0 ? OBJ_GREEN_INTEL : OBJ_BLUE_INTEL].kind = OBJ_CARRIED;
    }
}

void progress(Platform& p, ClientGame& g, int packets) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    // A frame that cannot be locked is skipped, as the download does not depend on the picture.
    if (!lockframe(p, &pixels, &pitch)) return;
    drawprogress(g, reinterpret_cast<uint8_t*>(pixels), pitch, packets);
    unlockframe(p);
    presentframe(p);
}

}  // namespace

int netconnect(ClientGame& g, const ENetAddress& address) {
    g.host = enet_host_create(nullptr, 1, 1, 0, 0);
    // Later failures return with g.host still set; netdisconnect is what destroys it.
    if (!g.host) return 1;
    if (enet_host_compress_with_range_coder(g.host) != 0) return 1;
    g.server = enet_host_connect(g.host, &address, 1, g.digest);
    if (!g.server) return 1;
    ENetEvent event;
    // The service call sets the event type to none on a timeout, so the type can still be read
    // below. A packet that arrives instead of the connection belongs to the caller and must be
    // destroyed.
    if (enet_host_service(g.host, &event, NET_WAIT_MS) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) return 0;
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    return 1;
}

int downloadmessage(ClientGame& g, const uint8_t* d, size_t n, int& packets) {
    switch (msgtype(d, n)) {
    case MSG_MAPROW:
        // The first byte is the message type; the rest is map data, appended in order of arrival.
        if (!mapappend(g.world->map, d + 1, n - 1)) return -1;
        packets++;
        return 0;
    case MSG_TEAM: handleteam(g, d, n); return 0;
    case MSG_LEAVE:
        // One message type serves two purposes: a player leaving, or the game state that ends the
        // download. A state that fails to decode is ignored and the wait goes on.
        if (leaveisplayer(d, n)) {
            MsgLeave m;
            if (msgdecode(d, n, m)) g.players[m.player & 31].ingame = 0;
            return 0;
        } else {
            MsgGameState m;
            if (!msgdecode(d, n, m)) return 0;
            gamestate(g, m);
            return 1;
        }
    default: return 0;
    }
}

int downloadfinish(ClientGame& g, const char** error) {
    MapError err;
    // Validation comes before the steps that read the finished columns, such as mapfinish and
    // coltop. g.local must already be a valid index, which gamestate ensures.
    if (!mapvalidate(g.world->map, &err)) {
        *error = "Map transfer failed: the map received is malformed";
        return 0;
    }
    mapfinish(*g.world);
    gameclockstart(g.gameclock);
    g.clock = g.lastframe = g.frametime = 0;
    Player& me = g.players[g.local];
    confname(".", g.localname);
    memcpy(me.name, g.localname, sizeof me.name);
    g.nextpositionsend = g.clock + 1.0f;
    g.nextfacingsend = g.clock + 0.1f;
    if (g.sound) soundplay(*g.sound, "wav/intro.wav", 0);
    me.eye[0] = 256;
    me.eye[1] = 511;
    // z grows downwards, so subtracting lifts the eye: with the column top at 40 it sits at 24.
    me.eye[2] = float(coltop(g.world->map, 256, 511)) - 16;
    memcpy(me.pos, me.eye, sizeof me.pos);
    const float right[3] = {1, 0, 0}, down[3] = {0, 0, 1}, forward[3] = {0, -1, 0};
    memcpy(me.strafe, right, sizeof right);
    memcpy(me.down, down, sizeof down);
    memcpy(me.forward, forward, sizeof forward);
    me.team = -1;
    me.alive = 0;
    // joining tells drawframe that this dead player is using the overview camera, so the eye is
    // drawn from as it stands.
    g.joining = 1;
    g.teamscreen = 1;
    g.weaponscreen = 0;
    minimapbuild(g);
    return 1;
}

void mapdownload(Platform& p) {
    ClientGame& g = clientgame(p);
    if (g.sound) soundvolume(*g.sound, g.volume);
    g.local = -1;
    int packets = 0;
    // A start value far below the clock makes the first map row draw the progress screen at once.
    int64_t refresh = -0x80000000LL;
    mapclear(g.world->map);
    ENetEvent event;
    bool done = false;
    // The wait applies to each event, not to the whole transfer: a slow download continues as long
    // as no gap reaches NET_WAIT_MS.
    while (!done && enet_host_service(g.host, &event, NET_WAIT_MS) > 0) {
        pumpwindowmessages(p);
        pollkeyboard(p);
        if (p.keydown[KEY_ESCAPE] || p.quit) fatalerror(p, "Quit map transfer");
        if (event.type != ENET_EVENT_TYPE_RECEIVE) fatalerror(p, "Server Disconnect: timeout, quit, or version mismatch");
        int before = packets;
        int r = downloadmessage(g, event.packet->data, event.packet->dataLength, packets);
        enet_packet_destroy(event.packet);
        if (r < 0) fatalerror(p, "Map transfer failed: the map is too large for the column pool");
        done = r == 1;
        int64_t now = tickms();
        // Only a new map row can redraw, at most once per interval, so presenting frames does not
        // slow the transfer.
        if (packets != before && (now - refresh >= PROGRESS_EVERY_MS || refresh - now >= PROGRESS_EVERY_MS)) {
            refresh = now;
            progress(p, g, packets);
        }
    }
    // The loop also ends on silence; local is still -1 then because no game state arrived.
    if (g.local < 0) fatalerror(p, "Server Timeout: version mismatch or map transfer fail");
    const char* error = nullptr;
    if (!downloadfinish(g, &error)) fatalerror(p, error);
}

void netdisconnect(ClientGame& g) {
    if (g.server) {
        enet_peer_disconnect(g.server, 0);
        ENetEvent event;
        bool gone = false;
        while (!gone) {
            // If the server stays silent the peer is reset locally, without waiting for its
            // answer.
            if (enet_host_service(g.host, &event, NET_WAIT_MS) <= 0) {
                enet_peer_reset(g.server);
                break;
            }
            // Packets already on their way can arrive before the disconnect and must still be
            // released.
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT) gone = true;
        }
        g.server = nullptr;
    }
    if (g.host) enet_host_destroy(g.host);
    // Both pointers end up null, so a second call does nothing.
    g.host = nullptr;
}
