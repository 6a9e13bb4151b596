// Client helpers on player records (crouched models, the gun) and the parts of the player
// update that all players share.
#pragma once

struct ClientGame;
struct Player;

constexpr float STEP_FIRST = 0.256f;   // s from starting to walk to the first footstep
constexpr float STEP_EVERY = 0.512f;   // s between footsteps

// Torso and leg models standing or crouched, by team.
void playercrouchmodels(ClientGame& g, int slot, int crouched);
// Physics with its jump, landing and footstep sounds: flat for the local player, at the eye
// for the others.
void playermotion(ClientGame& g, int slot);
// A falling eye (death camera, corpses) that just moved from old: when it entered solid ground
// or z 63, reverses one velocity component, puts it back and keeps a quarter of the speed; 1 then.
int fallbounce(ClientGame& g, float eye[3], const float old[3], float vel[3]);
// A dead body's eye falls and bounces, as the local death camera does but silently.
void corpsefall(ClientGame& g, Player& p);
