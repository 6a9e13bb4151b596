// The voxel-model records shared by the world (falling pieces build models), the game
// (players and objects place them) and the renderer (loads and draws them).
#pragma once
#include <cstddef>
#include <cstdint>

// One voxel of a model: colour (blue, green, red, fourth byte), height in its column,
// exposed faces (bit 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z) and lighting direction index.
struct KV6Voxel {
    uint32_t color;
    uint16_t z;
    uint8_t vis;
    uint8_t dir;
};
static_assert(sizeof(KV6Voxel) == 8);

// A loaded model: one 4-byte aligned allocation holding this header followed directly by
// the voxel records, xlen (per x slab) and ylen (per column, x-major); the three pointers
// point into the same block, so one free() releases it.
struct KV6Model {
    int32_t xsiz, ysiz, zsiz;
    float xpiv, ypiv, zpiv;
    int32_t numvoxs;
    KV6Voxel* voxels;
    uint32_t* xlen;
    uint16_t* ylen;
};

// One placed model. Voxel (x, y, z) occupies the box from
// pos + (x - xpiv) * xaxis + (y - ypiv) * yaxis + (z - zpiv) * zaxis to that point plus the three axes.
// The game fields (velocity, spin, timer, kind) are the game's own; the renderer never reads
// them. The timer is a double because it holds game times, which outgrow a float's precision
// on a server that runs for days.
struct ModelInstance {
    float pos[3];
    float xaxis[3];
    float yaxis[3];
    float zaxis[3];
    float vel[3];     // world objects: units per 1/32 s; tracers: direction
    float spin[3];    // falling pieces: axis the model turns about
    double timer;     // grenade explosion time, falling piece end time, tracer range left
    int32_t kind;     // -1 resting, -2 tracer, -3 falling piece, -4 carried Intel, 0..31 grenade owner
    KV6Model* model;  // none: nullptr
};
static_assert(offsetof(ModelInstance, vel) == sizeof(float) * 12);
