// What a newly connected player receives before choosing a team: the 512 map rows as they
// are now, then a record of every joined player and the game state, all reliable.
#pragma once

#include "server/state.h"

// Starts slot p's join queue with the 512 rows of the map as it is now.
void sendmaprows(ServerState& s, int p);
// Queues the existing-player records and the game state for slot p.
void sendgamestate(ServerState& s, int p);
