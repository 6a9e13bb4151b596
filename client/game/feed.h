// The text feed: six coloured lines, newest first, each living 10 s.
#pragma once
#include <cstdint>

struct ClientGame;

constexpr float FEED_LIFE = 10.0f;

// Pushes a line on top (the oldest of six is lost); texts longer than 95 characters are cut.
void feedadd(ClientGame& g, const char* text, int color);
// The 0x00RRGGBB value of a feed colour 0..4 (out-of-range values give red).
uint32_t feedcolor(int color);
// Empties lines whose expiry has passed.
void feedexpire(ClientGame& g);
