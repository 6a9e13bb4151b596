// Fuzz target for the master server's message reader: a sequence of messages from a few
// servers, registered and not. Names must keep to letters, digits and blanks and 31
// characters; counts and max players to their ranges; the JSON must be rebuilt without fault.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/master/masterlist.h"
#include "tools/master/masterpage.h"

// Input: records of [server 0..3][length][bytes]; server 3 never registered; a length of
// 255 removes the server instead.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MasterList list;
    for (uint32_t h = 0; h < 3; h++) masterlistadd(list, h, 0x0100007F + (h << 24), 40000, 0);
    size_t at = 0;
    int64_t now = 1;
    while (at + 2 <= size) {
        uint32_t id = data[at] & 3;
        size_t len = data[at + 1];
        at += 2;
        if (len == 255) {
            masterlistremove(list, id);
            masterlistadd(list, id, 0x0100007F + (id << 24), 40000, now);
            continue;
        }
        if (len > size - at) len = size - at;
        std::unique_ptr<uint8_t[]> packet(new uint8_t[len ? len : 1]);
        if (len) memcpy(packet.get(), data + at, len);
        masterlistreceive(list, id, packet.get(), len, now++);
        at += len;
    }
    for (const auto& [id, e] : list.entries) {
        if (e.players < 0 || e.players > 32 || e.maxplayers < 0 || e.maxplayers > 32) abort();
        if (e.name.size() > size_t(MASTERLIST_NAME_MAX)) abort();
        if (e.maxplayers > 0 && e.gameport == 0) abort();
        for (char c : e.name)
            if (!isalnum(static_cast<unsigned char>(c)) && c != ' ') abort();
    }
    if (masterlistjson(masterlistgames(list)).empty() || masterpage(masterlistgames(list)).empty()) abort();
    return 0;
}
