// Recipient sets and delivery of the server's messages.
#include "server/netsend.h"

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

static void sendpeer(ENetPeer* peer, const uint8_t* data, size_t len, int flags) {
    ENetPacket* packet = enet_packet_create(data, len, static_cast<enet_uint32>(flags));
    if (packet && enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

void sendbytes(ServerState& s, Recipients to, int from, const uint8_t* data, size_t len, int flags) {
    if (!s.host) {
        if (!s.tap.sent) return;
        for (int q = 0; q < MAXPLAYERS; q++)
            if (receives(s, to, from, q)) s.tap.sent(s.tap.ctx, q, data, len, flags);
        return;
    }
    if (to == TO_ALL_PEERS) {
        // Every connected peer, including players still downloading and refused-later peers.
        ENetPacket* packet = enet_packet_create(data, len, static_cast<enet_uint32>(flags));
        if (packet) enet_host_broadcast(s.host, 0, packet);
        return;
    }
    for (int q = 0; q < MAXPLAYERS; q++)
        if (receives(s, to, from, q) && s.players[q].connection) sendpeer(s.players[q].connection, data, len, flags);
}

void sendservertext(ServerState& s, const char* text) {
    MsgChatServer m{};
    snprintf(m.text, sizeof m.text, "%s", text);
    sendmsg(s, TO_ALL_PEERS, -1, m);
}

void flushhost(ServerState& s) {
    if (s.host) enet_host_flush(s.host);
}
