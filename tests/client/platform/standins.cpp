// A stand-in client game for the platform tests: it sizes the window from its argument,
// moves into a folder of its own, draws a known pattern every frame, prints what it reads from the keyboard and mouse, plays a
// sound when one is there, and can end through fatalerror at chosen points.
// Argument: "WIDTHxHEIGHT[:MODE]", MODE one of frames (default), fullscreen, fatalinit,
// fatalframe, fatalnotext. It closes its window when a file "quit" appears beside its folder.
#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "client/platform/platform.h"
#include "tests/client/platform/standins.h"

namespace {

struct StandinGame {
    std::string mode = "frames";
    int frame = 0;
    uint8_t keys[256] = {};
    int buttons = 0;
    int drawing = 1;  // the last lockframe gave a frame
};

StandinGame& standin(Platform& p) { return *static_cast<StandinGame*>(p.game); }

int standininit(Platform& p, int argc, const char* const* argv) {
    StandinGame* g = new StandinGame;
    p.game = g;
    if (argc > 0) {
        int w = 0, h = 0;
        char mode[32] = {};
        if (std::sscanf(argv[0], "%dx%d:%31s", &w, &h, mode) >= 2) {
            p.xres = w;
            p.yres = h;
        }
        if (mode[0]) g->mode = mode;
    }
    p.fullscreen = g->mode == "fullscreen";
    // Like the real game it leaves the start folder: into "game" below it.
    mkdir("game", 0755);
    if (chdir("game") != 0) return -1;
    std::printf("gameinit %d %s\n", argc, argc ? argv[0] : "-");
    std::fflush(stdout);
    if (g->mode == "fatalinit") fatalerror(p, "stand-in failed to start");
    return 0;
}

void standindownload(Platform& p) {
    std::printf("mapdownload\n");
    std::fflush(stdout);
    soundvolume(p.sound, 10);
    // A slow server: half a second of window pumps before anything is drawn.
    if (standin(p).mode == "slowdownload")
        for (int i = 0; i < 50; i++) {
            pumpwindowmessages(p);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
}

void standinframe(Platform& p) {
    StandinGame& g = standin(p);
    g.frame++;
    pollkeyboard(p);
    pollmouse(p);
    for (int k = 0; k < 256; k++)
        if (p.keydown[k] != g.keys[k]) std::printf("key %02x %d\n", k, p.keydown[k]);
    std::memcpy(g.keys, p.keydown, sizeof g.keys);
    while (uint32_t e = popkeyevent(p)) std::printf("typed %06x\n", e);
    if (p.mousedx || p.mousedy || p.mousewheel || p.mousebuttons != g.buttons)
        std::printf("mouse %d %d %d %d\n", p.mousedx, p.mousedy, p.mousewheel, p.mousebuttons);
    g.buttons = p.mousebuttons;
    if (g.frame == 1) {
        int w = 0, h = 0;
        SDL_GetWindowSize(p.window, &w, &h);
        std::printf("window %s %dx%d surface %d\n", SDL_GetWindowTitle(p.window), w, h, p.surfacewidth);
        // Its X window, for tests that move it with the window system's own tools.
        if (unsigned long id = standinxwindow(p.window)) std::printf("xwindow %lu\n", id);
    }
    if (g.mode == "fatalframe" && g.frame == 3) fatalerror(p, "stand-in failed in a frame");
    if (g.mode == "fatalnotext" && g.frame == 3) fatalerror(p, nullptr);
    // A test asks the stand-in to close by a file beside its folder.
    if (access("../quit", F_OK) == 0) requestquit(p);
    uint32_t* pixels;
    int pitch;
    int drawn = lockframe(p, &pixels, &pitch);
    if (drawn != g.drawing) std::printf(drawn ? "frames again\n" : "no frames\n");
    g.drawing = drawn;
    if (drawn) {
        for (int y = 0; y < p.yres; y++) {
            uint32_t* row = pixels + static_cast<size_t>(y) * (pitch / 4);
            for (int x = 0; x < p.xres; x++) row[x] = standinpixel(x, y);
            for (int x = p.xres; x < pitch / 4; x++) row[x] = 0xFF00FF;  // the spare column is never shown
        }
        unlockframe(p);
        presentframe(p);
    }
    if (g.frame % 20 == 1) {
        const float eye[3] = {256, 256, 30}, forward[3] = {1, 0, 0}, down[3] = {0, 0, 1};
        const float at[3] = {266, 256, 30};
        soundlistener(p.sound, eye, forward, down);
        soundplayat(p.sound, "tone.wav", -300, at);
    }
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void standinshutdown(Platform& p) {
    std::printf("gameshutdown\n");
    std::fflush(stdout);
    delete static_cast<StandinGame*>(p.game);
    p.game = nullptr;
}

}  // namespace

const GameEntry STANDINGAME = {standininit, standindownload, standinframe, standinshutdown};

uint32_t standinpixel(int x, int y) {
    return static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | 0x5A);
}
