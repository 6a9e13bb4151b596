// The game clock: float seconds since the last start (the map load), read once per frame or
// tick. Each program owns one GameClock in its state.
#pragma once
#include <chrono>

struct GameClock {
    std::chrono::steady_clock::time_point base{};
    float time = 0.0f;  // the last value read, seconds
};

// Makes now time 0.
void gameclockstart(GameClock& clock);
// Stores and returns the seconds since gameclockstart.
float gameclockread(GameClock& clock);
