// Registration with a master server that lists running games: one outgoing ENet connection,
// the server info once, then the player count at most every 10 s and only after a change.
// Nothing is ever read from the master server.
#pragma once
#include <cstdint>
#include <string>

#include <enet/enet.h>

constexpr uint32_t MASTER_CONNECT_DATA = 17;
constexpr int MASTER_UPDATE_SECONDS = 10;
constexpr int MASTER_WAIT_MS = 2500;

struct MasterState {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    uint32_t next_update = 0;  // wall-clock seconds, low 32 bits
    int count_changed = 0;     // set by connections and removals
};

// Creates the host, resolves `hostname` (name lookup, then dotted address) and waits up to
// 2500 ms for the connect event. 0 on success, 1 on failure (host and peer stay in place).
int masterconnect(MasterState& m, const std::string& hostname, uint16_t port);

// The server info message: max players, then the name zero-terminated, then the game port
// when it is not the default one. Returns 1 when ENet accepted it for sending, 0 when the
// send was refused.
int mastersendinfo(MasterState& m, int maxplayers, const char* name, uint16_t gameport);

// Services the master host until it has no event. Returns 1 when the master disconnected
// during this call (the caller prints the notice), 0 otherwise.
int masterservice(MasterState& m);

// Sends the player count when it changed and the interval has passed; clears the flag
// every interval whether or not a master is connected. Returns 1 when a message was sent.
int masterupdate(MasterState& m, uint32_t now, int player_count);

// Graceful disconnect with up to 2500 ms waits; resets the peer when no confirmation comes.
void masterdisconnect(MasterState& m);

// Destroys the master host, if any.
void masterdestroy(MasterState& m);
