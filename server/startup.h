// The start-up in its order: map (loaded or generated) with its sweep, round reset, object
// placement, config.ini, ENet, the change to the program's folder, the version digest, max
// players, server name, the game host and the master question. Flags answer questions.
#pragma once

#include "server/options.h"
#include "server/state.h"

// Returns 0 when the server is ready for the main loop, else the exit code: -1 for a failed
// start-up (its message printed), 2 for a map given by flag that cannot be loaded.
int serverstartup(ServerState& s, const ServerOptions& o);

// Loads "vxl/NAME.vxl" (relative to the working folder) or generates a map for "gen" (from
// `seed`, or the wall clock when it is -1), then mapfinish, the game clock restart and
// mapclean. 1 on success, 0 when the file is missing or refused (why is printed for a
// refused file).
int serverloadmap(ServerState& s, const char* answer, long long seed = -1);

// Creates the game host on s.port for s.max_players peers, one channel, range coder on,
// incoming packets and waiting data limited to what a client ever needs. False on failure.
bool servercreatehost(ServerState& s);
