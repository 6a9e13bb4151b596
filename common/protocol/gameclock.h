// The game clock: seconds since the last start (the map load), read once per frame or tick.
// Kept in double precision, as is every stored time compared with it: a float's step passes
// a tick's 1/60 s after about three days, and a dedicated server runs for weeks. Values that
// go on the wire stay floats, and so do frame and tick deltas. Each program owns one
// GameClock in its state.
#pragma once
#include <chrono>

struct GameClock {
    std::chrono::steady_clock::time_point base{};
    double time = 0.0;  // the last value read, seconds
};

// Makes now time `elapsed` (0 at a map load; tests place the start days in the past).
void gameclockstart(GameClock& clock, double elapsed = 0);
// Stores and returns the seconds since gameclockstart.
double gameclockread(GameClock& clock);
