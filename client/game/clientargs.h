// The client's command-line argument: the address-number form (six characters of any kind,
// then the IPv4 address as one decimal number in memory order, optionally "/"), HOST[:PORT]
// with a dotted address or a host name, the same as a link brickmire://HOST[:PORT][/], or
// --help. Parsing is pure; resolving is separate.
#pragma once
#include <cstdint>
#include <string>

#include "common/protocol/ports.h"

// ARG_BADPORT: a host with a port that is no number from 1 to 65535.
enum ClientArgKind { ARG_UNUSABLE = 0, ARG_ADDRESS = 1, ARG_HOST = 2, ARG_HELP = 3, ARG_BADPORT = 4 };

constexpr int ARG_HOSTLEN = 255;

struct ClientArg {
    int kind = ARG_UNUSABLE;
    uint32_t address = 0;          // ARG_ADDRESS: the IPv4 address as it lies in memory
    char host[ARG_HOSTLEN + 1] = {};  // ARG_HOST: dotted address or host name
    uint16_t port = GAME_PORT;
};

// arg may be null (no argument). Never reads past the terminator.
ClientArg clientargparse(const char* arg);

// The line printed after a refused argument and by --help.
const char* clientusage();

// The message shown for a missing or unusable argument.
const char* clientargerror();

// The messages for a host with a bad port and for a host name that does not resolve.
std::string clientbadport(const char* arg);
std::string clientunknownhost(const char* host);
