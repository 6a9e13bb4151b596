// Recipient sets and delivery of the server's messages.
#include "server/netsend.h"

#include <algorithm>
#include <cstdio>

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
    jq.entries.push_back({jq.bytes.size(), len, flags});
    jq.bytes.insert(jq.bytes.end(), data, data + len);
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
        if (!packet) packet = enet_packet_create(data, len, static_cast<enet_uint32>(flags));
        if (packet) peersend(s, peer, packet);
    }
    if (packet && packet->referenceCount == 0) enet_packet_destroy(packet);
}

void joinqueuestart(ServerState& s, int p) {
    if (!s.host) return;
    JoinQueue& jq = s.joinqueue[p];
    jq = JoinQueue{};
    jq.active = true;
}

void joinqueuerelease(ServerState& s, int p) { s.joinqueue[p] = JoinQueue{}; }

void joinpump(ServerState& s) {
    if (!s.host) return;
    size_t budget = JOIN_TICK_BYTES;
    bool handed = false;
    for (int k = 0; k < MAXPLAYERS && budget > 0; k++) {
        int q = (s.jointurn + k) % MAXPLAYERS;
        JoinQueue& jq = s.joinqueue[q];
        ENetPeer* peer = s.players[q].connection;
        if (!jq.active || !peer) continue;
        while (jq.next < jq.entries.size() && budget > 0 &&
               enet_list_size(&peer->outgoingCommands) < JOIN_PEER_COMMANDS) {
            const JoinQueue::Entry& e = jq.entries[jq.next++];
            ENetPacket* packet =
                enet_packet_create(jq.bytes.data() + e.offset, e.length, static_cast<enet_uint32>(e.flags));
            if (packet && !peersend(s, peer, packet)) enet_packet_destroy(packet);
            budget -= std::min(budget, e.length);
            handed = true;
        }
        if (jq.next == jq.entries.size()) joinqueuerelease(s, q);
    }
    s.jointurn = (s.jointurn + 1) % MAXPLAYERS;
    if (handed) flushhost(s);
}

void sendservertext(ServerState& s, const char* text) {
    MsgChatServer m{};
    snprintf(m.text, sizeof m.text, "%s", text);
    sendmsg(s, TO_ALL_PEERS, -1, m);
}

void flushhost(ServerState& s) {
    if (s.host) enet_host_flush(s.host);
}
