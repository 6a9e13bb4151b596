// The table of a game's entry points that appmain calls, in this order: init once before the
// window exists, download once after input is ready, frame until the window closes, shutdown
// from the close handling and from fatalerror. The program that owns main hands its table to
// appmain, so the platform layer never names the game it runs.
#pragma once

struct Platform;

struct GameEntry {
    // argc is 0 or 1: the program's first argument as given; argv[argc] is null. The game fills
    // p.xres, p.yres, p.fullscreen from its settings and keeps its own state in p.game.
    // Returns 0 on success, negative for a silent failure (appmain then returns -1).
    int (*init)(Platform& p, int argc, const char* const* argv) = nullptr;
    void (*download)(Platform& p) = nullptr;
    void (*frame)(Platform& p) = nullptr;
    // Releases what the game holds; also called by fatalerror, possibly during init.
    void (*shutdown)(Platform& p) = nullptr;
};
