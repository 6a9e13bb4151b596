// Recipient sets and delivery of the server's messages.
#include "server/netsend.h"

#include <algorithm>
#include <cstdio>

#include "common/protocol/packet.h"

static bool receives(const ServerState& s, Recipients to, int from, int q) {
    const Player& p = s.players[q];
    if (!p.ingame) return false;
    switch (to) {
    case TO_ONE: return q == from;
    case TO_OTHERS: return q != from;
    case TO_JOINED: return joined(p);
    case TO_JOINED_OTHERS: return q != from && joined(p);
    case TO_ALL_PEERS: return true;
    case TO_SERVER: return false;
    }
    return false;
}

static void queueappend(JoinQueue& jq, const uint8_t* data, size_t len, int flags) {
    ENetPacket* packet = packetcreate(data, len, static_cast<uint32_t>(flags));
    if (packet) jq.packets.push_back(packet);
}

// Map rows are far larger than anything a client may send, and ENet applies one size limit
// to both directions: it is lifted only while a packet is handed over.
static bool peersend(ServerState& s, ENetPeer* peer, ENetPacket* packet) {
    size_t limit = s.host->maximumPacketSize;
    s.host->maximumPacketSize = MAPROW_MAX;
    bool sent = enet_peer_send(peer, 0, packet) == 0;
    s.host->maximumPacketSize = limit;
    return sent;
}

void sendbytes(ServerState& s, Recipients to, int from, const uint8_t* data, size_t len, int flags) {
    if (!s.host) {
        if (!s.tap.sent) return;
        for (int q = 0; q < MAXPLAYERS; q++)
            if (receives(s, to, from, q)) s.tap.sent(s.tap.ctx, q, data, len, flags);
        return;
    }
    // One packet shared by every receiver that is not downloading (ENet counts its users);
    // a downloading receiver gets a copy at the end of its queue.
    ENetPacket* packet = nullptr;
    for (int q = 0; q < MAXPLAYERS; q++) {
        ENetPeer* peer = s.players[q].connection;
        if (!receives(s, to, from, q) || !peer) continue;
        if (s.joinqueue[q].active) {
            queueappend(s.joinqueue[q], data, len, flags);
            continue;
        }
        if (!packet) packet = packetcreate(data, len, static_cast<uint32_t>(flags));
        if (packet) peersend(s, peer, packet);
    }
    if (packet && packet->referenceCount == 0) enet_packet_destroy(packet);
}

void joinqueuestart(ServerState& s, int p) {
    if (!s.host) return;
    joinqueuerelease(s, p);
    JoinQueue& jq = s.joinqueue[p];
    jq.active = true;
    jq.packets.reserve(MAPY + 64);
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

void sendservertext(ServerState& s, const char* text) {
    MsgChatServer m{};
    snprintf(m.text, sizeof m.text, "%s", text);
    sendmsg(s, TO_ALL_PEERS, -1, m);
}

void flushhost(ServerState& s) {
    if (s.host) enet_host_flush(s.host);
}
