// Speed of the platform layer: presentframe of an 800 x 600 frame with SDL's dummy and offscreen
// drivers and in an X server (Xvfb, started through xvfb-run), and one keyboard plus mouse poll,
// idle and with a frame's worth of events. Prints one line per figure (median and worst).
#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/platform/platform.h"
#include "client/platform/pushevents.h"
#include "client/platform/release.h"
#include "bench/timing.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int RUNS = 300;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Figure { double median, worst; };

// Returns 0 as the worst of an empty set, because max_element would give end(), which must not be
// dereferenced.
Figure summarise(const std::vector<double>& v) {
    return {median(v), v.empty() ? 0 : *std::max_element(v.begin(), v.end())};
}

void measure(const char* driver, const char* renderer = nullptr) {
    // SDL reads these hints when it creates the window and renderer, so they are set before
    // createwindow. With no renderer argument the hint is reset, or the choice of an earlier call
    // would carry over.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (renderer) SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer);
    else SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    Platform p;
    if (!createwindow(p) || !initdisplay(p) || !initinput(p)) {
        std::printf("platform %s: no window (%s)\n", driver, SDL_GetError());
        releaseplatform(p);
        destroywindow(p);
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(p.renderer, &info);
    pumpwindowmessages(p);
    std::vector<double> present, idle, busy;
    for (int i = 0; i < RUNS; i++) {
        uint32_t* pixels;
        int pitch;
        // The pitch counts bytes and may exceed the visible row, so it is divided by 4 to step in
        // 32-bit pixels. The value depends on frame and row, so successive frames differ: i = 2, y
        // = 5 gives 0x020207. The fill stays outside the timed part.
        if (lockframe(p, &pixels, &pitch)) {
            for (int y = 0; y < p.yres; y++)
                std::fill_n(pixels + y * (pitch / 4), p.xres, static_cast<uint32_t>(i * 0x010101 + y));
            unlockframe(p);
        }
        auto t0 = Clock::now();
        presentframe(p);
        present.push_back(microseconds(Clock::now() - t0));

        t0 = Clock::now();
        pollkeyboard(p);
        pollmouse(p);
        idle.push_back(microseconds(Clock::now() - t0));

        // Events are queued before the clock starts, so only the polls are timed. The flag runs
        // true, false, true, false, so each round ends with the key in the same state.
        for (int k = 0; k < 4; k++) pushkeyevent(p.window, SDL_SCANCODE_W, k % 2 == 0);
        for (int m = 0; m < 16; m++) pushmotionevent(p.window, 3, -2);
        t0 = Clock::now();
        pollkeyboard(p);
        pollmouse(p);
        busy.push_back(microseconds(Clock::now() - t0));
    }
    Figure f = summarise(present), a = summarise(idle), b = summarise(busy);
    std::printf("presentframe 800x600 %-9s (%s renderer): median %.3f ms, worst %.3f ms\n", driver, info.name,
                f.median / 1000, f.worst / 1000);
    std::printf("keyboard+mouse poll %-9s idle: median %.2f us, worst %.2f us\n", driver, a.median, a.worst);
    std::printf("keyboard+mouse poll %-9s 4 keys + 16 motions: median %.2f us, worst %.2f us\n", driver, b.median,
                b.worst);
    releaseplatform(p);
    destroywindow(p);
    // Shuts SDL down so that the next measure() initialises video afresh under its own driver
    // hint.
    SDL_Quit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--x11") == 0) {
        measure("x11");
        measure("x11", "software");
        return 0;
    }
    measure("dummy");
    measure("offscreen");
    measure("offscreen", "software");
    // The X server's own copy dominates there; run again inside a fresh Xvfb.
    std::fflush(stdout);
    // Resolved to a real path here, since /proc/self/exe opened by the command's own processes
    // would name their program instead.
    std::string self = "/proc/self/exe";
    char path[4096];
    // readlink adds no terminator, so one byte is held back for the zero written below.
    ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = 0;
    std::string command = std::string("xvfb-run -a -s '-screen 0 1024x768x24' '") + path + "' --x11";
    if (std::system(command.c_str()) != 0) std::printf("presentframe x11: Xvfb could not be started\n");
    return 0;
}
