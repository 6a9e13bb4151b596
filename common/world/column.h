// Helpers shared by the world's own files (not part of its public interface): the solidity
// walk of one compressed column, re-shading of one column and bitmap updates.
#pragma once
#include <cstdint>

#include "common/world/map.h"

// True when level z of the compressed column at p is solid (z >= 0).
bool colsolid(const uint8_t* p, int z);

// Writes voxshade into the shade byte of every stored voxel of column (x, y).
void colshade(VoxelMap& m, int x, int y);

// Sets or clears n bitmap bits from word index lo.
void mapsetbits(VoxelMap& m, uint32_t lo, uint32_t n, bool set);
