// The stand-in game's drawing pattern, shared by the tests that check what reached the screen.
#pragma once
#include <cstdint>

// The 0x00RRGGBB pixel the stand-in game draws at (x, y).
uint32_t standinpixel(int x, int y);
