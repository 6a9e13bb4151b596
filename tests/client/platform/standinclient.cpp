// The stand-in client: the real program entry running the stand-in game.
#include "client/platform/platform.h"
#include "tests/client/platform/standins.h"

int main(int argc, char** argv) { return appmain(STANDINGAME, argc, argv); }
