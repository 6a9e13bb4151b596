// A newcomer's path from its connect to the end of its download: accepting or refusing the
// connect, pacing connects to one per tick, and the download itself (the 512 map rows as
// they are now, a record of every joined player and the game state, all reliable), queued
// per newcomer and handed to ENet a slice at a time between ticks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "server/state.h"

// A newcomer's download is handed to ENet a slice at a time in the gaps between ticks, not
// inside the connect event or the tick: ENet's send path slows with the length of a peer's
// queue (a whole map queued at once stalls for seconds), and its range coder costs about
// 50 ns a byte, so a map compressed inside ticks would stretch them to many milliseconds.
// One slice compresses in well under a millisecond, which is all it can delay a tick.
constexpr size_t JOIN_SLICE_BYTES = 16 * 1024;  // handed to ENet per slice over all newcomers
constexpr size_t JOIN_PEER_COMMANDS = 16;       // a newcomer's unsent ENet queue is topped up below this

// ---- connect ------------------------------------------------------------------------------

// Accepts or refuses (enet_peer_reset) a new peer whose connect data is `data`; an accepted
// peer gets a slot and its whole download queued.
void onconnect(ServerState& s, ENetPeer* peer, uint32_t data);
// Marks slot p in use, connected but not on a team, and attaches it to the peer (none in
// in-process tests). Counts the player.
void slotopen(ServerState& s, int p, ENetPeer* peer);

// Connect pacing: taking on a newcomer builds its whole download from the map, a few
// milliseconds, so a tick takes on at most one. connectwait queues a connect for a later
// tick, connectforget drops a peer's waiting connect (it disconnected), connectnext takes
// on the oldest waiting connect that is still the same connection; true if it took one.
void connectwait(ServerState& s, ENetPeer* peer, uint32_t data);
void connectforget(ServerState& s, const ENetPeer* peer);
bool connectnext(ServerState& s);

// ---- the download -------------------------------------------------------------------------

// Starts slot p's join queue with the 512 rows of the map as it is now.
void sendmaprows(ServerState& s, int p);
// Queues the existing-player records and the game state for slot p.
void sendgamestate(ServerState& s, int p);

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
