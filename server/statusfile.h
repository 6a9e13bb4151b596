// The --status snapshot for monitoring scripts: every 5 s the file is replaced atomically by
// one JSON object with the map, the players, the round's captures, the uptime and the tick
// durations of the last minute.
#pragma once
#include <cstdint>
#include <string>

#include "server/state.h"

constexpr int STATUS_SECONDS = 5;

// The JSON text of the snapshot at wall-clock second `now`.
std::string statusjson(const ServerState& s, int64_t now);
// Writes the snapshot when a status file is set and its time has come (the first at once).
// A failed write is printed once until a write succeeds again.
void statusfiletick(ServerState& s, int64_t now);
