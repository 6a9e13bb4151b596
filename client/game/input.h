// Keys and buttons as the game reads them from its input view.
#pragma once
#include "client/game/clientgame.h"
#include "client/platform/keycodes.h"

// Mouse button bits of GameInput::mousebuttons.
constexpr int BUTTON_LEFT = 1, BUTTON_RIGHT = 2;

inline bool keyheld(const ClientGame& g, int key) { return g.input.keydown && g.input.keydown[key] != 0; }
// Clears a key that acts once per press, so that holding it does not repeat.
inline void keyrelease(ClientGame& g, int key) {
    if (g.input.keydown) g.input.keydown[key] = 0;
}
inline bool buttonpressed(const ClientGame& g, int button) {
    return (g.input.mousebuttons & button) && !(g.input.prevmousebuttons & button);
}
