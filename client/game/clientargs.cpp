// Parses the client's server argument (see clientargs.h).
#include "client/game/clientargs.h"

#include <strings.h>

#include <cstring>

namespace {

constexpr int PREFIX = 6;       // characters skipped before the address number
constexpr int NUMBERMAX = 11;   // characters of the address number looked at
constexpr char SCHEME[] = "brickmire://";  // a Join link of the server list page
constexpr size_t SCHEMELEN = sizeof SCHEME - 1;

bool isdigitc(char c) { return c >= '0' && c <= '9'; }
bool ishostc(char c) {
    return isdigitc(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

// HOST[:PORT]: host characters only and an optional port 1..65535. So that the address-number
// form (any six characters, then digits) keeps its meaning, a host without a port must hold a
// dot or be "localhost". A port that is no number 1..65535 gives ARG_BADPORT.
bool parsehostport(const char* arg, ClientArg& out) {
    size_t n = strlen(arg);
    const char* colon = strchr(arg, ':');
    size_t hostlen = colon ? size_t(colon - arg) : n;
    if (hostlen == 0 || hostlen > ARG_HOSTLEN) return false;
    bool dot = false;
    for (size_t i = 0; i < hostlen; i++) {
        if (!ishostc(arg[i])) return false;
        if (arg[i] == '.') dot = true;
    }
    if (!colon && !dot && strcmp(arg, "localhost") != 0) return false;
    uint32_t port = out.port;
    if (colon) {
        // Text after the colon that is no port: a bad port for a host that can only be one
        // (a dot or localhost); otherwise it may still be the address-number form.
        bool plainhost = dot || (hostlen == 9 && strncmp(arg, "localhost", 9) == 0);
        const char* p = colon + 1;
        port = 0;
        for (; *p; p++) {
            if (!isdigitc(*p)) break;
            if (port <= 65535) port = port * 10 + uint32_t(*p - '0');
        }
        if (*p && !plainhost) return false;
        if (*p || port < 1 || port > 65535) {
            out.kind = ARG_BADPORT;
            return true;
        }
    }
    memcpy(out.host, arg, hostlen);
    out.host[hostlen] = 0;
    out.port = uint16_t(port);
    out.kind = ARG_HOST;
    return true;
}

}  // namespace

ClientArg clientargparse(const char* arg) {
    ClientArg out;
    if (!arg) return out;
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
        out.kind = ARG_HELP;
        return out;
    }
    if (strcmp(arg, "client.exe") == 0) return out;
    if (strncasecmp(arg, SCHEME, SCHEMELEN) == 0) {
        // A link: HOST[:PORT] with at most one trailing "/"; nothing else is read from it.
        char rest[ARG_HOSTLEN + 8];
        size_t n = strnlen(arg + SCHEMELEN, sizeof rest);
        if (n == sizeof rest) return out;
        memcpy(rest, arg + SCHEMELEN, n);
        rest[n] = 0;
        if (n && rest[n - 1] == '/') rest[--n] = 0;
        if (strchr(rest, '/') || !parsehostport(rest, out)) out = ClientArg{};
        return out;
    }
    if (parsehostport(arg, out)) return out;
    if (strnlen(arg, PREFIX + 1) < PREFIX + 1) return out;
    char number[NUMBERMAX + 1];
    size_t n = strnlen(arg + PREFIX, NUMBERMAX);
    memcpy(number, arg + PREFIX, n);
    number[n] = 0;
    if (n && number[n - 1] == '/') number[--n] = 0;
    // Eleven digits can exceed 32 bits: the value saturates as strtoul's does.
    uint64_t value = 0;
    for (size_t i = 0; i < n && isdigitc(number[i]); i++) value = value * 10u + uint64_t(number[i] - '0');
    out.address = value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value);
    out.kind = ARG_ADDRESS;
    return out;
}

const char* clientusage() {
    return "Usage: client HOST[:PORT]  (a dotted IPv4 address, localhost or a host name with a dot or a port;\n"
           "                           port 32887 by default)\n"
           "       client brickmire://HOST[:PORT][/]  (a Join link of a server list page)\n"
           "       client XXXXXXNUMBER[/]  (six characters, then the IPv4 address as one number)";
}

const char* clientargerror() {
    return "Error: Visit " BRICKMIRE_SITE " to join games or try a different server";
}

std::string clientbadport(const char* arg) {
    return std::string("Error: bad port in \"") + arg + "\": a port is a number from 1 to 65535";
}

std::string clientunknownhost(const char* host) {
    return std::string("Error: the server name \"") + host + "\" was not found";
}
