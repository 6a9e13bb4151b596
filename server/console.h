// The running console's command keys: Backspace, Enter, "kick %i" and "quit". Printing is
// in print.*.
#pragma once

#include "server/state.h"

// Handles one key code (8 or 127 Backspace, 13 or 10 Enter, 0 ignored, else a character).
void consolekey(ServerState& s, int key);
