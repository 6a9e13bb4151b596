// The game's sound calls, on the platform's sound output: flat or at a map point, volume
// offsets in hundredths of a decibel (0 full). Without a device they do nothing.
#pragma once
#include "client/game/clientgame.h"
#include "client/platform/sound.h"

inline void gamesound(ClientGame& g, const char* file, int volume) {
    if (g.sound) soundplay(*g.sound, file, volume);
}
inline void gamesoundat(ClientGame& g, const char* file, int volume, const float pos[3]) {
    if (g.sound) soundplayat(*g.sound, file, volume, pos);
}
