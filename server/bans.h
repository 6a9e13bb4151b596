// The lasting ban list, kept in bans.txt in the server's folder: one ban a line, "ADDRESS
// EXPIRY REASON" with a dotted IPv4 address, the expiry as UTC ISO 8601
// (2026-12-18T20:30:00Z) or "never", and the rest of the line as the reason. Lines starting
// with '#' and blank lines are comments. It sits beside the single last-kick ban, which keeps
// its own rules.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* BANS_FILE = "bans.txt";
constexpr int64_t BAN_NEVER = 0;       // expiry of a ban for ever
constexpr int BAN_REASON = 95;         // characters of a reason kept

struct Ban {
    uint32_t host;                     // IPv4 address as ENet stores it (network byte order)
    int64_t expiry;                    // wall-clock second after which it no longer holds, or BAN_NEVER
    std::string reason;
};

struct BanList {
    std::vector<Ban> bans;
};

// Reads the list from text. A malformed line is skipped and described in `problems`
// ("line N: what is wrong"); bans already expired at `now` are dropped.
void bansparse(BanList& list, const std::string& text, int64_t now, std::vector<std::string>& problems);
// Reads the file: a missing file is an empty list; one that cannot be read is a problem.
void bansload(BanList& list, const char* path, int64_t now, std::vector<std::string>& problems);
// The file's text for the list.
std::string banstext(const BanList& list);
// Rewrites the file atomically (a new file renamed over the old). False with `error` set
// when it cannot be written; the old file then stays as it was.
bool banssave(const BanList& list, const char* path, std::string& error);

// Adds a ban, replacing one on the same address.
void bansadd(BanList& list, uint32_t host, int64_t expiry, const std::string& reason);
// Lifts the ban on an address; false when there was none.
bool bansremove(BanList& list, uint32_t host);
// The ban holding for an address at `now`, or none.
const Ban* bansfind(const BanList& list, uint32_t host, int64_t now);
// Drops the bans expired at `now`; returns their addresses.
std::vector<uint32_t> bansexpire(BanList& list, int64_t now);

// Dotted IPv4 text <-> ENet address.
bool addressparse(const char* text, uint32_t& host);
std::string addresstext(uint32_t host);
// "never" or the ISO 8601 expiry.
std::string expirytext(int64_t expiry);
