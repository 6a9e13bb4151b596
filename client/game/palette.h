// The block palette: eight hue rows of eight shades, and the HUD images drawn from it.
#pragma once

struct ClientGame;

// Fills the 64 palette colours, the palette image, the two cursor frames and the two arrows.
void buildpalette(ClientGame& g);
