// The game clock on the monotonic system clock.
#include "common/protocol/gameclock.h"

// Starting stores a base point moved back by elapsed, so reading is one subtraction: start at 5,
// read 2 seconds later, and time becomes 7.
void gameclockstart(GameClock& clock, double elapsed) {
    clock.base = std::chrono::steady_clock::now() -
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(elapsed));
    clock.time = elapsed;
}

double gameclockread(GameClock& clock) {
    std::chrono::duration<double> since = std::chrono::steady_clock::now() - clock.base;
    clock.time = since.count();
    return clock.time;
}
