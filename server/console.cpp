// Console output and command keys of the running server.
#include "server/console.h"

#include <cstdio>
#include <cstring>

#include "server/commands.h"
#include "server/print.h"
#include "server/removal.h"

static void clearline(ServerState& s) {
    s.console_len = 0;
    s.console_line[0] = 0;
}

// "kick %i": the number as %i reads it, then anything; the slot must be in use.
static bool kickcommand(ServerState& s) {
    int n = 0;
    if (sscanf(s.console_line, "kick %i", &n) != 1) return false;
    if (n < 0 || n >= MAXPLAYERS || !s.players[n].ingame) return false;
    clearline(s);
    removeplayer(s, n, true);
    return true;
}

static void enter(ServerState& s) {
    if (s.console_len == 0) return;
    if (kickcommand(s)) return;
    if (!strcmp(s.console_line, "quit")) {
        s.quit = 1;
        return;
    }
    // The line is emptied first, as for a kick, so that what the command prints is not
    // followed by the command again.
    char line[CONSOLE_LINE + 1];
    memcpy(line, s.console_line, sizeof line);
    clearline(s);
    CommandReply to;
    if (runcommand(s, line, to, "console")) {
        logevent(s.log, "console: %s", line);
        return;
    }
    serverprint(s, "\nInvalid command\n");
}

void consolekey(ServerState& s, int key) {
    switch (key) {
    case 0: return;
    case 8:
    case 127:
        if (s.console_len == 0) return;
        s.console_line[--s.console_len] = 0;
        fprintf(s.out, "\n%s", s.console_line);
        fflush(s.out);
        return;
    case 13:
    case 10: enter(s); return;
    default:
        if (s.console_len >= CONSOLE_LINE) return;
        s.console_line[s.console_len++] = static_cast<char>(key);
        s.console_line[s.console_len] = 0;
    }
}
