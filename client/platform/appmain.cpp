// The program entry and its fixed order: processor check, game initialisation, window, display,
// sound, input, one pump, the map download, then frames with one pump between them; and the
// close handling that releases everything and ends the main loop.
#include <unistd.h>

#include <SDL2/SDL.h>

#include <cstring>

#include "client/platform/events.h"
#include "client/platform/platform.h"
#include "client/platform/release.h"
#include "client/render/cpufeatures.h"

namespace {

// Closing: everything released, the game shut down, the window destroyed, the loop ended.
void closewindow(Platform& p) {
    releaseplatform(p);
    releasegame(p);
    destroywindow(p);
    p.quit = 1;
    p.exitcode = 0;
}

int readexepath(Platform& p) {
    ssize_t n = readlink("/proc/self/exe", p.exepath, sizeof p.exepath - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof p.exepath - 1)) return 0;  // none, or cut short
    p.exepath[n] = 0;
    return 1;
}

int runplatform(Platform& p, int argc, char** argv) {
    p.cpuflags = cpufeatureflags();
    if (!(p.cpuflags & CPU_FPU) || !(p.cpuflags & CPU_TSC)) {
        showmessage(p, "Brickmire", "Sorry, this program requires FPU&RDTSC support (>=Pentium)");
        return -1;
    }
    std::memset(p.keydown, 0, sizeof p.keydown);
    const char* args[2] = {nullptr, nullptr};
    int nargs = 0;
    if (argc > 1 && argv[1][0]) args[nargs++] = argv[1];
    if (!readexepath(p)) return -1;
    if (!replayload(p.replay)) return 2;
    if (p.entry.init(p, nargs, args) < 0) return -1;
    if (!createwindow(p)) return 0;
    if (!initdisplay(p)) {
        destroywindow(p);
        return 0;
    }
    soundinit(p.sound);
    if (!initinput(p)) {
        soundshutdown(p.sound);
        releasedisplay(p);
        destroywindow(p);
        return 0;
    }
    pumpwindowmessages(p);
    if (!p.quit) p.entry.download(p);
    p.framesrunning = 1;
    while (!p.quit) {
        p.entry.frame(p);
        pumpwindowmessages(p);
    }
    return p.exitcode;
}

}  // namespace

void pumpwindowmessages(Platform& p) {
    if (p.quit) return;
    drainevents(p);
    if (p.closepending) closewindow(p);
}

void requestquit(Platform& p) { p.closepending = 1; }

void releaseplatform(Platform& p) {
    releaseinput(p);
    soundshutdown(p.sound);
    releasedisplay(p);
}

void releasegame(Platform& p) {
    if (p.entry.shutdown) p.entry.shutdown(p);
}

int appmain(const GameEntry& game, int argc, char** argv) {
    Platform p;
    p.entry = game;
    int code = runplatform(p, argc, argv);
    releaseplatform(p);
    destroywindow(p);
    SDL_Quit();
    return code;
}
