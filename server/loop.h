// The main loop: console keys first, otherwise one tick when 1/60 s has passed, otherwise the
// idle step; and the tick in its fixed order.
#pragma once

#include "server/state.h"

// One tick (the game time already read into s.game_time and s.tick_delta set): master
// service, game host events, vote expiry, the second flag, the master update, players,
// objects, grenades, detached pieces. `now` is the wall-clock second.
void servertick(ServerState& s, int64_t now);

// Between ticks: a slice of the newcomers' downloads while one waits and can be sent to,
// otherwise a 1 ms sleep.
void serveridle(ServerState& s);

// Runs until "quit" or a stop signal (stop non-zero).
void serverloop(ServerState& s, const volatile int* stop);

// The orderly shutdown: master disconnect, hosts destroyed. ENet stays initialised.
void servershutdown(ServerState& s);
