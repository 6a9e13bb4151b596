// The running console: printing (with the typed command shown again after an unsolicited
// line) and the command keys: Backspace, Enter, "kick %i" and "quit".
#pragma once

#include "server/state.h"

// printf to the console, flushed at once (the console may be a pipe read by a supervisor).
void serverprint(ServerState& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// An unsolicited line: printed, then the console line again if something is being typed.
void servernotice(ServerState& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The command being typed shown again (not logged: it is the operator's unfinished line).
void serverecholine(ServerState& s);

// Handles one key code (8 or 127 Backspace, 13 or 10 Enter, 0 ignored, else a character).
void consolekey(ServerState& s, int key);
