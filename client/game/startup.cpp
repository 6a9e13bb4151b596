// gameinit: the working folder and version digest, the settings, the renderer and models,
// the server argument and the connection, the world, the images and the palette.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <enet/enet.h>

#include "client/game/clientargs.h"
#include "client/game/clientgame.h"
#include "client/game/download.h"
#include "client/game/entry.h"
#include "client/game/palette.h"
#include "client/game/startup.h"
#include "client/platform/platform.h"
#include "common/protocol/config.h"
#include "common/protocol/digest.h"
#include "common/world/pieces.h"

namespace {

// Working folder = the program's folder; digest of the program's own file.
void programfolder(Platform& p, ClientGame& g) {
    // A path without a slash leaves the working folder as it is.
    std::string path = p.exepath;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && chdir(path.substr(0, slash).c_str()) != 0) {
        fatalerror(p, "Could not open current executable");
    }
    if (!versiondigestfile(p.exepath, g.digest)) fatalerror(p, "Could not open current executable");
}

// Every reader here looks in ".", so this must run after programfolder has changed the working
// folder. Complaints about single entries are gathered and printed to stderr; they do not stop the
// start.
void settings(Platform& p, ClientGame& g) {
    g.xres = p.xres = confxres(".");
    g.yres = p.yres = confyres(".");
    g.volume = confvol(".");
    g.inverty = confinverty(".");
    p.fullscreen = conffullscreen(".");
    g.threads = confthreads(".");
    std::string messages;
    readclientsettings(".", g.settings, messages);
    if (!messages.empty()) fputs(messages.c_str(), stderr);
    p.screenshotkey = g.settings.bindings.key[ACT_SCREENSHOT];
}

// Never returns, and serveraddress relies on that: after a bad port or argument it would otherwise
// carry on with an unusable address.
[[noreturn]] void badargument(Platform& p, const std::string& error) {
    std::string text = error + "\n" + clientusage();
    fatalerror(p, text.c_str());
}

// The server address from the argument; ends the program when it is unusable.
ENetAddress serveraddress(Platform& p, int argc, const char* const* argv) {
    // argv[0] is the server argument here, not the program name; without arguments the parser gets
    // null.
    ClientArg arg = clientargparse(argc > 0 ? argv[0] : nullptr);
    if (arg.kind == ARG_HELP) {
        printf("%s\n", clientusage());
        fflush(stdout);
        gameshutdown(p);
        exit(0);
    }
    ENetAddress address{};
    address.port = arg.port;
    if (arg.kind == ARG_BADPORT) badargument(p, clientbadport(argv[0]));
    // An address that is already numeric is copied, while a host name goes through ENet's lookup,
    // so ENet has to be initialised before this function runs.
    if (arg.kind == ARG_ADDRESS) address.host = arg.address;
    else if (arg.kind != ARG_HOST) badargument(p, clientargerror());
    else if (enet_address_set_host(&address, arg.host) != 0) badargument(p, clientunknownhost(arg.host));
    return address;
}

}  // namespace

// Builds the client state step by step and returns 0. Failures that have a message for the user go
// through fatalerror, the others return -1. The order matters: the settings need the working
// folder, and the address lookup and connection need ENet.
int gameinit(Platform& p, int argc, const char* const* argv) {
    ClientGame* game = new (std::nothrow) ClientGame;
    if (!game) return -1;
    // Stored before any later step can fail, so the half-built state can be reached through the
    // platform on each of those exits.
    p.game = game;
    ClientGame& g = *game;
    g.platform = &p;
    g.sound = &p.sound;
    // Starts the clock for the start-up time, so loading the models and connecting count towards
    // it.
    statsinit(g.stats);
    programfolder(p, g);
    settings(p, g);
    if (rendererstart(g, p.cpuflags) < 0) return -1;
    const char* error = nullptr;
    if (!loadmodels(g, &error)) fatalerror(p, error);
    rendererdefaults(g);
    for (Player& pl : g.players) pl.ingame = 0;
    if (enet_initialize() != 0) return -1;
    // Set only once ENet has really started, so a failed start leaves the flag alone.
    g.enetstarted = 1;
    ENetAddress address = serveraddress(p, argc, argv);
    if (netconnect(g, address) != 0) fatalerror(p, "Server Connection Failed: It's either full or misconfigured");
    g.world = worldcreate(&g.rand);
    g.pieces = piecefindercreate();
    if (!g.world || !g.pieces) return -1;
    // The world gets a plain pointer while g.pieces keeps the ownership, so the finder must live
    // as long as the world uses it.
    g.world->pieces = g.pieces.get();
    loadimages(g);
    buildpalette(g);
    return 0;
}
