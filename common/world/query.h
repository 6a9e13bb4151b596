// Read-only solidity tests on the compressed columns: three variants of the column walk that
// differ only in how they treat the map's sides and level 63.
#pragma once
#include <cstdint>

#include "common/world/map.h"

// x and y wrap around the map; level 63 is read as 62; z < 0 is air.
int voxsolid(const VoxelMap& map, int x, int y, int z);
// x and y wrap around the map; level 63 is read as it is (solid); z < 0 is air.
int voxsolidraw(const VoxelMap& map, int x, int y, int z);
// Float point: x or y outside [0, 512) is solid (the map's side walls), z < 0 is air,
// z >= 64 is solid; otherwise the truncated voxel, level 63 read as 62.
int voxsolidf(const VoxelMap& map, float x, float y, float z);
