// Tool use: the spade's column dig, the pickaxe's chips, block building, the gun with recoil
// and spread, grenades; and the shot test that decides what a bullet meets.
#pragma once

struct ClientGame;
struct Player;
struct Weapon;
struct WorldHit;

constexpr float TOOL_REACH = 3.0f;     // tools act on voxels closer than this on every axis

// The weapon record of a player; a weapon number other than 1 reads as weapon 0.
const Weapon& playergun(const ClientGame& g, const Player& p);
// The local player's tool step, with selectedtool as the tool and key_fire from localinput.
void tooluse(ClientGame& g);
// Another player's tool effects (sounds, particles, tracers; nothing is sent).
void othertool(ClientGame& g, int slot);
// The point 0.1 outside the face through which a ray entered the voxel.
void hitpoint(const WorldHit& hit, float out[3]);
// 1 when the cell next to the hit face may take a block (below z 62, in reach, clear of the
// body); the cell is written to cell[3].
int buildtarget(const ClientGame& g, const WorldHit& hit, int cell[3]);
// The shot of `shooter` along aim whose voxel ray gave hit (hit.found 0: nothing met).
void shottest(ClientGame& g, int shooter, const float aim[3], const WorldHit& hit);
