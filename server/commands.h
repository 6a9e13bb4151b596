// The operator's commands beside "kick #" and "quit": status, say, ban, unban, bans and help
// at the console, and the kick, ban, unban, say and status that a logged-in admin gives in
// chat. Answers go to the console, or as server texts to the admin alone.
#pragma once
#include <cstdint>

#include "server/state.h"

// Where a command's answer goes: the console (admin -1) or that admin's chat.
struct CommandReply {
    int admin = -1;
    bool first = true;  // the console answer opens with a line break, as the console's texts do
};

// One answer line (at most a chat line's length reaches an admin).
void replyline(ServerState& s, CommandReply& to, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// "status", "bans", "help", "say TEXT", "ban N|ADDRESS [MINUTES] [REASON]" or "unban
// ADDRESS", done for `by` (logged as who did it): false when the line is none of them or
// malformed (an unknown or empty slot, a bad address or number of minutes).
bool runcommand(ServerState& s, const char* line, CommandReply& to, const char* by);

// The status answer: a header (map, players, captures and limit, uptime), then one line per
// slot in use (slot, name, team, score, address, round trip).
void statusreply(ServerState& s, CommandReply& to);
// "say TEXT": a server text to all peers.
void saytext(ServerState& s, const char* text, const char* by);
// Bans slot n's address for `minutes` (0: for ever) and kicks it; false when n is not in use.
bool banslot(ServerState& s, int n, int minutes, const char* reason, CommandReply& to);
// Bans an address; kicks nobody.
void banaddress(ServerState& s, uint32_t host, int minutes, const char* reason, CommandReply& to);
// Lifts the ban on an address, the last-kick ban included.
void unbanaddress(ServerState& s, uint32_t host, CommandReply& to);

// Loads bans.txt at start-up, printing each malformed line.
void bansstartup(ServerState& s);
// Once a second: drops expired bans and rewrites the file when any went.
void bansexpiretick(ServerState& s, int64_t now);
// The ban refusing a connection from this address, or none.
const Ban* bannedaddress(const ServerState& s, uint32_t host);
