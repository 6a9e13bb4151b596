// The stand-in game of the platform tests: its entry table, run by the stand-in client, and its
// drawing pattern, shared by the tests that check what reached the screen.
#pragma once
#include <cstdint>

#include "client/platform/gameentry.h"

extern const GameEntry STANDINGAME;
// The 0x00RRGGBB pixel the stand-in game draws at (x, y).
uint32_t standinpixel(int x, int y);

struct SDL_Window;
// The X window of an SDL window; 0 when it is not on X. (Apart: the X headers' KeyCode clashes
// with the platform's.)
unsigned long standinxwindow(SDL_Window* window);
