// Freeing a slot (disconnect or kick), the single-address ban and the kick vote.
#pragma once

#include "server/state.h"

// Frees slot p. With ban: remembers its address as the banned one, drops its peer at once,
// tells everybody "%s kicked" and ends a vote against it. Nothing happens for a free slot.
void removeplayer(ServerState& s, int p, bool ban);

// Yes votes needed with `players` slots in use: trunc(max(0.4 * players, 2)).
int votesneeded(int players);

// "/votekick n": starts a vote against slot n (n in use, no vote running). The starter's own
// vote is not counted, so who started it does not matter.
void votestart(ServerState& s, int n);
// "/y" by player v while a vote runs.
void votecast(ServerState& s, int v);
// Once per tick: ends a vote whose time has passed ("Votecast Over").
void voteexpire(ServerState& s);
