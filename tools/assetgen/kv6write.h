// Compiles a VoxelGrid to the bytes of a KV6 file: only voxels with a face open to the outside
// air are stored, each with its open faces (vis) and the model direction nearest its surface normal.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/assetgen/voxelgrid.h"

constexpr int MODEL_DIRECTIONS = 256;

// The renderer's table of lighting directions: entry d < 255 lies on a spiral over the unit
// sphere, entry 255 is the zero vector.
void modeldirectionsbuild(float dirs[MODEL_DIRECTIONS][3]);

// Index 0..254 of the direction closest to (nx, ny, nz); 255 for the zero vector.
int nearestdirection(const float dirs[MODEL_DIRECTIONS][3], float nx, float ny, float nz);

// Outside air of the grid: 1 for every empty cell connected to the space around the box,
// 0 for solid cells and enclosed pockets. Indexed like VoxelGrid::cells.
std::vector<uint8_t> outsideair(const VoxelGrid& grid);

// The KV6 file: header, voxel records by x, y, z, then xlen and ylen.
std::vector<uint8_t> kv6encode(const VoxelGrid& grid);
