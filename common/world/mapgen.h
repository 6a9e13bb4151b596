// The map generator: rolling hills cut by a winding river, coloured by slope, grass, water
// and a fixed light. Deterministic for a seed; it writes the 262,144 columns in the VXL
// byte format, so the result loads exactly like a map file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/protocol/gamerand.h"

// Byte size of a generated map is at most this: every column is one span whose top run
// covers at most the 64 levels.
constexpr size_t GENMAP_MAX_BYTES = size_t(512) * 512 * (4 + 64 * 4);

// Gradient-noise tables built from the game-wide rand.
struct NoiseTables {
    uint8_t perm[512];
    uint8_t grad[512];
};

void noisetables(NoiseTables& t, GameRand& rand);
float gradnoise3(const NoiseTables& t, int mask, float x, float y, float z);

// Seeds `rand` with `seed` (so the first object positions follow from the same seed),
// writes the columns into `out` (at least GENMAP_MAX_BYTES) and returns the byte count; 0
// when there was no memory for the generator's own buffers.
size_t genmap(uint32_t seed, GameRand& rand, uint8_t* out);
