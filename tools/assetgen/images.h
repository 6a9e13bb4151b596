// The HUD images, drawn by code: big digits, the two gunsights, the crosshair and the map marker.
// Every image is white or black with its shape in the alpha channel, so the HUD can tint it.
#pragma once
#include "tools/assetgen/pngwrite.h"

constexpr int GLYPH_W = 24, GLYPH_H = 32, GLYPH_COUNT = 11;  // digits 0..9, then the dash

RgbaImage drawknumb();      // 24 x 352: glyphs stacked top to bottom
RgbaImage drawsemisight();  // 800 x 600 rifle scope
RgbaImage drawsmgsight();   // 800 x 600 reflex sight
RgbaImage drawtarget();     // 16 x 16 crosshair, centred on the point (8, 8)
RgbaImage drawicon();       // 7 x 7 map marker, centred on (3.5, 3.5)
