// What the stateful harnesses use to prove that their reset between inputs is complete: a
// digest of what an input sent, maps compared column by column, and when to compare an
// input's outcome with its outcome on a fresh fixture.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/world/map.h"

constexpr uint64_t DIGEST_START = 0xCBF29CE484222325ull;

// FNV-1a over bytes, continuing from h.
uint64_t digestbytes(uint64_t h, const void* data, size_t len);

// The same columns in both maps (what a VXL file of each would hold).
bool samemap(const VoxelMap& a, const VoxelMap& b);

// True for the inputs whose outcome is compared with a fresh fixture's: every input when
// BRICKMIRE_FUZZ_CHECK is set (the corpus replays under ctest), otherwise one in 4096.
bool fuzzcheckdue();
