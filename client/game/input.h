// Keys and buttons as the game reads them from its input view.
#pragma once
#include "client/game/clientgame.h"
#include "client/platform/keycodes.h"

inline bool keyheld(const ClientGame& g, int key) { return g.input.keydown && g.input.keydown[key] != 0; }
// Clears a key that acts once per press, so that holding it does not repeat.
inline void keyrelease(ClientGame& g, int key) {
    if (g.input.keydown) g.input.keydown[key] = 0;
}
// The key bound to an action (config.ini key bindings).
inline int actionkey(const ClientGame& g, int action) { return g.settings.bindings.key[action]; }
inline bool actionheld(const ClientGame& g, int action) { return keyheld(g, actionkey(g, action)); }
inline void actionrelease(ClientGame& g, int action) { keyrelease(g, actionkey(g, action)); }

inline bool buttonpressed(const ClientGame& g, int button) {
    return (g.input.mousebuttons & button) && !(g.input.prevmousebuttons & button);
}

// The character of a key-event entry: its character byte, or for Enter and Backspace (which
// type no text) 13 and 8; 0 for other keys.
inline int typedchar(uint32_t entry) {
    int c = int(entry & 0xFF);
    if (c) return c;
    int key = int(entry >> 8 & 0xFF);
    if (key == KEY_ENTER || key == KEY_KP_ENTER) return 13;
    if (key == KEY_BACKSPACE) return 8;
    return 0;
}
