// The HUD images: decoded with the renderer's PNG reader (libpng) at the sizes the client asks
// for, and checked for the shapes the HUD relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "client/render/renderer.h"
#include "tests/tools/assetgen/generatedassets.h"

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // blue, green, red, alpha from the low byte up
    // Rows follow each other from the top, so a pixel is at y * w + x; the shift leaves only the
    // top byte, its alpha.
    uint32_t alpha(int x, int y) const { return px[static_cast<size_t>(y) * w + x] >> 24; }
    uint32_t rgb(int x, int y) const { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
};

Image decoded(const std::string& name, int w, int h) {
    std::vector<uint8_t> file = readbytes(generatedfolder() + "/png/" + name + ".png");
    // Starts all zero, so after a failed decode the image is fully transparent and the checks that
    // follow still have pixels to read.
    Image img{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
    // The row length is given in bytes, four per pixel; 0 means success.
    EXPECT_EQ(decodepng(file.data(), file.size(), img.px.data(), w * 4, w, h), 0) << name;
    return img;
}

}  // namespace

TEST(GeneratedImages, DecodeAtTheSizesTheClientLoads) {
    // The digit strip is 11 cells of 32 rows, hence 352.
    const std::tuple<const char*, int, int> images[] = {
        {"knumb", 24, 352}, {"semi", 800, 600}, {"smg", 800, 600}, {"target", 16, 16}, {"icon", 7, 7}};
    for (auto [name, w, h] : images) {
        std::vector<uint8_t> file = readbytes(generatedfolder() + "/png/" + name + ".png");
        int fw = 0, fh = 0;
        ASSERT_EQ(pngsize(file.data(), file.size(), &fw, &fh), 0) << name;
        EXPECT_EQ(std::make_tuple(fw, fh), std::make_tuple(w, h)) << name;
    }
}

// Eleven glyphs, white wherever they show, each different, bold and with soft edges.
TEST(GeneratedImages, BigDigitsAreWhiteBoldDistinctAndSoftEdged) {
    Image img = decoded("knumb", 24, 352);
    std::vector<std::vector<uint32_t>> glyphs(11);
    for (int g = 0; g < 11; g++) {
        int solid = 0, soft = 0, coloured = 0;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 24; x++) {
                // Glyph g fills rows g * 32 to g * 32 + 31, so glyph 10 ends at row 351.
                uint32_t a = img.alpha(x, g * 32 + y);
                glyphs[g].push_back(a);
                solid += a == 255;
                soft += a > 0 && a < 255;
                // A fully transparent pixel may have any colour, as it never shows.
                coloured += a > 0 && img.rgb(x, g * 32 + y) != 0xFFFFFF;
            }
        // The last glyph may cover less of its 768-pixel cell than the others.
        EXPECT_GT(solid, g == 10 ? 40 : 100) << "glyph " << g << " is too thin";
        EXPECT_GT(soft, 20) << "glyph " << g << " has hard edges";
        EXPECT_EQ(coloured, 0) << "glyph " << g;
        // An empty top row keeps each glyph apart from the one above it in the strip.
        for (int x = 0; x < 24; x++) EXPECT_EQ(img.alpha(x, g * 32), 0u) << "glyph " << g << " touches its cell's top";
        // Comparing with earlier glyphs only covers each pair once, and alpha is enough because
        // the visible pixels are all white.
        for (int k = 0; k < g; k++) EXPECT_NE(glyphs[g], glyphs[k]) << "glyphs " << k << " and " << g;
    }
}

// Black outside the lens, clear at the centre apart from the reticle, different per gun.
TEST(GeneratedImages, GunsightsAreDarkOutsideAClearLens) {
    Image semi = decoded("semi", 800, 600), smg = decoded("smg", 800, 600);
    for (const Image* img : {&semi, &smg}) {
        const int corners[4][2] = {{0, 0}, {799, 0}, {0, 599}, {799, 599}};
        for (const auto& c : corners) {
            EXPECT_EQ(img->alpha(c[0], c[1]), 255u);
            EXPECT_EQ(img->rgb(c[0], c[1]), 0u);
        }
        int clear = 0, marks = 0;
        // A window of 200 by 200 around the centre at 400, 300: over 32000 of its 40000 pixels
        // must be fully clear.
        for (int y = 200; y < 400; y++)
            for (int x = 300; x < 500; x++) {
                clear += img->alpha(x, y) == 0;
                // Counts only clearly visible pixels, so faint edges do not pass for a reticle.
                marks += img->alpha(x, y) > 128;
            }
        EXPECT_GT(clear, 200 * 200 * 8 / 10) << "lens not clear";
        EXPECT_GT(marks, 100) << "no reticle";
        // At an even width the middle falls between columns 399 and 400, so a centred line must
        // cover both alike.
        EXPECT_EQ(img->alpha(400, 150), img->alpha(399, 150)) << "reticle not centred";
    }
    EXPECT_NE(semi.px, smg.px);
}

TEST(GeneratedImages, CrosshairAndMarkerAreWhiteShapesAroundTheirHotspots) {
    Image target = decoded("target", 16, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            if (target.alpha(x, y)) {
                EXPECT_EQ(target.rgb(x, y), 0xFFFFFFu);
            }
            EXPECT_EQ(target.alpha(x, y), target.alpha(15 - x, y)) << x << "," << y;  // symmetric about 8
            // Swapping x and y on top of the left-right mirror also gives top-bottom symmetry, so
            // the single pixels checked below stand for all four sides.
            EXPECT_EQ(target.alpha(x, y), target.alpha(y, x)) << x << "," << y;
        }
    EXPECT_EQ(target.alpha(7, 7), 0u);   // open centre
    EXPECT_GT(target.alpha(7, 3), 200u);  // arm above it
    Image icon = decoded("icon", 7, 7);
    // Seven pixels have a true middle at 3, unlike the even-sized crosshair.
    EXPECT_EQ(icon.alpha(3, 3), 255u);
    EXPECT_EQ(icon.rgb(3, 3), 0xFFFFFFu);
    // Nearly transparent corners keep the marker from being a plain square.
    EXPECT_LT(icon.alpha(0, 0), 64u);
    EXPECT_EQ(icon.alpha(0, 3), icon.alpha(6, 3));
}
