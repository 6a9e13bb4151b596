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

// Encodes a message and sends it in its own delivery mode.
template <class M>
void sendmsg(ServerState& s, Recipients to, int from, const M& m) {
    uint8_t buf[MSG_MAX];
    size_t len = msgencode(buf, m);
    sendbytes(s, to, from, buf, len, M::delivery);
}

// Starts slot p's join queue: from now on its messages wait there (with a game host only;
// without one they go to the SendTap at once).
void joinqueuestart(ServerState& s, int p);

// Forgets whatever slot p's join queue still holds (the slot is being freed).
void joinqueuerelease(ServerState& s, int p);

// True while some newcomer's download still waits to be handed to ENet.
bool joinpending(const ServerState& s);

// One slice of the newcomers' downloads, run between ticks: takes in what the peers sent
// (acknowledgements reopen a newcomer's send window; events stay queued for the tick's
// service), hands queued newcomer messages to ENet, at most JOIN_SLICE_BYTES in all, taking
// turns, and only while a newcomer's unsent ENet queue is short, then flushes the host. A
// queue that empties ends, and the slot's messages go straight to ENet again. True when it
// handed something over.
bool joinpump(ServerState& s);

// Sends a server text (MSG_CHAT kind 0) to all peers.
void sendservertext(ServerState& s, const char* text);

// enet_host_flush when there is a game host.
void flushhost(ServerState& s);
