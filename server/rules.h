// The game rules: spawn columns, object placement, damage and kills, the Intel (taking,
// dropping, capturing, winning) and the per-tick work for every player and map object.
#pragma once

#include "common/protocol/messages.h"
#include "server/state.h"

// A random column on the team's side (x 0..127 Blue, 384..511 Green; y 128..383) whose top
// is above the bottom layer, after at most 16 tries.
void pickspawn(ServerState& s, int team, int& x, int& y, int& z);

// New positions for all four objects; round scores 0; nobody carries an Intel.
void placeobjects(ServerState& s);

// Damage to a live victim: kills it (MSG_KILL to all peers) or tells it its new health.
// attacker is a slot, or -1 when the world did it.
void hurtplayer(ServerState& s, int victim, int attacker, int amount);

// Scores the kill, marks the victim dead until now + 5, drops its Intel; returns the notice.
MsgKill killplayer(ServerState& s, int killer, int victim);

// Puts down the Intel player p carries, if any, where p stands.
void dropintel(ServerState& s, int p);

// Puts player p on a spawn column of its team and tells all peers: the 4-byte MSG_SPAWN,
// or with `named` (the first spawn after joining) the form that carries the name.
void respawnplayer(ServerState& s, int p, bool named = false);

// Tick step 8: respawn, physics with fall damage, the once-per-second work, base and Intel
// contact for slots 0..31.
void playerpass(ServerState& s);

// Tick step 9: objects rise onto built blocks and fall where their support was dug away.
void objectsettle(ServerState& s);
