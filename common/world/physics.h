// The shared player rules: the movement step (walk keys, gravity, friction, box collision
// with a one-block step-up and landing), the eye and its smoothing after a step-up, the view
// basis from a facing vector, crouching, spawning; and the point step of falling pieces.
// The same code runs in the server, the client and the bot, so all compute the same motion.
#pragma once
#include "common/protocol/model.h"
#include "common/protocol/player.h"
#include "common/world/map.h"

// One physics step of dt seconds at game time now (seconds since the map was loaded).
// Returns 0 when nothing happened, -1 for a hard landing without damage, or the fall
// damage to apply (> 0).
int playermove(const VoxelMap& map, Player& p, float dt, double now);

// The collision part of playermove: moves the box by vel through the world, with sliding,
// the step-up and landing, and sets eye from pos (playereye).
void playerboxmove(const VoxelMap& map, Player& p, float dt, double now);

// Sets eye to pos, lifted while the view still follows a step-up made at lastclimb (for
// 0.25 s of game time after it).
void playereye(Player& p, double now);

// Horizontal length of a facing vector: what its strafe vector is scaled by.
float viewlength(const float forward[3]);

// Sets forward, and the strafe and down vectors that follow from it. Returns 0 and changes
// nothing when the vector has no finite, non-zero horizontal part (straight up or down, or
// not a number).
int playerview(Player& p, const float forward[3]);

// Crouch key pressed: crouches a standing player; on the ground the head drops by 0.9 and
// the feet stay. Does nothing when already crouched.
void playercrouch(Player& p);

// Applies another player's crouch key as relayed by the server: pressed crouches
// (playercrouch), released stands up at once, with no check for room. Returns 1 when the
// crouch state changed.
int playercrouchkey(Player& p, int crouch);

// 1 when a crouched player may stand up (moving it up by 0.9 when the legs cannot extend
// downwards), 0 when there is no room. The caller clears key_crouch on 1.
int playeruncrouch(const VoxelMap& map, Player& p);

// Puts a live player on top of column (x, y) facing its team's direction, keys and timers
// cleared, stock and health full, standing body models of its team and the weapon's held
// model from the client's model table (nullptr on the server). Returns 0 and changes nothing
// when (x, y) lies outside the map.
int playerspawn(const VoxelMap& map, Player& p, int x, int y, KV6Model* const* models);

// Point step of a falling piece: gravity, then a move by vel * dt * 32. When the new point
// is solid the move is undone, one velocity component is reflected and all are halved.
// Returns 1 when the piece bounced.
int piecefallstep(const VoxelMap& map, float pos[3], float vel[3], float dt);
