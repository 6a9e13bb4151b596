// Outcome digests and comparisons for the harnesses' reset checks.
#include "tests/fuzz/fuzzcheck.h"

#include <cstdlib>
#include <cstring>

// Chains a hash over bytes, compares maps by their encoded columns, and counts calls to pick which
// inputs get checked.
uint64_t digestbytes(uint64_t h, const void* data, size_t len) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < len; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

bool samemap(const VoxelMap& a, const VoxelMap& b) {
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a.pool);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(b.pool);
    for (int i = 0; i < MAP_COLUMNS; i++) {
        // Equal columns may sit at different pool offsets, so each map uses its own; lengths must
        // agree before the bytes are compared.
        int len = colbytes(pa + a.column[i]);
        if (len != colbytes(pb + b.column[i]) || memcmp(pa + a.column[i], pb + b.column[i], size_t(len)) != 0)
            return false;
    }
    return true;
}

bool fuzzcheckdue() {
    static const bool always = std::getenv("BRICKMIRE_FUZZ_CHECK") != nullptr;
    static unsigned count = 0;
    // Counting comes first, so call 4096 is the first one due, not call 1.
    return always || (++count & 4095) == 0;
}
