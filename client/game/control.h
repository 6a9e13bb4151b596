// Local player control: tool selection, the key and mouse flags sent to the server, reload,
// colour choice, mouse look, the death camera and the resets at death and spawn.
#pragma once

struct ClientGame;
struct Player;

constexpr float TOOL_SETTLE = 0.5f;    // s after a tool change before it acts

// Tool 3 needs rounds (clip or reserve), 2 blocks, 4 grenades; spade and pickaxe always.
bool toolavailable(const Player& p, int tool);
// Wheel or keys 1-5; on a change: settle time, idle tool, sight off, reload abandoned.
void toolselect(ClientGame& g);
void localinput(ClientGame& g);
// R pressed (called while R is held): starts a reload when one can run.
void reloadstart(ClientGame& g);
// Completes a running reload once its time has come.
void reloadstep(ClientGame& g);
void colorselect(ClientGame& g);
// View turn of this frame: recoil plus mouse, pitch clamp, roll correction.
void mouselook(ClientGame& g);
// The fall of a dead local player's view.
void deathcamerastep(ClientGame& g);
// The point the dead player's view is drawn from: the death camera's eye, moved along each axis
// to keep DEATHVIEW_NEAR from the nearest solid face (midway where two faces are closer together),
// so that a camera resting against a voxel never fills the screen with one colour.
constexpr float DEATHVIEW_NEAR = 1.0f;
void deathview(const ClientGame& g, const float eye[3], float out[3]);
void localdeath(ClientGame& g, int killer);
void localspawned(ClientGame& g);
// The local part of the player update (sounds, physics, footsteps, tool, look).
void localupdate(ClientGame& g);
// Sends the due MSG_POSITION or MSG_FACING.
void periodicsends(ClientGame& g);
