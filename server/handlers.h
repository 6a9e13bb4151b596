// The game host's events: a peer connects (handed to join.*), a peer disconnects, a message
// arrives (checks, state changes and relays per message type).
#pragma once
#include <cstddef>
#include <cstdint>

#include "server/state.h"

// Largest message a client sends (a chat line with a long text, with room to spare); the
// game host refuses anything bigger before it is assembled.
constexpr size_t CLIENT_MSG_MAX = 512;
// Incoming data one peer may have waiting for delivery.
constexpr size_t CLIENT_WAITING_MAX = 64 * 1024;
// Frees the peer's slot; a vote target leaving is kicked (and banned).
void ondisconnect(ServerState& s, ENetPeer* peer);
// The common checks, then handlemessage for the peer's slot.
void onreceive(ServerState& s, ENetPeer* peer, const uint8_t* data, size_t len);

// One received message from slot p (0..31, in use): the per-type handler. Every message is
// length-checked before a field is read; a failing check drops it silently.
void handlemessage(ServerState& s, int p, const uint8_t* data, size_t len);

// Handles every waiting event of the game host (tick step 3); takes on at most one newcomer
// per tick, the others in later ticks (connect pacing in join.*).
void serviceevents(ServerState& s);
