// The master server's list and message reader.
#include "tools/master/masterlist.h"

#include <arpa/inet.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

// Plain ASCII ranges, so the locale has no say. Quotes, line breaks and control characters fall
// out, which keeps a printed name on one line within its quotes.
bool allowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}

// Busiest first; equal counts by name, then by address, so the order is stable.
bool busier(const MasterEntry* a, const MasterEntry* b) {
    if (a->players != b->players) return a->players > b->players;
    if (a->name != b->name) return a->name < b->name;
    if (a->host != b->host) return ntohl(a->host) < ntohl(b->host);
    return a->gameport < b->gameport;
}

}  // namespace

MasterEntry& masterlistadd(MasterList& list, uint32_t id, uint32_t host, uint16_t port, int64_t now) {
    MasterEntry& e = list.entries[id];
    // Ids are ENet peer slots, which get used again, so anything left from an earlier server is
    // wiped.
    e = MasterEntry{};
    e.host = host;
    e.port = port;
    e.last_message = now;
    return e;
}

bool masterlistremove(MasterList& list, uint32_t id) { return list.entries.erase(id) > 0; }

MasterMessage masterlistreceive(MasterList& list, uint32_t id, const uint8_t* data, size_t len, int64_t now) {
    auto it = list.entries.find(id);
    if (it == list.entries.end() || !data) return MasterMessage::ignored;
    MasterEntry& e = it->second;
    // A single byte is a player count from 0 to 32; any other length must decode as server info.
    // An ignored message leaves the entry as it was, last_message included.
    if (len == 1) {
        if (data[0] > 32) return MasterMessage::ignored;
        e.players = data[0];
        e.last_message = now;
        return MasterMessage::count;
    }
    ServerInfo info;
    if (!serverinfodecode(data, len, info)) return MasterMessage::ignored;
    // The name is rebuilt from its allowed characters: "Bob's <Game>" becomes "Bobs Game".
    e.name.clear();
    for (const char* c = info.name; *c; c++)
        if (allowed(*c)) e.name.push_back(*c);
    e.maxplayers = info.maxplayers;
    e.gameport = info.gameport;
    e.last_message = now;
    return MasterMessage::info;
}

// The pointers lead into the list, so they must be used before their entries are removed.
std::vector<const MasterEntry*> masterlistgames(const MasterList& list) {
    std::vector<const MasterEntry*> games;
    games.reserve(list.entries.size());
    for (const auto& [id, e] : list.entries)
        if (e.maxplayers > 0) games.push_back(&e);
    std::sort(games.begin(), games.end(), busier);
    return games;
}

// `host` is in network byte order, but `port` is in host order and is printed as it is.
std::string masteraddress(uint32_t host, uint16_t port) {
    char text[INET_ADDRSTRLEN] = "";
    in_addr a{};
    a.s_addr = host;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
}

std::string mastergameaddress(const MasterEntry& e) { return masteraddress(e.host, e.gameport); }

// One server per line, so the file stays readable and greppable at thousands of entries.
std::string masterlistjson(const std::vector<const MasterEntry*>& games) {
    std::string out = "{\"servers\": [";
    for (size_t i = 0; i < games.size(); i++) {
        const MasterEntry& e = *games[i];
        nlohmann::ordered_json entry = {{"address", mastergameaddress(e)},
                                        {"name", e.name},
                                        {"players", e.players},
                                        {"maxplayers", e.maxplayers},
                                        {"last_message", e.last_message}};
        out += i ? ",\n  " : "\n  ";
        // The replace handler substitutes invalid UTF-8, where the default one would throw. An
        // indent of -1 keeps the entry on one line.
        out += entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    out += games.empty() ? "]}\n" : "\n]}\n";
    return out;
}
