// The game-wide pseudo-random generator: the C standard's example generator with range
// 0..32767, which the game's formulas assume. One instance per program, owned by its state.
#pragma once
#include <cstdint>

constexpr int GAMERAND_MAX = 32767;

struct GameRand {
    uint32_t next = 1;
};

inline int gamerand(GameRand& r) {
    r.next = r.next * 1103515245u + 12345u;
    return static_cast<int>((r.next / 65536u) % 32768u);
}

inline void gamesrand(GameRand& r, uint32_t seed) { r.next = seed; }
