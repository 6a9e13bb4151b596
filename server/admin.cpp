// Admin login, its lock-out, and the admin chat commands.
#include "server/admin.h"

#include <cstring>

#include "server/commands.h"
#include "server/removal.h"

// Lets players log in as admin through chat and runs the commands of those who have. A chat line
// enters at adminchat, which handles "/login" itself and passes other "/" lines on only when the
// slot's loggedin flag is set. Failed logins are counted by address, so another slot at the same
// address shares the count, and the lock is checked before the password. Kicks are done here,
// while the other verbs go through runcommand with the admin's slot as the reply target.
bool passwordmatches(const std::string& password, const char* given) {
    size_t n = strlen(given), len = password.size();
    // Every character of the guess is compared, against the password repeated, so the time
    // tells nothing about how much of it was right, nor about the password's length.
    unsigned diff = static_cast<unsigned>(n != len) | static_cast<unsigned>(len == 0);
    for (size_t i = 0; i < n; i++) {
        // The test on len avoids a division by zero for an empty password. With "abc" set, the
        // guess "abcabc" matches at each step but fails on the length, already noted in diff.
        unsigned char want = len ? static_cast<unsigned char>(password[i % len]) : 0;
        diff |= static_cast<unsigned>(want ^ static_cast<unsigned char>(given[i]));
    }
    return diff == 0;
}

void adminforget(ServerState& s, int p) {
    if (p >= 0 && p < MAXPLAYERS) s.admin.loggedin[p] = false;
}

static uint32_t slothost(const ServerState& s, int p) {
    const ENetPeer* peer = s.players[p].connection;
    return peer ? peer->address.host : 0;
}

// The tries entry of an address: its own, else a free one, else the one locked longest ago.
static LoginTries& triesfor(ServerState& s, uint32_t host) {
    LoginTries* oldest = &s.admin.tries[0];
    for (LoginTries& t : s.admin.tries) {
        if (t.host == host) return t;
        // A free entry (host 0) wins at once, and after that only another free one can replace it.
        // An address never locked has locked_until 0, so it is given up before a locked one.
        if (t.host == 0 || (oldest->host != 0 && t.locked_until < oldest->locked_until)) oldest = &t;
    }
    *oldest = LoginTries{host, 0, 0};
    return *oldest;
}

static void login(ServerState& s, int p, const char* given) {
    uint32_t host = slothost(s, p);
    std::string address = addresstext(host);
    const char* name = s.players[p].name;
    LoginTries& tries = triesfor(s, host);
    CommandReply to;
    to.admin = p;
    // Even the right password is refused during the lock, and the try is not counted. The second
    // locked_until itself is open again.
    if (s.now < tries.locked_until) {
        logevent(s.log, "admin login refused for slot %d (%s, %s): locked out", p, name, address.c_str());
        replyline(s, to, "%s", LOGIN_LOCKED);
        return;
    }
    if (passwordmatches(s.admin.password, given)) {
        tries.wrong = 0;
        s.admin.loggedin[p] = true;
        logevent(s.log, "admin login by slot %d (%s, %s)", p, name, address.c_str());
        replyline(s, to, "Logged in as admin");
        return;
    }
    tries.wrong += 1;
    logevent(s.log, "admin login failed for slot %d (%s, %s): wrong password", p, name, address.c_str());
    if (tries.wrong >= LOGIN_TRIES) {
        // The count restarts with the lock, so the address has its full number of tries
        // afterwards.
        tries.wrong = 0;
        tries.locked_until = s.now + LOGIN_LOCK_SECONDS;
        logevent(s.log, "admin logins from %s locked for %d s", address.c_str(), LOGIN_LOCK_SECONDS);
    }
    replyline(s, to, "%s", WRONG_PASSWORD);
}

// An admin's command; false when it is none of them (then it is left to the votes).
static bool admincommand(ServerState& s, int p, const char* text) {
    CommandReply to;
    to.admin = p;
    char by[64];
    snprintf(by, sizeof by, "admin slot %d (%s)", p, s.players[p].name);
    int n = -1;
    // Text after the number is ignored, and %i reads 0x10 as 16. A bare "kick" fails here, matches
    // no verb below and so returns false.
    if (sscanf(text, "kick %i", &n) == 1) {
        if (n < 0 || n >= MAXPLAYERS || !s.players[n].ingame) {
            replyline(s, to, "No player %d", n);
            return true;
        }
        logevent(s.log, "%s kicks slot %d (%s)", by, n, s.players[n].name);
        removeplayer(s, n, true);
        return true;
    }
    static const char* const verbs[] = {"status", "say", "ban", "unban"};
    for (const char* verb : verbs) {
        size_t len = strlen(verb);
        // The verb must end at a blank or the end of the text, so "bans" is not taken for "ban".
        if (strncmp(text, verb, len) || (text[len] != ' ' && text[len] != 0)) continue;
        logevent(s.log, "%s: /%s", by, text);
        if (!runcommand(s, text, to, by)) replyline(s, to, "Usage: /kick N, /ban N [MINUTES], /unban ADDRESS, /say TEXT, /status");
        return true;
    }
    return false;
}

bool adminchat(ServerState& s, int p, const char* text) {
    if (s.admin.password.empty() || text[0] != '/') return false;
    if (!strncmp(text + 1, "login", 5) && (text[6] == ' ' || text[6] == 0)) {
        const char* given = text + 6;
        while (*given == ' ') given++;
        login(s, p, given);
        return true;
    }
    if (!s.admin.loggedin[p]) return false;
    return admincommand(s, p, text + 1);
}
