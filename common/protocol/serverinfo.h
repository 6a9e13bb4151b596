// The server info a game server sends to the master server: max players, the name
// zero-terminated and, for a server not on the default game port, that port as two
// little-endian bytes after the terminator. The short form stays exactly as before, so a
// master that knows only it still reads the name of every server.
#pragma once
#include <cstddef>
#include <cstdint>

// Keep-alive of the master connection on both ends: ENet's default (every 500 ms) would
// make a master with thousands of servers spend its time on pings and acknowledgements.
constexpr int MASTER_PING_MS = 5000;

constexpr int SERVERINFO_NAME_MAX = 31;                          // characters, without the terminator
constexpr size_t SERVERINFO_MAX = 1 + SERVERINFO_NAME_MAX + 1 + 2;  // bytes, with the port

struct ServerInfo {
    int maxplayers = 0;                        // 1..32
    char name[SERVERINFO_NAME_MAX + 1] = {};   // as received, at most 31 characters
    uint16_t gameport = 0;                     // the default game port when the message has none
};

// Writes the message into out (SERVERINFO_MAX bytes); returns its length. The name is cut
// at 31 characters; the port goes in only when it is not the default game port.
size_t serverinfoencode(uint8_t* out, int maxplayers, const char* name, uint16_t gameport);

// Reads a received message: max players 1..32, a terminator within the first 32 name bytes,
// then nothing (default port) or exactly a port 1..65535. Anything else gives false.
bool serverinfodecode(const uint8_t* data, size_t len, ServerInfo& out);
