// The client game's entry points and the table of them that the client program hands to
// appmain: gameinit (startup.cpp), mapdownload (download.cpp), gameframe and gameshutdown
// (frame.cpp). The game's state lives behind Platform::game from gameinit to gameshutdown.
#pragma once
#include "client/game/clientgame.h"
#include "client/platform/platform.h"

// Creates the state, reads config.ini into p.xres, p.yres, p.fullscreen, starts the renderer,
// loads the models, connects to the server named by the argument.
int gameinit(Platform& p, int argc, const char* const* argv);
// Receives the map, the players and the game state, showing the progress screen.
void mapdownload(Platform& p);
// One frame; a frame due less than 1/60 s after the last only sleeps.
void gameframe(Platform& p);
// Reports the statistics, disconnects and frees the state; does nothing without one.
void gameshutdown(Platform& p);

inline constexpr GameEntry CLIENTGAME = {gameinit, mapdownload, gameframe, gameshutdown};

// The state gameinit created.
inline ClientGame& clientgame(Platform& p) { return *static_cast<ClientGame*>(p.game); }
