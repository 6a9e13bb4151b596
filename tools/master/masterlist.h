// The master server's list of registered game servers and the reader of their messages.
// Everything received is untrusted: lengths, counts and names are checked before use.
// An entry is keyed by its connection (the ENet peer), so two servers behind one address
// and port never share one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/protocol/serverinfo.h"

constexpr int MASTERLIST_NAME_MAX = SERVERINFO_NAME_MAX;

struct MasterEntry {
    uint32_t host = 0;       // the connection's IPv4 address, network byte order
    uint16_t port = 0;       // the connection's UDP port (the game server's master host)
    uint16_t gameport = 0;   // from the server info; 0 until it has arrived
    int maxplayers = 0;      // 0 until the server info has arrived
    std::string name;
    int players = 0;
    int64_t last_message = 0;  // wall-clock seconds
};

struct MasterList {
    std::unordered_map<uint32_t, MasterEntry> entries;  // by connection id
};

enum class MasterMessage { ignored, info, count };

// Applies one received message from connection `id`. One byte is the player count (0..32);
// anything longer is the server info (serverinfo.h), with or without the game port. A
// malformed message or a value out of range is ignored. Name characters outside letters,
// digits and blank are dropped.
MasterMessage masterlistreceive(MasterList& list, uint32_t id, const uint8_t* data, size_t len, int64_t now);

// Adds (or restarts) the entry of a newly connected server and returns it.
MasterEntry& masterlistadd(MasterList& list, uint32_t id, uint32_t host, uint16_t port, int64_t now);

// Removes the entry of a disconnected server; returns false when there was none.
bool masterlistremove(MasterList& list, uint32_t id);

// The servers that have sent their info, busiest first (then by name and address).
std::vector<const MasterEntry*> masterlistgames(const MasterList& list);

// The listed games as the JSON document of the file and of /servers.json:
// {"servers": [{"address": "IP:PORT", "name": ..., "players": ..., "maxplayers": ..., "last_message": ...}]}
std::string masterlistjson(const std::vector<const MasterEntry*>& games);

// "a.b.c.d:port"
std::string masteraddress(uint32_t host, uint16_t port);

// Where players join the game: the connection's address with the game port.
std::string mastergameaddress(const MasterEntry& e);
