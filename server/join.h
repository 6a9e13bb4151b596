// What a newly connected player receives before choosing a team: the 512 map rows as they
// are now, then a record of every joined player and the game state, all reliable.
#pragma once

#include "server/state.h"

// Queues the 512 rows for slot p, flushing the game host after every 64th row.
void sendmaprows(ServerState& s, int p);
// Queues the existing-player records and the game state for slot p.
void sendgamestate(ServerState& s, int p);
