// The processor feature word: which bit means what. The renderer checks the word and picks its
// code paths from it; the platform layer fills it once at start (cpufeatureflags).
#pragma once
#include <cstdint>

constexpr uint32_t CPU_FPU = 1u << 0, CPU_TSC = 1u << 4, CPU_CMOV = 1u << 15, CPU_MMXEXT = 1u << 22,
                   CPU_MMX = 1u << 23, CPU_SSE = 1u << 25, CPU_3DNOWEXT = 1u << 30, CPU_3DNOW = 1u << 31;

// What the renderer needs: FPU, TSC, CMOV, MMX and MMX extensions (0xC08011), plus SSE or
// both 3DNow! bits.
constexpr uint32_t CPU_REQUIRED = CPU_FPU | CPU_TSC | CPU_CMOV | CPU_MMXEXT | CPU_MMX;
constexpr uint32_t CPU_3DNOW_BOTH = CPU_3DNOW | CPU_3DNOWEXT;
static_assert(CPU_REQUIRED == 0xC08011);
