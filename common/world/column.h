// The solidity walk of one compressed column, shared by the world's own files (not part of
// its public interface). It reads only the column's bytes, so it needs nothing of the map;
// inline because shading calls it nine times per stored voxel.
#pragma once
#include <cstdint>

// True when level z of the compressed column at p is solid (z >= 0).
inline bool colsolid(const uint8_t* p, int z) {
    if (z < p[1]) return false;
    for (;;) {
        if (p[0] == 0) return true;
        p += p[0] * 4;
        if (z < p[3]) return true;
        if (z < p[1]) return false;
    }
}
