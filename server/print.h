// The server's console output: plain lines and unsolicited notices, both flushed at once and
// both written to the log (--log) as well.
// Every module that reports something prints through here; the console's command keys live
// in console.* and use it too.
#pragma once

#include "server/state.h"

// printf to the console, flushed at once (the console may be a pipe read by a supervisor).
void serverprint(ServerState& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// An unsolicited line: printed, then the console line again if something is being typed.
void servernotice(ServerState& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The command being typed shown again (not logged: it is the operator's unfinished line).
void serverecholine(ServerState& s);
