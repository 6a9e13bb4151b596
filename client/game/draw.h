// Drawing of one frame after the world: other players, world objects, particles and the HUD,
// plus the download progress screen. Everything goes into the renderer's bound frame.
#pragma once
#include <cstdint>

struct ClientGame;

// The whole 3D view and HUD of a frame into pixels (pitch in bytes). false when the renderer
// refuses the frame.
bool drawframe(ClientGame& g, uint8_t* pixels, int pitch);
// The progress line of packets map rows and the download text.
void drawprogress(ClientGame& g, uint8_t* pixels, int pitch, int packets);
// Posing and drawing of the other players (sets nearby, onscreen and aimedat).
void drawplayers(ClientGame& g);
void drawobjects(ClientGame& g);
void drawparticles(ClientGame& g);
// The HUD over the 3D view, ending with the text feed.
void drawhud(ClientGame& g);
// The shade byte of the first solid voxel at or below a point in its column (127 without one).
int shadebelow(const ClientGame& g, const float p[3]);
