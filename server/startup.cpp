// The server's start-up dialogue and set-up, in the order the operator sees it.
#include "server/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>

#include "common/protocol/bigalloc.h"
#include "common/protocol/config.h"
#include "common/protocol/digest.h"
#include "common/world/pieces.h"
#include "server/commands.h"
#include "server/print.h"
#include "server/handlers.h"
#include "common/world/mapgen.h"
#include "server/rules.h"

// The dialogue cannot go on without answers: end of input before the questions are answered
// is a failed start-up (instead of asking for ever).
static int noanswer(ServerState& s) {
    fprintf(stderr, "server: input ended before the start-up questions were answered\n");
    (void)s;
    // Callers hand this value on, so serverstartup returns -1 as well.
    return -1;
}

static int generatemap(ServerState& s, long long seed) {
    serverprint(s, "Generating Map...\n");
    auto bytes = bigalloc<uint8_t>(GENMAP_MAX_BYTES);
    // Any negative seed takes the clock. Others are cut to 32 bits, so seeds that differ by 2^32
    // count as the same.
    uint32_t used = seed < 0 ? static_cast<uint32_t>(time(nullptr)) : static_cast<uint32_t>(seed);
    // A failed allocation gives length 0 and so shares the error path with a genmap that produced
    // nothing.
    size_t len = bytes ? genmap(used, s.rand, bytes.get()) : 0;
    if (!len) {
        fprintf(stderr, "server: no memory to generate a map\n");
        return 0;
    }
    VoxelMap& m = s.world->map;
    mapclear(m);
    MapError err;
    if (!mapappend(m, bytes.get(), len) || !mapvalidate(m, &err)) {
        fprintf(stderr, "server: the generated map does not fit the column pool\n");
        return 0;
    }
    return 1;
}

int serverloadmap(ServerState& s, const char* answer, long long seed) {
    if (!strcmp(answer, "gen")) {
        if (!generatemap(s, seed)) return 0;
    } else {
        char path[64];
        // A name typed at the prompt has at most 31 characters, which makes a path of at most 39
        // and fits the buffer.
        snprintf(path, sizeof path, "vxl/%s.vxl", answer);
        MapError err;
        int r = mapreadvxl(s.world->map, path, &err);
        // This case prints nothing here; with --map, choosemap prints its own message.
        if (r < 0) return 0;
        if (r == 0) {
            serverprint(s, "Map %s refused: %s\n", path, err.reason ? err.reason : "malformed");
            return 0;
        }
    }
    // Set only after the map was accepted, so a refused answer leaves the earlier name in place.
    snprintf(s.map_name, sizeof s.map_name, "%s", answer);
    mapfinish(*s.world);
    gameclockstart(s.clock);
    mapclean(*s.world);
    return 1;
}

// Returns 1 with a map loaded, 2 when the map named by flag fails, and -1 when input ends. Only a
// typed answer gets another try.
static int choosemap(ServerState& s, const ServerOptions& o) {
    if (o.map[0]) {
        if (serverloadmap(s, o.map, o.seed)) return 1;
        fprintf(stderr, "server: --map '%s': no such map (vxl/%s.vxl) or the file is refused\n", o.map, o.map);
        return 2;
    }
    for (;;) {
        serverprint(s, "Type 'gen' to generate a map or mapname to load a map (exclude .vxl extension)\n");
        char answer[32];
        int r = consolereadname(s.input, answer, 31);
        if (r < 0) return noanswer(s);
        if (r > 0 && serverloadmap(s, answer, o.seed)) return 1;
    }
}

// Both team scores are left to placeobjects, which serverstartup calls right after this.
static void resetround(ServerState& s) {
    s.player_count = 0;
    s.master.count_changed = 0;
    s.master.next_update = 0;
    s.second_flag = 0;
    s.current_second = time(nullptr);
    s.vote_end = 0;
    s.vote_target = -1;
    s.vote_count = 0;
    s.banned_host = 0;
}

// Runs before toprogramfolder, so "." is the folder the server was started in, not necessarily the
// program's own.
static void readconfig(ServerState& s, const ServerOptions& o) {
    s.objects.cap_limit = confcaplimit(".");
    // The flag wins from 0 upwards, because 0 is a real choice: it asks the system for a free
    // port.
    s.port = o.port >= 0 ? o.port : confport(".");
    char host[CONFIG_VALUE];
    confmaster(".", host);
    snprintf(s.master_name, sizeof s.master_name, "%s", host);
    s.master_port = confmasterport(".");
    char password[CONFIG_VALUE];
    // Without a configured password the buffer is not read, and the empty string keeps admin
    // commands off.
    s.admin.password = confadminpassword(".", password) ? password : "";
}

// The folder of the program itself, from /proc/self/exe.
static bool toprogramfolder() {
    char path[4096];
    // readlink adds no terminating zero, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    // "/opt/game/server" is cut to "/opt/game". For "/server" the only slash is the first
    // character, and it is kept so that the path becomes "/" and not empty.
    char* slash = strrchr(path, '/');
    if (!slash) return false;
    *(slash == path ? slash + 1 : slash) = 0;
    // This changes the working folder of the whole process, so relative names opened later, such
    // as "client", are looked up here.
    return chdir(path) == 0;
}

static int readdigest(ServerState& s) {
    FILE* f = fopen("client", "rb");
    // This open only tests that the file is there, so that a missing client gets a different
    // message from one whose digest fails.
    if (!f) {
        serverprint(s, "The client must be in same directory as server\n");
        consolepause(s.input);
        return -1;
    }
    fclose(f);
    if (!versiondigestfile("client", s.version_digest)) {
        serverprint(s, "Could not open client for version checks\n");
        consolepause(s.input);
        return -1;
    }
    return 0;
}

static int askmaxplayers(ServerState& s, const ServerOptions& o) {
    int n = o.max_players;
    // A flag value from 1 to 32 skips the question; any other value leads to it.
    while (n < 1 || n > MAXPLAYERS) {
        serverprint(s, "Enter Max Players (between 1 and 32):\n");
        int r = consolereadint(s.input, n);
        if (r < 0) return noanswer(s);
        // Zero is out of range, so an answer without a number makes the loop ask again.
        if (r == 0) n = 0;
    }
    s.max_players = n;
    s.server_info[0] = static_cast<char>(n);
    return 0;
}

static int askname(ServerState& s, const ServerOptions& o) {
    char* name = s.server_info + 1;
    if (o.name[0]) {
        // At most 31 characters and the terminating zero are written, which fills bytes 1 to 32 of
        // server_info exactly.
        snprintf(name, 32, "%s", o.name);
        return 0;
    }
    do {
        serverprint(s, "Enter Server Name (A-Z, 0-9, max 31):\n");
        int r = consolereadname(s.input, name, 31);
        if (r < 0) return noanswer(s);
        // An empty answer is turned into a leading space, the one condition that repeats the
        // question; a typed name starting with a space is refused the same way.
        if (r == 0) name[0] = ' ';
    } while (name[0] == ' ');
    s.server_info[32] = 0;
    return 0;
}

static void printportreminder(ServerState& s) {
    serverprint(s, "REMEMBER TO OPEN/FORWARD UDP PORT %d ON YOUR ROUTER\n", s.port);
}

bool servercreatehost(ServerState& s) {
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(s.port);
    // One channel, and the two zeros set no bandwidth limit in either direction.
    s.host = enet_host_create(&address, static_cast<size_t>(s.max_players), 1, 0, 0);
    if (!s.host) return false;
    // Port 0 asks the system for any free port: from here on the server knows which one.
    s.port = s.host->address.port;
    // ENet peers must use the same compressor, so a client without the range coder could not talk
    // to this host.
    enet_host_compress_with_range_coder(s.host);
    // No peer may make the server hold more than a client message's worth of half-sent
    // fragments: ENet's own limits are 32 MB each.
    s.host->maximumPacketSize = CLIENT_MSG_MAX;
    s.host->maximumWaitingData = CLIENT_WAITING_MAX;
    return true;
}

static int askmaster(ServerState& s, const ServerOptions& o) {
    char answer = o.master;
    while (answer != 'y' && answer != 'Y' && answer != 'n' && answer != 'N') {
        serverprint(s, "Advertise on master server? (y/n):\n");
        int r = consolereadword(s.input, s.console_line, CONSOLE_LINE);
        if (r < 0) return noanswer(s);
        // Only the first character counts, so "yes" is as good as "y".
        answer = s.console_line[0];
    }
    s.console_line[0] = 0;
    if (answer == 'n' || answer == 'N') return 0;
    serverprint(s, "yes\nConnecting to Master Game Server\n");
    // A failed connection is only reported and the start-up goes on, while a failed send after
    // connecting ends it.
    if (masterconnect(s.master, s.master_name, static_cast<uint16_t>(s.master_port)) != 0) {
        serverprint(s, "Error connecting to master server...\n");
    } else {
        serverprint(s, "Sending server info\n");
        if (!mastersendinfo(s.master, s.max_players, s.server_info + 1, uint16_t(s.port))) {
            serverprint(s, "Error sending server info!\n");
            consolepause(s.input);
            return -1;
        }
        serverprint(s, "Sent!\n");
    }
    serverprint(s, "Done!\nIf you're disconnected from the master server, check port settings, disable extra network "
                   "devices, and check for game updates\n");
    return 0;
}

int serverstartup(ServerState& s, const ServerOptions& o) {
    s.grenade_count = 0;
    for (Player& p : s.players) p.ingame = 0;
    int r = choosemap(s, o);
    if (r != 1) return r;
    resetround(s);
    // Needs the loaded map, since pickspawn looks up the top of each column it tries.
    placeobjects(s);
    readconfig(s, o);
    if (enet_initialize() != 0) return -1;
    // Must come after the map and config.ini, which are read relative to the starting folder, and
    // before the client file is opened.
    if (!toprogramfolder()) return -1;
    if (readdigest(s) < 0) return -1;
    bansstartup(s);
    // With port 0 the port is known only once bound, so the reminder waits until then.
    const bool anyport = s.port == 0;
    if (!anyport) printportreminder(s);
    if (askmaxplayers(s, o) < 0 || askname(s, o) < 0) return -1;
    const int wanted = s.port;
    if (!servercreatehost(s)) {
        // Saved at once, because the printing below may change errno.
        int why = errno;
        serverprint(s, "Error creating server\n");
        serverprint(s, "Cannot bind UDP port %d: %s\n", wanted, strerror(why));
        consolepause(s.input);
        return -1;
    }
    if (anyport) printportreminder(s);
    serverprint(s, "Started Server\n");
    if (askmaster(s, o) < 0) return -1;
    serverprint(s, "Server Setup Finished!\n\"kick #\" to kick player #\n\"quit\" to quit\n");
    // The master question used the same line buffer, so it is emptied before console commands are
    // collected in it.
    s.console_len = 0;
    s.console_line[0] = 0;
    // Taken last, so the time spent on the questions does not count as uptime in the status file.
    s.started = static_cast<int64_t>(time(nullptr));
    return 0;
}
