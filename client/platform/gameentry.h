// The client game's entry points, called by appmain in this order: gameinit once before the
// window exists, mapdownload once after input is ready, gameframe until the window closes,
// gameshutdown from the close handling and from fatalerror.
#pragma once

struct Platform;

// argc is 0 or 1: the program's first argument as given; argv[argc] is null. The game fills
// p.xres, p.yres, p.fullscreen from config.ini and keeps its own state in p.game.
// Returns 0 on success, negative for a silent failure (appmain then returns -1).
int gameinit(Platform& p, int argc, const char* const* argv);
void mapdownload(Platform& p);
void gameframe(Platform& p);
// Releases what the game holds; also called by fatalerror, possibly during gameinit.
void gameshutdown(Platform& p);
