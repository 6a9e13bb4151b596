// The game's calls into the shared voxel world, bound to the client's map and clock: rays
// with their result in one record, solidity, lines of sight and the physics steps.
#pragma once
#include <cstdint>

struct ClientGame;

// What a voxel ray met: found 0 for nothing; else the voxel, the face code it entered
// through (0..5) and the voxel's stored colour word.
struct WorldHit {
    int found = 0;
    int x = 0, y = 0, z = 0, face = -1;
    uint32_t color = 0;
};

int worldray(ClientGame& g, const float start[3], const float dir[3], WorldHit& hit);
int worldsolid(const ClientGame& g, int x, int y, int z);
int worldsolidf(const ClientGame& g, float x, float y, float z);
int worldlineclear(const ClientGame& g, const float a[3], const float b[3]);
int worldplayerhit(const ClientGame& g, int shooter, float x, float y, float z);
// playermove of one slot with this frame's time step; its landing result.
int worldplayermove(ClientGame& g, int slot);
int worlduncrouch(ClientGame& g, int slot);
int worldplayerspawn(ClientGame& g, int slot, int x, int y);
int worldpiecestep(ClientGame& g, float pos[3], float vel[3]);
