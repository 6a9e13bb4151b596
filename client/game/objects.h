// World objects (the four map objects, grenades, tracers, falling pieces) and the particle
// ring: creation, per-frame movement and their effects. Both stay within 128 entries.
#pragma once
#include <cstdint>

struct ClientGame;

// The four fixed objects with their models and scales; the list holds them alone.
void objectsinit(ClientGame& g);
// A grenade of player p at p's eye with p's velocity plus forward; 0 when the list is full.
int grenadecreate(ClientGame& g, int p, double explodeat);
// A tracer from the shooter's eye along aim with the given range; 0 when the list is full.
int tracercreate(ClientGame& g, int shooter, const float aim[3], float range);
// n particles flying out from pos; when the ring is full each replaces the oldest.
void debrisburst(ClientGame& g, const float pos[3], float speed, uint32_t color, int n);
// The last object moves into index i.
void objectremove(ClientGame& g, int i);
// Frees the models of the pieces still falling and takes them off the list: each piece owns its
// model, the other objects use the shared table.
void piecesfree(ClientGame& g);
// Objects from index 4 on: grenades fly, bounce and explode, tracers run out, pieces fall.
void objectupdate(ClientGame& g);
void particleupdate(ClientGame& g);
// The Intels turn by frametime about their first angle.
void intelsturn(ClientGame& g);
// Detached pieces found since the last frame become falling objects.
void newpieces(ClientGame& g);
// Places an object on a column at (x + 0.5, y + 0.5, z), resting.
void objectplace(ClientGame& g, int i, float x, float y, float z);
// A random spin axis (not normalised): (cos a, sin a, z), z and a/pi uniform in -1..1.
void randomaxis(ClientGame& g, float axis[3]);
