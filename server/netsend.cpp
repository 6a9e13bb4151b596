// Recipient sets and delivery of the server's messages.
#include "server/netsend.h"

#include <cstdio>

#include "common/protocol/packet.h"

// Picks the slots that get a message and delivers its bytes. Texts and encoded messages all end in
// sendbytes, which asks receives about each slot and then uses the slot's join queue while it is
// active, or ENet directly. Without a game host the same choice of slots feeds the tap instead.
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

bool peersend(ServerState& s, ENetPeer* peer, ENetPacket* packet) {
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
        // A slot can be in game without a peer: removeplayer clears the connection of a kicked
        // player before it announces the kick.
        if (!receives(s, to, from, q) || !peer) continue;
        if (s.joinqueue[q].active) {
            queueappend(s.joinqueue[q], data, len, flags);
            continue;
        }
        // Made at the first receiver that needs it, so a message for nobody creates no packet.
        if (!packet) packet = packetcreate(data, len, static_cast<uint32_t>(flags));
        if (packet) peersend(s, peer, packet);
    }
    // Each accepted send raises the count. At 0 every send was refused, so ENet will never free
    // the packet and it must be freed here.
    if (packet && packet->referenceCount == 0) enet_packet_destroy(packet);
}

void sendservertext(ServerState& s, const char* text) {
    MsgChatServer m{};
    // Longer text is cut to the size of the message field, with its closing zero kept.
    snprintf(m.text, sizeof m.text, "%s", text);
    sendmsg(s, TO_ALL_PEERS, -1, m);
}

void flushhost(ServerState& s) {
    if (s.host) enet_host_flush(s.host);
}
