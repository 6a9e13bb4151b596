// Internal to the platform layer: releasing its parts, each only if it exists.
#pragma once

struct Platform;

void releaseinput(Platform& p);
void releasedisplay(Platform& p);
void destroywindow(Platform& p);   // also shuts SDL's video down
// The game's shutdown; nothing for a Platform set up without a game (the platform's own tests).
void releasegame(Platform& p);
