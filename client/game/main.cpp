// The client program: the platform layer's entry running the client game.
#include "client/game/entry.h"

int main(int argc, char** argv) { return appmain(CLIENTGAME, argc, argv); }
