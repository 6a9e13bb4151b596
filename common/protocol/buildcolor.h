// The colour of a freshly built voxel: the builder's colour with the low three bits of each
// channel scrambled by a linear congruential generator, and shade byte 0x7F. The seed lives in
// the caller's state (one per program, 0 at start).
#pragma once
#include <cstdint>

struct BuildColor {
    uint32_t seed = 0;
};

// color is 0x00RRGGBB; returns the colour word 0x7FRRGGBB with the low channel bits scrambled.
inline uint32_t buildcolor(BuildColor& gen, uint32_t color) {
    gen.seed = gen.seed * 27584621u + 1u;
    return (gen.seed & 0x00070707u) ^ (color | 0x7F000000u);
}
