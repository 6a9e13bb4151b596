// Server grenades: at most 16 live ones, thrown from a player's eye, flying under gravity,
// bouncing off voxels, and exploding: damage to players who see it, then a 3 x 3 x 3 blast.
#pragma once

#include "server/state.h"

constexpr float GRENADE_MAX_FUSE = 3.0f;  // seconds; a client never sends more

// Adds a grenade thrown by p with the given fuse (clamped to 0..3 s). False when 16 are live.
bool grenadeadd(ServerState& s, int p, float fuse);

// Tick step 10: explodes every grenade whose time has passed and moves the others.
void grenadestep(ServerState& s);

// One flight step of dt seconds; returns true when it bounced.
bool grenademove(const VoxelMap& m, Grenade& g, float dt);

// The explosion of g: damage, then the blast announced with MSG_BLOCK action 3.
void grenadeexplode(ServerState& s, const Grenade& g);
