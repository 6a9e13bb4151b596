// The server program: flags, start-up, main loop until "quit" or SIGINT / SIGTERM, shutdown;
// SIGHUP reopens the log.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "server/consoleinput.h"
#include "server/loop.h"
#include "server/options.h"
#include "server/startup.h"

// Set by SIGINT and SIGTERM: the loop ends as after "quit". A signal handler can only reach
// a flag of static storage.
static volatile int stopsignal = 0;

static void onsignal(int) { stopsignal = 1; }

// Counted by SIGHUP: the log is opened again at the next turn of the loop.
static volatile sig_atomic_t hangups = 0;

static void onhangup(int) { hangups = hangups + 1; }

static void installsignals() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onsignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_handler = onhangup;
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int main(int argc, char** argv) {
    ServerOptions options;
    char error[256];
    if (!parseoptions(argc, argv, options, error, sizeof error)) {
        fprintf(stderr, "server: %s\n", error);
        return 2;
    }
    if (options.help) {
        fputs(optionshelp(), stdout);
        return 0;
    }
    installsignals();
    auto s = servercreate();
    if (!s) return -1;
    consoleinputinit(s->input, 0, &stopsignal);
    // Opened before the start-up moves into the server's own folder, so a relative path
    // means what the operator typed.
    if (options.stats && !tickstatsopen(s->stats, options.stats)) {
        fprintf(stderr, "server: cannot write the stats file '%s'\n", options.stats);
        return 2;
    }
    if (options.log && !logopen(s->log, options.log, &hangups)) {
        fprintf(stderr, "server: cannot write the log file '%s'\n", options.log);
        return 2;
    }
    if (options.status) {
        std::error_code ec;
        s->status.path = std::filesystem::absolute(options.status, ec).string();
        if (ec) s->status.path = options.status;
    }
    int r = serverstartup(*s, options);
    if (r == 0) serverloop(*s, &stopsignal);
    consolerawmode(s->input, false);
    servershutdown(*s);
    enet_deinitialize();
    // A stop signal during the start-up questions ends the program as "quit" does.
    return stopsignal ? 0 : r;
}
