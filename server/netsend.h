// Sending from the server: one message to one slot or to a recipient set (others, joined,
// joined others, all peers), reliable or unsequenced, on channel 0. Without a game host the
// messages go to the state's SendTap, one call per receiving slot.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/protocol/messages.h"
#include "server/state.h"

// Sends bytes to the recipients; `from` is the sender's slot for the sets that leave it out
// (TO_OTHERS, TO_JOINED_OTHERS) and the receiver for TO_ONE.
void sendbytes(ServerState& s, Recipients to, int from, const uint8_t* data, size_t len, int flags);

// Hands one packet to ENet on channel 0; false if ENet refused it (the caller still owns it).
// Map rows are far larger than anything a client may send, and ENet applies one size limit
// to both directions: it is lifted only while a packet is handed over.
bool peersend(ServerState& s, ENetPeer* peer, ENetPacket* packet);

// Encodes a message and sends it in its own delivery mode.
template <class M>
void sendmsg(ServerState& s, Recipients to, int from, const M& m) {
    uint8_t buf[MSG_MAX];
    size_t len = msgencode(buf, m);
    sendbytes(s, to, from, buf, len, M::delivery);
}

// Sends a server text (MSG_CHAT kind 0) to all peers.
void sendservertext(ServerState& s, const char* text);

// enet_host_flush when there is a game host.
void flushhost(ServerState& s);
