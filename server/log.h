// The operator's log (--log FILE): every line the server prints and the events an operator
// looks for after an incident (joins, leaves, refusals, kills, captures, chat, votes, kicks,
// bans, admin logins), one line each, stamped with the UTC time in ISO 8601. SIGHUP asks for
// the file to be opened again, so a log rotator can move it away.
#pragma once
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

struct ServerLog {
    FILE* file = nullptr;                // none: nothing is logged
    std::string path;                    // absolute, so a reopen finds it after the chdir
    const volatile sig_atomic_t* reopens = nullptr;  // raised by SIGHUP
    sig_atomic_t reopens_seen = 0;
    std::string pending;                 // printed text not yet ended by a line break
};

// Opens (appends to) the file; `reopens` is the SIGHUP counter (may be none). 1 opened, 0 not.
int logopen(ServerLog& log, const char* path, const volatile sig_atomic_t* reopens);
// Reopens the file when SIGHUP came since the last call. 1 reopened, 0 nothing to do, -1
// the file could not be opened again (logging stops until the next SIGHUP).
int logpoll(ServerLog& log);
void logclose(ServerLog& log);

// Text the console printed: each complete line that is not blank becomes one log line.
void logprinted(ServerLog& log, const char* text);
// One event line.
void logevent(ServerLog& log, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// UTC time of a wall-clock second as "YYYY-MM-DDTHH:MM:SSZ" (21 bytes with the zero).
void isotime(int64_t seconds, char out[21]);
// Reads that form back; false for anything else.
bool isotimeparse(const char* text, int64_t& seconds);
