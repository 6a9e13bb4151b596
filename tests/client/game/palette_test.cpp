// The block palette: eight shades per colour row and the images of the palette and its arrows.
#include <memory>

#include "client/game/palette.h"
#include "fixture.h"

namespace {

TEST(Palette, RowsRunFromDarkToLight) {
    auto g = std::make_unique<ClientGame>();
    buildpalette(*g);
    EXPECT_EQ(g->palette[0], 0x0F0F0Fu);
    EXPECT_EQ(g->palette[7], 0xEFEFEFu);
    EXPECT_EQ(g->palette[8], 0x1F0000u);
    EXPECT_EQ(g->palette[8 * 2 + 3], 0xDF6F00u);  // orange, darkest-but-one of the light half
    EXPECT_EQ(g->paletteimage[0], 0u);            // cell border
    EXPECT_EQ(g->paletteimage[1 * 64 + 1], 0xFF0F0F0Fu);
    EXPECT_EQ(g->arrowdown[0 * 7 + 3], 0xFFFFFFFFu);
    EXPECT_EQ(g->arrowdown[3 * 7 + 0], 0u);
    EXPECT_EQ(g->arrowup[3 * 7 + 0], 0xFFFFFFFFu);
}

}  // namespace
