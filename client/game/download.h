// Joining the server: the connection and the map download with its progress screen.
#pragma once
#include <cstddef>
#include <cstdint>

#include <enet/enet.h>

struct ClientGame;

constexpr int NET_WAIT_MS = 2500;      // connect, download and disconnect waits

// Creates the host (one peer, one channel, range coder) and connects with the version digest.
// 0 when connected, 1 on any failure.
int netconnect(ClientGame& g, const ENetAddress& address);
// Applies one packet received during the download. Returns 1 when it was the game state
// (the download is complete), 0 otherwise, -1 when map data would overflow the column pool.
int downloadmessage(ClientGame& g, const uint8_t* data, size_t len, int& packets);
// After the game state: validates and builds the map, the local name, the send times, the
// overview camera, the joining screens and the minimap. 1, or 0 with *error when the map
// received is malformed.
int downloadfinish(ClientGame& g, const char** error);
// Asks the server to disconnect and waits for it, then releases the host.
void netdisconnect(ClientGame& g);
