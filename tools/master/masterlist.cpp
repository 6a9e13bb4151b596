// The master server's list and message reader.
#include "tools/master/masterlist.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

MasterEntry* find(MasterList& list, uint32_t host, uint16_t port) {
    for (auto& e : list.entries)
        if (e.host == host && e.port == port) return &e;
    return nullptr;
}

bool allowed(uint8_t c) { return std::isalnum(c) || c == ' '; }

std::string jsonstring(const std::string& s) {
    // Names hold only letters, digits and blanks, so no character needs escaping.
    return "\"" + s + "\"";
}

}  // namespace

size_t masterlistadd(MasterList& list, uint32_t host, uint16_t port, int64_t now) {
    if (MasterEntry* e = find(list, host, port)) {
        *e = MasterEntry{};
        e->host = host;
        e->port = port;
        e->last_message = now;
        return size_t(e - list.entries.data());
    }
    MasterEntry e;
    e.host = host;
    e.port = port;
    e.last_message = now;
    list.entries.push_back(e);
    return list.entries.size() - 1;
}

bool masterlistremove(MasterList& list, uint32_t host, uint16_t port) {
    auto it = std::find_if(list.entries.begin(), list.entries.end(),
                           [&](const MasterEntry& e) { return e.host == host && e.port == port; });
    if (it == list.entries.end()) return false;
    list.entries.erase(it);
    return true;
}

MasterMessage masterlistreceive(MasterList& list, uint32_t host, uint16_t port, const uint8_t* data,
                                size_t len, int64_t now) {
    MasterEntry* e = find(list, host, port);
    if (!e || !data) return MasterMessage::ignored;
    if (len == 1) {
        if (data[0] > 32) return MasterMessage::ignored;
        e->players = data[0];
        e->last_message = now;
        return MasterMessage::count;
    }
    if (len < 2 || len > size_t(2 + MASTERLIST_NAME_MAX)) return MasterMessage::ignored;
    if (data[0] < 1 || data[0] > 32) return MasterMessage::ignored;
    const uint8_t* end = std::find(data + 1, data + len, 0);
    if (end == data + len) return MasterMessage::ignored;  // no terminating zero inside the packet
    std::string name;
    for (const uint8_t* c = data + 1; c < end && name.size() < size_t(MASTERLIST_NAME_MAX); c++)
        if (allowed(*c)) name.push_back(char(*c));
    e->maxplayers = data[0];
    e->name = name;
    e->last_message = now;
    return MasterMessage::info;
}

std::string masteraddress(uint32_t host, uint16_t port) {
    char text[INET_ADDRSTRLEN] = "";
    in_addr a{};
    a.s_addr = host;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
}

std::string masterlistjson(const MasterList& list) {
    std::string out = "{\"servers\": [";
    for (size_t i = 0; i < list.entries.size(); i++) {
        const MasterEntry& e = list.entries[i];
        char line[256];
        snprintf(line, sizeof line,
                 "%s\n  {\"address\": %s, \"maxplayers\": %d, \"name\": %s, \"players\": %d, \"last_message\": %lld}",
                 i ? "," : "", jsonstring(masteraddress(e.host, e.port)).c_str(), e.maxplayers,
                 jsonstring(e.name).c_str(), e.players, static_cast<long long>(e.last_message));
        out += line;
    }
    out += list.entries.empty() ? "]}\n" : "\n]}\n";
    return out;
}
