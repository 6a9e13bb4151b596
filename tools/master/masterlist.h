// The master server's list of registered game servers and the reader of their messages.
// Everything received is untrusted: lengths, counts and names are checked before use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int MASTERLIST_NAME_MAX = 31;

struct MasterEntry {
    uint32_t host = 0;  // IPv4, network byte order
    uint16_t port = 0;
    int maxplayers = 0;  // 0 until the server info has arrived
    std::string name;
    int players = 0;
    int64_t last_message = 0;  // wall-clock seconds
};

struct MasterList {
    std::vector<MasterEntry> entries;
};

enum class MasterMessage { ignored, info, count };

// Applies one received message from the server at host:port. A message of 2 to 33 bytes is
// the server info (max players 1..32, then a zero-terminated name); one byte is the player
// count (0..32). Anything else, or a value out of range, is ignored. Name characters outside
// letters, digits and blank are dropped, and at most 31 are kept.
MasterMessage masterlistreceive(MasterList& list, uint32_t host, uint16_t port, const uint8_t* data,
                                size_t len, int64_t now);

// Adds an entry for a newly connected server; returns its index.
size_t masterlistadd(MasterList& list, uint32_t host, uint16_t port, int64_t now);

// Removes the entry of a disconnected server; returns false when there was none.
bool masterlistremove(MasterList& list, uint32_t host, uint16_t port);

// The current list as a JSON document.
std::string masterlistjson(const MasterList& list);

// "a.b.c.d:port"
std::string masteraddress(uint32_t host, uint16_t port);
