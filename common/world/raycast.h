// Rays and lines through the voxel world: the first voxel and face a ray meets, whether a
// segment is free of solid voxels, and whether a point lies on a player's line of aim.
#pragma once
#include <cstdint>

#include "common/protocol/player.h"
#include "common/world/map.h"

// Face codes of voxraycast: the direction the ray moved when it entered the voxel.
enum RayFace : int {
    FACE_NONE = -1,   // the ray started inside the ground
    FACE_XPOS = 0,    // moving towards +x (met the low-x face)
    FACE_XNEG = 1,
    FACE_YPOS = 2,
    FACE_YNEG = 3,
    FACE_ZPOS = 4,    // moving down: the top face
    FACE_ZNEG = 5,    // moving up: the bottom face
};

// Walks the ray from start along dir to the first solid voxel. Returns 1 on a hit with cell
// the voxel, *slot its stored colour word (nullptr in a malformed map where that voxel
// has none) and *face the face code. Returns 0 on a miss (the ray left the map's sides, or
// rose above both z 0 and its start, or the start lies outside the map's sides or inside the
// ground, the last with *face = FACE_NONE); *slot is then nullptr.
int voxraycast(VoxelMap& map, const float dir[3], const float start[3], int cell[3], uint32_t** slot, int* face);

// 1 when the walk from the cell of (x1, y1, z1) towards the cell of (x2, y2, z2) meets no
// solid voxel (voxsolidraw) within its first 32 cells; the start cell is not tested.
int voxlineclear(const VoxelMap& map, float x1, float y1, float z1, float x2, float y2, float z2);

// 1 when point (px, py, pz) lies in front of the shooter and within 1.5 units of the line
// of aim from its eye, both sideways and vertically.
int playerhit(const Player& shooter, float px, float py, float pz);
