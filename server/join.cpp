// The newcomer's path: connect, connect pacing, the join download and its queue.
#include "server/join.h"

#include <algorithm>
#include <cstring>

#include "common/world/map.h"
#include "server/admin.h"
#include "server/commands.h"
#include "server/netsend.h"
#include "server/print.h"

// A peer that stops answering is dropped within this time.
constexpr unsigned PEER_TIMEOUT_MIN_MS = 5000, PEER_TIMEOUT_MAX_MS = 30000;
// Reliable data a joining peer may have in flight: the whole window the receiver's socket
// buffer takes at once, so a map streams in a few ticks instead of one 64 KB window per tick.
constexpr enet_uint32 JOIN_WINDOW = 192 * 1024;

// ---- connect ------------------------------------------------------------------------------

static int freeslot(const ServerState& s) {
    for (int i = 0; i < MAXPLAYERS; i++)
        if (!s.players[i].ingame) return i;
    return MAXPLAYERS;
}

void slotopen(ServerState& s, int p, ENetPeer* peer) {
    s.player_count += 1;
    s.master.count_changed = 1;
    Player& pl = s.players[p];
    memset(static_cast<void*>(&pl), 0, sizeof pl);
    pl.ingame = 1;
    pl.team = -1;
    pl.alive = 0;
    pl.slot = p;
    pl.connection = peer;
    if (peer) peer->data = &pl;
    adminforget(s, p);
}

// Why a connect is refused (checked in this order), or none when it is accepted.
static const char* refusal(const ServerState& s, const ENetPeer* peer, uint32_t data, int slot) {
    if (data != s.version_digest) return "wrong version digest";
    if (slot >= s.max_players) return "server full";
    if (s.banned_host && peer->address.host == s.banned_host) return "banned (last kick)";
    if (bannedaddress(s, peer->address.host)) return "banned (bans.txt)";
    return nullptr;
}

void onconnect(ServerState& s, ENetPeer* peer, uint32_t data) {
    int p = freeslot(s);
    char ip[64] = "?";
    enet_address_get_host_ip(&peer->address, ip, sizeof ip);
    if (const char* why = refusal(s, peer, data, p)) {
        logevent(s.log, "refused %s: %s", ip, why);
        enet_peer_reset(peer);
        return;
    }
    servernotice(s, "\nPlayer %i connected from %s\n", p, ip);
    slotopen(s, p, peer);
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, PEER_TIMEOUT_MIN_MS, PEER_TIMEOUT_MAX_MS);
    // Keep the send rate up while the map streams: the default throttle falls on the first
    // burst and recovers slowly.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
    if (peer->windowSize < JOIN_WINDOW) peer->windowSize = JOIN_WINDOW;
    sendmaprows(s, p);
    sendgamestate(s, p);
}

// Further connects wait for later ticks in arrival order, as if ENet had reported them then.
// A waiting peer that disconnects, or whose record now belongs to another connection, is
// forgotten.
void connectwait(ServerState& s, ENetPeer* peer, uint32_t data) {
    if (s.waiting_count == MAXPLAYERS) {
        onconnect(s, peer, data);
        return;
    }
    s.waiting[s.waiting_count++] = {peer, data, peer->connectID};
}

void connectforget(ServerState& s, const ENetPeer* peer) {
    int kept = 0;
    for (int i = 0; i < s.waiting_count; i++)
        if (s.waiting[i].peer != peer) s.waiting[kept++] = s.waiting[i];
    s.waiting_count = kept;
}

bool connectnext(ServerState& s) {
    while (s.waiting_count > 0) {
        WaitingConnect w = s.waiting[0];
        s.waiting_count -= 1;
        for (int i = 0; i < s.waiting_count; i++) s.waiting[i] = s.waiting[i + 1];
        if (w.peer->state == ENET_PEER_STATE_CONNECTED && w.peer->connectID == w.connect_id) {
            onconnect(s, w.peer, w.data);
            return true;
        }
    }
    return false;
}

// ---- the download -------------------------------------------------------------------------

static size_t maprow(const void* ctx, int y, uint8_t* out) {
    return maprowcopy(*static_cast<const VoxelMap*>(ctx), y, out, MAX_COLUMN_BYTES);
}

// The rows go into the slot's join queue (the map as it is now), which the loop hands to ENet
// a slice at a time between ticks; edits made meanwhile queue up behind the rows.
void sendmaprows(ServerState& s, int p) {
    joinqueuestart(s, p);
    ColumnSource src{&s.world->map, nullptr, maprow};
    MapRowBuffer& buf = *s.rowbuf;
    for (int y = 0; y < MAP_SIZE; y++) {
        size_t len = maprowbuild(buf, y, src);
        if (len) sendbytes(s, TO_ONE, p, buf.data, len, DELIVERY_RELIABLE);
    }
}

void sendgamestate(ServerState& s, int p) {
    JoinMessages msgs;
    int n = gamestatebuild(msgs, s.players, p, s.objects);
    for (int i = 0; i < n; i++) sendbytes(s, TO_ONE, p, msgs.msg[i], msgs.len[i], DELIVERY_RELIABLE);
}

void joinqueuestart(ServerState& s, int p) {
    if (!s.host) return;
    joinqueuerelease(s, p);
    JoinQueue& jq = s.joinqueue[p];
    jq.active = true;
    jq.packets.reserve(MAP_SIZE + 64);
}

void joinqueuerelease(ServerState& s, int p) {
    JoinQueue& jq = s.joinqueue[p];
    for (size_t i = jq.next; i < jq.packets.size(); i++) enet_packet_destroy(jq.packets[i]);
    jq = JoinQueue{};
}

// True when ENet would put all of a reliable packet of len bytes on the wire for this peer
// now: it fits in the send window (scaled by the throttle, at least one datagram) beside what
// is in flight, or nothing is in flight (a packet larger than the window must go some time).
// A download packet handed over only then leaves the slice's own flush with nothing to hold
// back, so the tick's service never finds a backlog to compress when acknowledgements reopen
// the window.
static bool fitswindow(const ENetPeer* peer, size_t len) {
    if (peer->reliableDataInTransit == 0) return true;
    size_t window = static_cast<size_t>(peer->packetThrottle) * peer->windowSize / ENET_PEER_PACKET_THROTTLE_SCALE;
    window = std::max(window, static_cast<size_t>(peer->mtu));
    return peer->reliableDataInTransit + len <= window;
}

bool joinpending(const ServerState& s) {
    if (!s.host) return false;
    for (int q = 0; q < MAXPLAYERS; q++)
        if (s.joinqueue[q].active && s.players[q].connection) return true;
    return false;
}

bool joinpump(ServerState& s) {
    if (!s.host) return false;
    enet_host_service(s.host, nullptr, 0);
    size_t budget = JOIN_SLICE_BYTES;
    bool handed = false;
    for (int k = 0; k < MAXPLAYERS && budget > 0; k++) {
        int q = (s.jointurn + k) % MAXPLAYERS;
        JoinQueue& jq = s.joinqueue[q];
        ENetPeer* peer = s.players[q].connection;
        if (!jq.active || !peer) continue;
        while (jq.next < jq.packets.size() && budget > 0 &&
               enet_list_size(&peer->outgoingCommands) < JOIN_PEER_COMMANDS &&
               fitswindow(peer, jq.packets[jq.next]->dataLength)) {
            ENetPacket* packet = jq.packets[jq.next++];
            size_t len = packet->dataLength;
            if (!peersend(s, peer, packet)) enet_packet_destroy(packet);
            budget -= std::min(budget, len);
            handed = true;
        }
        if (jq.next == jq.packets.size()) joinqueuerelease(s, q);
    }
    s.jointurn = (s.jointurn + 1) % MAXPLAYERS;
    if (handed) flushhost(s);
    return handed;
}
