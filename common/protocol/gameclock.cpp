// The game clock on the monotonic system clock.
#include "common/protocol/gameclock.h"

void gameclockstart(GameClock& clock) {
    clock.base = std::chrono::steady_clock::now();
    clock.time = 0.0f;
}

float gameclockread(GameClock& clock) {
    std::chrono::duration<double> since = std::chrono::steady_clock::now() - clock.base;
    clock.time = static_cast<float>(since.count());
    return clock.time;
}
