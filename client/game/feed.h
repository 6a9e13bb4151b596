// The text feed: six coloured lines, newest first, each living 10 s.
#pragma once
#include <cstdint>

struct ClientGame;

constexpr float FEED_LIFE = 10.0f;
constexpr float KILL_YOUNG = 4.0f;   // s a kill line stays above the lines that come after it
constexpr int KILL_KEPT = 3;         // at most this many young kill lines stay on top

// Pushes a line (the oldest of six is lost); texts longer than 95 characters are cut. It goes on
// top, except below the young kill lines there, so that a burst of chat cannot push a kill
// out of sight at once.
void feedadd(ClientGame& g, const char* text, int color);
// Pushes a kill line on top.
void feedkill(ClientGame& g, const char* text, int color);
// The 0x00RRGGBB value of a feed colour 0..5 (out-of-range values give red).
uint32_t feedcolor(int color);
// Empties lines whose expiry has passed.
void feedexpire(ClientGame& g);
