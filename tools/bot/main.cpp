// bot: runs one or more headless players against a server for a given time, then prints
// what each received (counts by message type) and the digest of its map's solidity.
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "common/protocol/digest.h"
#include "common/protocol/ports.h"
#include "tools/bot/bot.h"
#include "tools/bot/play.h"
#include "tools/bot/roles.h"

// The defaults quoted here are plain text, so a change to an initialiser in BotOptions, or to the
// team choice in main, has to be repeated here.
static const char* USAGE =
    "usage: bot [options]\n"
    "Connects headless players to a server, joins them, runs a behaviour, then prints per bot\n"
    "the received message counts by type and the digest of its map's solidity.\n"
    "  --host HOST        server address (default 127.0.0.1)\n"
    "  --port N           server port (default 32887)\n"
    "  --client PATH      file whose version digest to send (default: client beside bot)\n"
    "  --digest HEX       send this digest instead (to test refusals)\n"
    "  --count N          number of bots in this process (default 1)\n"
    "  --team 0|1|alt|auto  team of every bot, alternating, or the smaller team (default: auto\n"
    "                     for play, alt for the others)\n"
    "  --weapon 0|1       weapon (default 0)\n"
    "  --name TEXT        name; with several bots the index is appended (default bot)\n"
    "  --behaviour NAME   idle, walk, build, dig, shoot, grenade, chat, vote or play (default walk)\n"
    "  --skill 0..3       play: 0 a gentle opponent .. 3 a hard one (default 2)\n"
    "  --target N         slot a vote is started against (vote)\n"
    "  --seconds S        how long to play after joining (default 10; 0: until SIGINT or SIGTERM)\n"
    "  --no-map           count map rows without keeping a map (large load runs)\n"
    "  --help             print this text\n";

// Holds the defaults, which parse overwrites in place. The text pointers refer to string literals
// or straight into argv, so nothing here owns or frees them.
struct BotOptions {
    const char* host = "127.0.0.1";
    int port = GAME_PORT;
    const char* client = nullptr;
    // A flag of its own, because 0 is a digest that --digest accepts and so cannot mean "not
    // given".
    bool havedigest = false;
    uint32_t digest = 0;
    int count = 1;
    int team = -3;            // -1 alternate, -2 the smaller team, -3 not given
    int skill = 2;
    int weapon = 0;
    const char* name = "bot";
    int behaviour = BOT_WALK;
    int target = -1;
    double seconds = 10.0;
    bool keepmap = true;
};

// Of the types a signal handler may portably write, this is the usual one; volatile makes the play
// loop read it afresh on every frame. The handler does nothing else, and the disconnects and the
// report run in main.
static volatile sig_atomic_t stopping = 0;
static void onstop(int) { stopping = 1; }

// Takes the text only when all of it is one number within lo..hi: "12x" stops at the x, an empty
// text leaves end at its start, and 70000 for a port parses but exceeds 65535. errno is cleared
// first because strtol sets it on overflow but never resets it. On failure out keeps its old
// value.
static bool number(const char* text, long lo, long hi, long& out, int base = 10) {
    errno = 0;
    char* end = nullptr;
    long v = strtol(text, &end, base);
    if (end == text || *end || errno == ERANGE || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Returns 1 when every option was taken and 0 after printing an error; --help leaves the process
// from here with status 0. A repeated option overrides the earlier one.
static int parse(int argc, char** argv, BotOptions& o) {
    for (int i = 1; i < argc; i++) {
        const char* f = argv[i];
        if (!strcmp(f, "--help")) {
            fputs(USAGE, stdout);
            exit(0);
        }
        // Options without a value must be handled before the check below, or they would swallow
        // the next argument or fail as the last one.
        if (!strcmp(f, "--no-map")) {
            o.keepmap = false;
            continue;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "bot: %s needs a value (see --help)\n", f);
            return 0;
        }
        const char* v = argv[++i];
        long n = 0;
        // In the chain below the comma runs the store even when number fails, so a field may
        // briefly get the 0 of n. That does no harm because a false ok ends the parse and main
        // then stops.
        bool ok = true;
        if (!strcmp(f, "--host")) o.host = v;
        else if (!strcmp(f, "--port")) ok = number(v, 1, 65535, n), o.port = static_cast<int>(n);
        else if (!strcmp(f, "--client")) o.client = v;
        else if (!strcmp(f, "--digest")) ok = number(v, 0, UINT32_MAX, n, 16), o.digest = static_cast<uint32_t>(n), o.havedigest = true;
        else if (!strcmp(f, "--count")) ok = number(v, 1, 64, n), o.count = static_cast<int>(n);
        else if (!strcmp(f, "--team")) {
            // The words are tried first; the numeric form admits just 0 and 1, so the negative
            // codes cannot be typed in.
            if (!strcmp(v, "alt")) o.team = -1;
            else if (!strcmp(v, "auto")) o.team = -2;
            else ok = number(v, 0, 1, n), o.team = static_cast<int>(n);
        }
        else if (!strcmp(f, "--skill")) ok = number(v, 0, 3, n), o.skill = static_cast<int>(n);
        else if (!strcmp(f, "--weapon")) ok = number(v, 0, 1, n), o.weapon = static_cast<int>(n);
        else if (!strcmp(f, "--name")) o.name = v;
        else if (!strcmp(f, "--behaviour")) ok = (o.behaviour = botbehaviourfind(v)) >= 0;
        else if (!strcmp(f, "--target")) ok = number(v, 0, 31, n), o.target = static_cast<int>(n);
        else if (!strcmp(f, "--seconds")) ok = number(v, 0, 86400, n), o.seconds = static_cast<double>(n);
        else {
            fprintf(stderr, "bot: unknown option '%s' (see --help)\n", f);
            return 0;
        }
        if (!ok) {
            fprintf(stderr, "bot: %s '%s' is not valid (see --help)\n", f, v);
            return 0;
        }
    }
    return 1;
}

// The client program beside this one, as the server looks for it beside itself.
static bool ownclientpath(char* out, size_t size) {
    // readlink writes no terminating zero, hence the one added below. The 8 bytes held back leave
    // room for "client" and its zero (7 bytes) even when the slash is the last character read.
    ssize_t n = readlink("/proc/self/exe", out, size - 8);
    if (n <= 0) return false;
    out[n] = 0;
    char* slash = strrchr(out, '/');
    if (!slash) return false;
    strcpy(slash + 1, "client");
    return true;
}

int main(int argc, char** argv) {
    BotOptions o;
    if (!parse(argc, argv, o)) return 2;
    uint32_t digest = o.digest;
    // A digest given by hand wins over --client, and then no file is read at all.
    if (!o.havedigest) {
        char path[4096];
        const char* file = o.client;
        if (!file && ownclientpath(path, sizeof path)) file = path;
        if (!file || !versiondigestfile(file, digest)) {
            fprintf(stderr, "bot: cannot read the client program for the version digest\n");
            return 1;
        }
    }
    // Settled only after the whole command line is read, so --team and --behaviour may come in
    // either order.
    if (o.team == -3) o.team = o.behaviour == BOT_PLAY ? -2 : -1;
    if (enet_initialize() != 0) return 1;
    signal(SIGINT, onstop);
    signal(SIGTERM, onstop);
    std::vector<std::unique_ptr<Bot>> bots;
    int failed = 0;
    for (int i = 0; i < o.count; i++) {
        auto b = botcreate(o.keepmap);
        if (!b) {
            fprintf(stderr, "bot: out of memory\n");
            return 1;
        }
        b->behaviour = static_cast<BotBehaviour>(o.behaviour);
        b->target = o.target;
        b->skill = o.skill;
        // Each bot gets its own seed. With at most 64 bots, the factor 977 keeps processes apart:
        // pid 100 uses 97700 to 97763, pid 101 starts at 98677.
        gamesrand(b->rand, static_cast<uint32_t>(getpid()) * 977u + static_cast<uint32_t>(i));
        char name[NAMELEN];
        if (o.count > 1) snprintf(name, sizeof name, "%s%d", o.name, i);
        else snprintf(name, sizeof name, "%s", o.name);
        if (!botconnect(*b, o.host, o.port, digest)) {
            printf("bot %d: connection failed\n", i);
            failed++;
            continue;
        }
        int r = botdownload(*b);
        if (r != 1) {
            printf("bot %d: %s\n", i, r == 0 ? "download timed out" : "disconnected during the download");
            failed++;
            botdisconnect(*b, 0);
            continue;
        }
        // Alternation goes by the loop index, so a bot that failed still uses up its turn. The
        // smaller team is worked out after the download, which brings the list of players.
        int team = o.team >= 0 ? o.team : o.team == -1 ? (i & 1) : roleteamtojoin(*b);
        botjoin(*b, team, o.weapon, name);
        // The next bot's download then lists this one, so it can count the teams.
        botwait(*b, 500, [](const Bot& x) { return x.spawned; });
        // Bots that failed never get here and are freed at their continue. The report below
        // numbers bots by position in this vector, so if bot 0 fails, bot 1 is reported as bot 0.
        bots.push_back(std::move(b));
    }
    // The clock starts after all joins, so --seconds measures play and not connecting.
    auto start = std::chrono::steady_clock::now();
    auto last = start;
    while (!stopping && (o.seconds == 0.0 ||
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < o.seconds)) {
        // Taken before the bots run: dt then covers the whole previous frame, its sleep included,
        // and the wake-up time counts from the frame's start. A frame that took 5 ms sleeps about
        // 11.7 ms; one longer than 16.667 ms does not sleep.
        auto now = std::chrono::steady_clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        for (auto& b : bots) {
            botservice(*b);
            botstep(*b, dt);
        }
        // 60 frames a second however long the bots took.
        std::this_thread::sleep_until(now + std::chrono::microseconds(16667));
    }
    for (size_t i = 0; i < bots.size(); i++) {
        Bot& b = *bots[i];
        // A last service call before the counts are printed, for messages that came in during the
        // final sleep.
        botservice(b);
        printf("bot %zu slot %d:", i, b.self);
        for (int t = 0; t < 16; t++) printf(" %d=%llu", t, static_cast<unsigned long long>(b.counts[t]));
        printf(" map %08x\n", botmapdigest(b));
        if (b.play)
            printf("bot %zu play: team %d kills %d shots %d hits %d grenades %d digs %d (pickaxe %d) builds %d corrections %d longest stall %.1f s\n",
                   i, b.self >= 0 ? b.players[b.self].team : -1, b.play->kills, b.play->shots, b.play->hits, b.play->grenades,
                   b.play->digs, b.play->picks, b.play->builds, b.play->corrections, b.play->longest_stall);
        botdisconnect(b);
    }
    enet_deinitialize();
    // One failed bot is enough for status 1, even when the others played to the end; bad options
    // give 2.
    return failed ? 1 : 0;
}
