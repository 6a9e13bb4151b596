// Start-up flags: --map, --seed, --max-players, --name, --master, --port, --stats, --log,
// --status, --help.
#include "server/options.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the command line into ServerOptions. parseoptions walks the arguments in flag and value
// pairs, checks each value with validanswer, readnumber or a test of its own, and stops at the
// first wrong one with a message in the caller's buffer. Fields without a flag keep the defaults
// that mean "not given". File paths are stored as they come and not checked here.
bool validanswer(const char* text) {
    size_t n = strlen(text);
    if (n < 1 || n > 31) return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The test for c < 128 comes first, so letters of the current locale beyond ASCII are
        // refused.
        if (c != ' ' && !(c < 128 && isalnum(c))) return false;
    }
    return true;
}

// The limits in this text are written by hand; a range changed in parseoptions must be changed
// here too.
const char* optionshelp() {
    return "usage: server [options]\n"
           "Hosts one match. Each option answers a start-up question; questions without an\n"
           "option are asked at the console.\n"
           "  --map NAME|gen     load vxl/NAME.vxl (letters, digits, blanks; at most 31), or\n"
           "                     generate a map\n"
           "  --seed N           with --map gen: the generator's seed, 0..4294967295, so a map can be\n"
           "                     made again (default: the wall clock)\n"
           "  --max-players N    maximum players, 1..32\n"
           "  --name TEXT        server name (letters, digits, blanks; at most 31; no leading blank)\n"
           "  --master y|n       advertise on the master server\n"
           "  --port N           game port 1..65535 (overrides config.ini port; default 32887);\n"
           "                     0: any free port, printed once bound\n"
           "  --stats FILE       write the duration of every tick, one line per second\n"
           "  --log FILE         append every printed line and every game event, with UTC times;\n"
           "                     SIGHUP opens the file again (for log rotation)\n"
           "  --status FILE      replace FILE every 5 s with a JSON snapshot of the server\n"
           "  --help             print this text\n";
}

// Accepts the text only if all of it is a decimal number within lo..hi; otherwise out keeps its
// value.
static bool readnumber(const char* text, long lo, long hi, int& out) {
    // strtol reports an overflow through errno but never clears it, so an older error would look
    // like one.
    errno = 0;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    // No digits at all leaves end at the start; "12x" leaves it at the x. Both are refused.
    if (end == text || *end || errno == ERANGE || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

int parseoptions(int argc, char** argv, ServerOptions& o, char* error, int errorsize) {
    o = ServerOptions{};
    for (int i = 1; i < argc; i++) {
        const char* flag = argv[i];
        // The one flag without a value. Parsing goes on after it, so a wrong flag later still
        // returns 0.
        if (!strcmp(flag, "--help")) {
            o.help = true;
            continue;
        }
        // Checked before a value is taken, so an unknown last flag is reported as unknown and not
        // as lacking a value. It also leaves --port as the only flag that can reach the last
        // branch below; a new flag needs an entry here and a branch of its own.
        bool known = !strcmp(flag, "--map") || !strcmp(flag, "--max-players") || !strcmp(flag, "--name") ||
                     !strcmp(flag, "--master") || !strcmp(flag, "--port") || !strcmp(flag, "--stats") ||
                     !strcmp(flag, "--seed") || !strcmp(flag, "--log") || !strcmp(flag, "--status");
        if (!known) {
            snprintf(error, errorsize, "unknown option '%s' (see --help)", flag);
            return 0;
        }
        if (i + 1 >= argc) {
            snprintf(error, errorsize, "%s needs a value (see --help)", flag);
            return 0;
        }
        // The next argument is the value whatever it looks like: "--map --help" tries "--help" as
        // a map name, which validanswer refuses for its dashes.
        const char* v = argv[++i];
        if (!strcmp(flag, "--map")) {
            if (!validanswer(v)) {
                snprintf(error, errorsize, "--map '%s': a map name is 1 to 31 letters, digits or blanks", v);
                return 0;
            }
            // validanswer allows at most 31 characters, so the name fits the 32 bytes with its
            // zero.
            snprintf(o.map, sizeof o.map, "%s", v);
        } else if (!strcmp(flag, "--max-players")) {
            if (!readnumber(v, 1, 32, o.max_players)) {
                snprintf(error, errorsize, "--max-players '%s': must be a number from 1 to 32", v);
                return 0;
            }
        } else if (!strcmp(flag, "--name")) {
            if (!validanswer(v) || v[0] == ' ') {
                snprintf(error, errorsize,
                         "--name '%s': a server name is 1 to 31 letters, digits or blanks, not starting with a blank", v);
                return 0;
            }
            snprintf(o.name, sizeof o.name, "%s", v);
        } else if (!strcmp(flag, "--master")) {
            // strcmp gives 0 on a match, so this holds when the value is neither "y" nor "n".
            if (strcmp(v, "y") && strcmp(v, "n")) {
                snprintf(error, errorsize, "--master '%s': must be y or n", v);
                return 0;
            }
            o.master = v[0];
        } else if (!strcmp(flag, "--seed")) {
            errno = 0;
            char* end = nullptr;
            // Parsed apart from readnumber, whose int result cannot hold seeds up to 4294967295.
            long long seed = strtoll(v, &end, 10);
            if (end == v || *end || errno == ERANGE || seed < 0 || seed > 0xFFFFFFFFLL) {
                snprintf(error, errorsize, "--seed '%s': must be a number from 0 to 4294967295", v);
                return 0;
            }
            o.seed = seed;
        } else if (!strcmp(flag, "--stats")) {
            // Only the pointer is kept, here and for the log and status paths; argv lasts as long
            // as the program.
            o.stats = v;
        } else if (!strcmp(flag, "--log")) {
            o.log = v;
        } else if (!strcmp(flag, "--status")) {
            o.status = v;
        } else if (!readnumber(v, 0, 65535, o.port)) {
            snprintf(error, errorsize, "--port '%s': must be a number from 0 to 65535", v);
            return 0;
        }
    }
    return 1;
}
