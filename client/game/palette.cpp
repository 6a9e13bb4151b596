// Builds the palette colours and the small generated HUD images (palette, cursors, arrows).
#include "client/game/palette.h"

#include <cstdlib>

#include "client/game/clientgame.h"

namespace {

// Works out the 64 palette colours as shades of eight base hues, then draws the palette image, two
// outline cursors and two arrows by rule, pixel by pixel. The colours must be filled before the
// image, which reads them back from g.palette.
constexpr float HUES[8][3] = {
    {127.5f, 127.5f, 127.5f}, {255, 0, 0},   {255, 127.5f, 0}, {255, 255, 0},
    {0, 255, 0},              {0, 255, 255}, {0, 0, 255},      {255, 0, 255},
};

// Shade k of channel value c: dark halves below the hue, light halves towards white.
int shade(float c, int k) {
    // A full channel (255) gives 31, 95, 159 and 223 for k 0 to 3; an empty one stays 0 there and
    // climbs through the same four values for k 4 to 7.
    if (k < 4) return int(c * float(2 * k + 1) / 8.0f);
    return int(c + (255.0f - c) * float(2 * (k - 4) + 1) / 8.0f);
}

}  // namespace

void buildpalette(ClientGame& g) {
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 8; k++)
            g.palette[8 * r + k] = uint32_t(shade(HUES[r][0], k) << 16 | shade(HUES[r][1], k) << 8 | shade(HUES[r][2], k));
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            bool border = (x & 7) == 0 || (x & 7) == 7 || (y & 7) == 0 || (y & 7) == 7;
            g.paletteimage[y * 64 + x] = border ? 0 : (g.palette[8 * (y / 8) + x / 8] | 0xFF000000u);
        }
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            bool border = x == 0 || x == 7 || y == 0 || y == 7;
            g.cursorwhite[y * 8 + x] = border ? 0xFFFFFFFFu : 0;
            g.cursorblack[y * 8 + x] = border ? 0xFF000000u : 0;
        }
    for (int i = 0; i < 7; i++) {
        // Column heights run 1, 2, 3, 4, 3, 2, 1; filling them from the top row makes the arrow
        // point down, from the bottom row up.
        int height = 4 - abs(i - 3);
        for (int row = 0; row < 4; row++) {
            g.arrowdown[row * 7 + i] = row < height ? 0xFFFFFFFFu : 0;
            g.arrowup[row * 7 + i] = row >= 4 - height ? 0xFFFFFFFFu : 0;
        }
    }
}
