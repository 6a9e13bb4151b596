// Operator commands of the console and of admins in chat, and the ban list's upkeep.
#include "server/commands.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "server/print.h"
#include "server/netsend.h"
#include "server/removal.h"

// Carries out the operator's commands for the console and for admins in chat, and keeps the ban
// list in step with its file. runcommand splits off the verb and hands the remaining text to the
// command, which answers through replyline to whichever place the CommandReply names. Bans by slot
// and by address meet in addban, which changes the list in memory, logs, answers and then saves. A
// failed save is reported but does not undo the change. The limit below is 5270400 minutes, and
// minutesword enforces it.
constexpr int BAN_MAX_MINUTES = 10 * 366 * 24 * 60;  // ten years; longer is "for ever"

// Formats one line, cuts it to 255 characters, cleans it and sends it to the console or to one
// admin. The same CommandReply must be passed for all lines of an answer, since its first flag
// gives only the opening console line a leading line break.
void replyline(ServerState& s, CommandReply& to, const char* fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // Names are whatever bytes a client sent: no control character reaches the operator's
    // terminal.
    for (char* c = text; *c; c++)
        if (static_cast<unsigned char>(*c) < 32 || *c == 127) *c = '?';
    if (to.admin < 0) {
        serverprint(s, to.first ? "\n%s\n" : "%s\n", text);
    } else {
        MsgChatServer m{};
        // Chat text is cut again to the size of the message field. The text goes in as an
        // argument, so a percent sign in a player's name is not read as a format.
        snprintf(m.text, sizeof m.text, "%s", text);
        sendmsg(s, TO_ONE, to.admin, m);
    }
    to.first = false;
}

// ---- parsing ------------------------------------------------------------------------------

// The next blank-separated word of `at`, which moves past it.
static std::string nextword(const char*& at) {
    while (*at == ' ') at++;
    const char* start = at;
    while (*at && *at != ' ') at++;
    return std::string(start, static_cast<size_t>(at - start));
}

static const char* rest(const char* at) {
    while (*at == ' ') at++;
    return at;
}

// A slot in use, written as "kick %i" reads it (decimal, 0x hexadecimal, 0 octal).
static bool slotword(const ServerState& s, const std::string& w, int& n) {
    // Without this an empty word would convert to 0 and name slot 0.
    if (w.empty()) return false;
    // strtol sets errno only on failure, so an old value must be cleared before the test below.
    errno = 0;
    char* end = nullptr;
    long v = strtol(w.c_str(), &end, 0);
    // The range is checked before v is used as an index. A word with anything after its number,
    // such as "3x", is refused.
    if (*end || errno || v < 0 || v >= MAXPLAYERS || !s.players[v].ingame) return false;
    n = static_cast<int>(v);
    return true;
}

// Minutes: 1 .. BAN_MAX_MINUTES in digits; 0 for digits out of that range, -1 for a word
// that is not a number (the reason then starts there).
static int minutesword(const std::string& w) {
    if (w.empty()) return -1;
    for (char c : w)
        if (!isdigit(static_cast<unsigned char>(c))) return -1;
    // Nine digits at most keep the value within an int for atoi. Longer words count as out of
    // range, even when they start with zeros.
    if (w.size() > 9) return 0;
    int v = atoi(w.c_str());
    // 5270400 is accepted, while 5270401 gives 0, which bancommand refuses.
    return v >= 1 && v <= BAN_MAX_MINUTES ? v : 0;
}

// ---- the commands ------------------------------------------------------------------------

static std::string peeraddress(const Player& pl) {
    return pl.connection ? addresstext(pl.connection->address.host) : std::string("-");
}

void statusreply(ServerState& s, CommandReply& to) {
    int64_t up = s.now - s.started;
    // Should the clock stand before the start time, the uptime shows as zero instead of negative
    // parts.
    if (up < 0) up = 0;
    // An uptime of 93784 seconds prints as 26:03:04, as the hours are not wrapped into days.
    replyline(s, to, "Map %s, players %d/%d, captures Blue %d - Green %d of %d, up %lld:%02d:%02d", s.map_name,
              s.player_count, s.max_players, s.objects.team_score[0], s.objects.team_score[1], s.objects.cap_limit,
              static_cast<long long>(up / 3600), static_cast<int>(up / 60 % 60), static_cast<int>(up % 60));
    for (int p = 0; p < MAXPLAYERS; p++) {
        const Player& pl = s.players[p];
        if (!pl.ingame) continue;
        replyline(s, to, "%2d %-15s %-5s %5d %-15s %u ms", p, pl.name, teamname(pl.team), pl.score,
                  peeraddress(pl).c_str(), pl.connection ? pl.connection->roundTripTime : 0u);
    }
}

void saytext(ServerState& s, const char* text, const char* by) {
    sendservertext(s, text);
    logevent(s.log, "say by %s: %s", by, text);
}

// Writes the whole list to the file and is silent on success. A failure is told on the console
// with the system's reason, and also to the admin, without the reason, when one gave the command.
static void savebans(ServerState& s, CommandReply& to) {
    std::string error;
    if (banssave(s.bans, s.bans_path.c_str(), error)) return;
    // A fresh reply target sends this line to the console even when the command came from chat.
    CommandReply console;
    replyline(s, console, "Could not write %s (%s): the ban list holds until the server stops", s.bans_path.c_str(),
              error.c_str());
    if (to.admin >= 0) replyline(s, to, "Could not write %s: the ban list holds until the server stops", s.bans_path.c_str());
}

static void addban(ServerState& s, uint32_t host, int minutes, const char* reason, CommandReply& to) {
    // Zero minutes stands for a lasting ban; 30 minutes gives now plus 1800 seconds.
    int64_t expiry = minutes > 0 ? s.now + static_cast<int64_t>(minutes) * 60 : BAN_NEVER;
    bansadd(s.bans, host, expiry, reason);
    std::string address = addresstext(host);
    logevent(s.log, "ban %s until %s: %s", address.c_str(), expirytext(expiry).c_str(), reason);
    if (minutes > 0)
        replyline(s, to, "Banned %s for %d minutes, until %s", address.c_str(), minutes, expirytext(expiry).c_str());
    else
        replyline(s, to, "Banned %s for ever", address.c_str());
    savebans(s, to);
}

bool banslot(ServerState& s, int n, int minutes, const char* reason, CommandReply& to) {
    if (n < 0 || n >= MAXPLAYERS || !s.players[n].ingame) return false;
    ENetPeer* peer = s.players[n].connection;
    // The address is taken before the removal, while the slot still holds its connection.
    uint32_t host = peer ? peer->address.host : 0;
    removeplayer(s, n, true);
    // A player without a connection has no address to ban, so he is only removed, and the result
    // is still true.
    if (host) addban(s, host, minutes, reason, to);
    return true;
}

void banaddress(ServerState& s, uint32_t host, int minutes, const char* reason, CommandReply& to) {
    addban(s, host, minutes, reason, to);
}

void unbanaddress(ServerState& s, uint32_t host, CommandReply& to) {
    bool listed = bansremove(s.bans, host);
    bool lastkick = s.banned_host != 0 && s.banned_host == host;
    if (lastkick) s.banned_host = 0;
    std::string address = addresstext(host);
    if (!listed && !lastkick) {
        replyline(s, to, "%s is not banned", address.c_str());
        return;
    }
    logevent(s.log, "unban %s", address.c_str());
    replyline(s, to, "Ban on %s lifted", address.c_str());
    // The last-kick ban is not part of the list, so lifting that alone needs no rewrite of the
    // file.
    if (listed) savebans(s, to);
}

static void bansreply(ServerState& s, CommandReply& to) {
    if (s.bans.bans.empty()) replyline(s, to, "No bans in %s", s.bans_path.c_str());
    for (const Ban& b : s.bans.bans)
        replyline(s, to, "%-15s %-20s %s", addresstext(b.host).c_str(), expirytext(b.expiry).c_str(), b.reason.c_str());
    if (s.banned_host) replyline(s, to, "%-15s last kick", addresstext(s.banned_host).c_str());
}

static void helpreply(ServerState& s, CommandReply& to) {
    static const char* const lines[] = {
        "kick N                        kick player N (bans the address until the next kick)",
        "ban N [MINUTES] [REASON]      kick player N and ban the address (no MINUTES: for ever)",
        "ban ADDRESS [MINUTES] [REASON] ban a dotted IPv4 address",
        "unban ADDRESS                 lift a ban, the last kick's included",
        "bans                          list the bans",
        "status                        the map, the round and every player",
        "say TEXT                      a server message to every player",
        "quit                          shut the server down",
    };
    for (const char* line : lines) replyline(s, to, "%s", line);
}

// "ban N|ADDRESS [MINUTES] [REASON]"; false when malformed.
static bool bancommand(ServerState& s, const char* args, CommandReply& to) {
    std::string target = nextword(args);
    // Looks one word ahead without moving args, because the word may already belong to the reason.
    // "ban 3 10 rude" bans for 10 minutes with the reason "rude", while "ban 3 rude 10" bans for
    // ever with the reason "rude 10".
    const char* afterminutes = args;
    int minutes = minutesword(nextword(afterminutes));
    if (minutes == 0) return false;
    if (minutes > 0) args = afterminutes;
    else minutes = 0;
    const char* reason = rest(args);
    int n;
    uint32_t host;
    // A dot marks the target as an address; without one it must be the number of a slot in use.
    if (target.find('.') != std::string::npos) {
        if (!addressparse(target.c_str(), host)) return false;
        banaddress(s, host, minutes, reason, to);
        return true;
    }
    return slotword(s, target, n) && banslot(s, n, minutes, reason, to);
}

static bool unbancommand(ServerState& s, const char* args, CommandReply& to) {
    std::string target = nextword(args);
    uint32_t host;
    // Text after the address makes the command malformed, as unban takes no reason.
    if (*rest(args) || !addressparse(target.c_str(), host)) return false;
    unbanaddress(s, host, to);
    return true;
}

// Returns false both for an unknown verb and for a malformed command, and the caller words the
// complaint. "status", "bans" and "help" accept nothing after them, and "say" needs some text.
// "kick" is not known here, so callers must try it first.
bool runcommand(ServerState& s, const char* line, CommandReply& to, const char* by) {
    const char* args = line;
    std::string verb = nextword(args);
    if (verb == "status" && !*rest(args)) {
        statusreply(s, to);
    } else if (verb == "bans" && !*rest(args)) {
        bansreply(s, to);
    } else if (verb == "help" && !*rest(args)) {
        helpreply(s, to);
    } else if (verb == "say" && *rest(args)) {
        saytext(s, rest(args), by);
    } else if (verb == "ban") {
        return bancommand(s, args, to);
    } else if (verb == "unban") {
        return unbancommand(s, args, to);
    } else {
        return false;
    }
    return true;
}

// ---- the ban list's upkeep -------------------------------------------------------------------

void bansstartup(ServerState& s) {
    std::vector<std::string> problems;
    // Bans that ran out while the server was down are dropped from the list here, but their lines
    // stay in the file until the next save.
    bansload(s.bans, s.bans_path.c_str(), static_cast<int64_t>(time(nullptr)), problems);
    for (const std::string& p : problems) serverprint(s, "%s %s, skipped\n", s.bans_path.c_str(), p.c_str());
}

void bansexpiretick(ServerState& s, int64_t now) {
    std::vector<uint32_t> ended = bansexpire(s.bans, now);
    // Most calls could end here, as the file is rewritten only when a ban has ended.
    if (ended.empty()) return;
    for (uint32_t host : ended) logevent(s.log, "ban on %s expired", addresstext(host).c_str());
    CommandReply console;
    savebans(s, console);
}

// Judged at s.now, so a ban past its expiry refuses nobody even before the next bansexpiretick.
// The result must not be kept across a change to the list.
const Ban* bannedaddress(const ServerState& s, uint32_t host) { return bansfind(s.bans, host, s.now); }
