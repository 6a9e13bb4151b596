// The map view's picture: one pixel per column (its top voxel), the map objects' markers and
// a grid; the corner window is cut from it each frame.
#pragma once

struct ClientGame;

void minimapbuild(ClientGame& g);
// Copies the 128 x 128 window centred on the local eye (wrapping at the map edges).
void minimapwindow(ClientGame& g);
