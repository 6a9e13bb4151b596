// Internal to the platform layer: playing the loaded BRICKMIRE_INPUT replay into the SDL queue.
#pragma once

struct Platform;

// Replays every event whose time has come; called before the SDL event queue is drained.
void replaystep(Platform& p);
