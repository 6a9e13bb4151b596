// Encoder and decoder of the server info message (see serverinfo.h).
#include "common/protocol/serverinfo.h"

#include <cstring>

#include "common/protocol/ports.h"

// Packs a player limit, a zero-terminated name and, only when it differs from GAME_PORT, a
// low-byte-first port into bytes, and unpacks them again; the message length alone tells the
// decoder whether a port follows.
size_t serverinfoencode(uint8_t* out, int maxplayers, const char* name, uint16_t gameport) {
    size_t len = strnlen(name, SERVERINFO_NAME_MAX);
    out[0] = uint8_t(maxplayers);
    memcpy(out + 1, name, len);
    out[1 + len] = 0;
    size_t size = 2 + len;
    if (gameport == GAME_PORT) return size;
    out[size] = uint8_t(gameport & 0xFF);
    out[size + 1] = uint8_t(gameport >> 8);
    return size + 2;
}

bool serverinfodecode(const uint8_t* data, size_t len, ServerInfo& out) {
    if (!data || len < 2 || len > SERVERINFO_MAX) return false;
    if (data[0] < 1 || data[0] > 32) return false;
    const uint8_t* name = data + 1;
    // Bounds the search for the zero by both the bytes received and the longest name allowed.
    size_t room = len - 1 < size_t(SERVERINFO_NAME_MAX + 1) ? len - 1 : size_t(SERVERINFO_NAME_MAX + 1);
    const void* zero = memchr(name, 0, room);
    if (!zero) return false;
    size_t namelen = size_t(static_cast<const uint8_t*>(zero) - name);
    // Bytes after the zero: len 9 with a 5-character name leaves 2, a port; 1 or 3 would be
    // rejected.
    size_t rest = len - 2 - namelen;
    uint16_t port = GAME_PORT;
    if (rest == 2) {
        port = uint16_t(data[2 + namelen] | data[3 + namelen] << 8);
        if (port == 0) return false;
    } else if (rest != 0) {
        return false;
    }
    // Written only after every check, so a rejected message leaves out unchanged.
    out.maxplayers = data[0];
    memcpy(out.name, name, namelen);
    out.name[namelen] = 0;
    out.gameport = port;
    return true;
}
