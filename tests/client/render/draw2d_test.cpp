// 2D drawing: the font, the screen line's pixel rules, image scale, hotspot and blending, the
// particle's pixel set, and PNG decoding into BGRA at a pitch.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "renderfixture.h"

namespace {

// Counts changed pixels over the whole frame, so a stray write far from the expected shape is
// caught too.
int countnot(const Target& t, uint32_t c) {
    int n = 0;
    for (uint32_t p : t.px) n += p != c;
    return n;
}

TEST(Font, PrintableGlyphsAreTheTableAndOthersExist) {
    // A glyph is six bytes, one per column from the left, with bit 0 as the top row. Column 1 of
    // 'A' is 0x7E, rows 1 to 6; columns 2 to 4 are 0x11, rows 0 and 4. Column 0 is blank and
    // separates the letters.
    const uint8_t A[6] = {0x00, 0x7E, 0x11, 0x11, 0x11, 0x7E};
    EXPECT_EQ(std::memcmp(FONT6X8['A'], A, 6), 0);
    const uint8_t tilde[6] = {0x00, 0x02, 0x01, 0x02, 0x01, 0x00};
    EXPECT_EQ(std::memcmp(FONT6X8['~'], tilde, 6), 0);
    for (int c : {0, 32}) EXPECT_EQ(FONT6X8[c][0] | FONT6X8[c][1] | FONT6X8[c][3] | FONT6X8[c][5], 0);
    for (int c = 1; c < 256; c++) {
        // The space and glyph 255 are exempt from the rule that a glyph has at least one lit
        // pixel; glyph 0 is left out by the loop's start.
        if (c == 32 || c == 255) continue;
        int lit = 0;
        for (int j = 0; j < 6; j++) lit |= FONT6X8[c][j];
        EXPECT_NE(lit, 0) << "glyph " << c << " is empty";
    }
}

TEST(DrawText, LightsExactlyTheGlyphPixels) {
    Target t(64, 32);
    drawtext(*t.r, 0, 0, "A", 0xFFFFFF);
    for (int y = 0; y < t.h; y++)
        for (int x = 0; x < t.w; x++) {
            bool lit = x < 6 && y < 8 && (FONT6X8['A'][x] >> y & 1);
            // Unlit glyph pixels must keep what was on the screen: text has no background.
            ASSERT_EQ(t.at(x, y), lit ? 0xFFFFFFu : SENTINEL) << x << "," << y;
        }
    EXPECT_EQ(t.at(0, 3), SENTINEL);   // column 0 and row 7 stay untouched
    EXPECT_EQ(t.at(3, 7), SENTINEL);
    t.clear();
    // Starting at x = 60, four columns of 'A' fit in the 64-pixel frame, and y = -3 cuts off glyph
    // rows 0 to 2. Row 4 of the glyph lands on screen row 1.
    drawtext(*t.r, 60, -3, "AB", 0xFF);   // clipped at the right and top
    drawtext(*t.r, 0, 0, nullptr, 0xFF);
    EXPECT_GT(countnot(t, SENTINEL), 0);
    EXPECT_EQ(t.at(63, 0), SENTINEL);    // 'A' column 3 at x = 63, row 3 of the glyph is row 0
}

TEST(DrawScreenLine, PixelRules) {
    Target t(640, 480);
    // Both end points are drawn, so columns 10 to 522 make 513 pixels, not 512.
    drawscreenline(*t.r, 10, 5, 522, 5);
    EXPECT_EQ(countnot(t, SENTINEL), 513);
    EXPECT_EQ(t.at(10, 5), LINE_COLOR);
    EXPECT_EQ(t.at(522, 5), LINE_COLOR);
    struct Case {
        // A line of no length draws nothing. A line with an end outside the frame is dropped
        // whole, not clipped; 640 and 480 are already one past the last column and row.
        int x0, y0, x1, y1;
    } nothing[] = {{10, 10, 10, 10}, {0, 0, 640, 0}, {-1, 5, 5, 5}, {5, 5, 5, 480}};
    for (const Case& c : nothing) {
        t.clear();
        drawscreenline(*t.r, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(countnot(t, SENTINEL), 0) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
    // A steep line steps rows; rounding down: from (0, 0) to (3, 10), row 5 is at x = 1.
    t.clear();
    // The longer axis sets the pixel count: rows 0 to 10 give 11 pixels. At row 5 the column is 5
    // * 3 / 10 = 1.5, cut to 1.
    drawscreenline(*t.r, 0, 0, 3, 10);
    EXPECT_EQ(countnot(t, SENTINEL), 11);
    EXPECT_EQ(t.at(1, 5), LINE_COLOR);
}

// A 2x2 image: blue, green / red, white, all opaque.
const uint32_t IMG[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};

TEST(DrawImage, ScaleRepeatsPixelsAndTheHotspotLandsOnThePosition) {
    Target t(32, 32);
    // Position, hotspot and scale are 16.16 fixed point, and the image pitch is in bytes. The
    // hotspot is scaled with the image: 10 - 1 * 2 = 8 is the left and top edge. A tint of 0 means
    // no tint, so the pixels arrive unchanged.
    drawimage(*t.r, 10 << 16, 10 << 16, IMG, 8, 2, 2, 1 << 16, 1 << 16, 2 << 16, 2 << 16, 0);
    EXPECT_EQ(countnot(t, SENTINEL), 16);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(t.at(8 + x, 8 + y), IMG[(y / 2) * 2 + x / 2]) << x << "," << y;
    t.clear();
    // The image would cover columns and rows 31 and 32, but the frame ends at 31, leaving just its
    // first pixel.
    drawimage(*t.r, 31 << 16, 31 << 16, IMG, 8, 2, 2, 0, 0, 1 << 16, 1 << 16, 0);   // clipped
    EXPECT_EQ(countnot(t, SENTINEL), 1);
    EXPECT_EQ(t.at(31, 31), IMG[0]);
    t.clear();
    drawimage(*t.r, 40 << 16, 0, IMG, 8, 2, 2, 0, 0, 1 << 16, 1 << 16, 0);           // off screen
    EXPECT_EQ(countnot(t, SENTINEL), 0);
}

TEST(DrawImage, TintedAlphaBlend) {
    const uint32_t half[1] = {0x80FFFFFF};   // white at alpha 128
    const uint32_t opaque[1] = {0xFF808080};
    struct Case {
        const char* name;
        const uint32_t* img;
        uint32_t tint, screen, want;
    } cases[] = {
        {"alpha 128 blends half", half, 0xFFFFFFFF, 0x00000000, 0x407F7F7F},
        {"tint opacity 0 draws nothing", opaque, 0x00FFFFFF, 0x00102030, 0x00102030},
        {"opaque tint halves a channel", opaque, 0xFF80FFFF, 0x00000000, 0xFF408080},
    };
    for (const Case& c : cases) {
        Target t(4, 4);
        t.clear(c.screen);
        drawimage(*t.r, 1 << 16, 1 << 16, c.img, 4, 1, 1, 0, 0, 1 << 16, 1 << 16, c.tint);
        EXPECT_EQ(t.at(1, 1), c.want) << c.name;
        EXPECT_EQ(t.at(0, 0), c.screen) << c.name;
    }
}

TEST(DrawParticle, IncludesBothEdgeColumnsButNotTheBottomRow) {
    Target t(640, 480);
    float eye[3] = {100, 100, 30};
    Basis b = levelx();
    t.camera(eye, b.r, b.d, b.f);
    float p[3] = {110, 100, 30};   // 10 units ahead on the axis: centre (320, 240)
    drawparticle(*t.r, p, 0.1f, 0x00FF0000);
    // u = 320 * 0.1 / 10 = 3.2: columns 317..323, rows 237..242.
    for (int y = 230; y < 250; y++)
        for (int x = 310; x < 330; x++) {
            bool in = x >= 317 && x <= 323 && y >= 237 && y <= 242;
            EXPECT_EQ(t.at(x, y) != SENTINEL, in) << x << "," << y;
        }
    // 7 columns by 6 rows; counting over the whole frame also rules out pixels outside the window
    // scanned above.
    EXPECT_EQ(countnot(t, SENTINEL), 42);
    EXPECT_FLOAT_EQ(t.depth(320, 240), 10.0f);
    // Fog at 10 units: index 120, ramp 2560: red 255 -> 255 + (199 - 255) * 2560 / 32768.
    EXPECT_EQ(t.at(320, 240), 0x00FA0E11u);
    // Half a unit behind the eye: the centre's depth decides, and a radius of 0.5 does not bring
    // the particle into view.
    float behind[3] = {99.5f, 100, 30};
    t.clear();
    drawparticle(*t.r, behind, 0.5f, 0xFF);
    EXPECT_EQ(countnot(t, SENTINEL), 0);
}

TEST(Png, DecodesIntoBgraAtAPitchAndRejectsBadData) {
    const int W = 3, H = 2;
    uint32_t src[W * H] = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC, 0x00DDEEFF, 0x00010203};
    std::string path = testing::TempDir() + "/round.png";
    ASSERT_EQ(writepng(path.c_str(), reinterpret_cast<const uint8_t*>(src), W * 4, W, H), 0);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    int w = 0, h = 0;
    ASSERT_EQ(pngsize(bytes.data(), bytes.size(), &w, &h), 0);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    const int PITCH = 5;   // pixels per row in the target block
    // Two pixels per row lie beyond the image; the marker value shows whether decoding writes into
    // that padding.
    std::vector<uint32_t> block(PITCH * H, 0xDEADBEEF);
    ASSERT_EQ(decodepng(bytes.data(), bytes.size(), block.data(), PITCH * 4, W, H), 0);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < PITCH; x++)
            EXPECT_EQ(block[size_t(y * PITCH + x)], x < W ? (src[y * W + x] | 0xFF000000u) : 0xDEADBEEFu);
    // The failing calls come after the block was compared, since nothing here says what a failed
    // decode leaves in it.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
    std::vector<uint8_t> junk(64, 0x42);
    EXPECT_LT(decodepng(cut.data(), cut.size(), block.data(), PITCH * 4, W, H), 0);
    EXPECT_LT(decodepng(junk.data(), junk.size(), block.data(), PITCH * 4, W, H), 0);
    // The caller's size must match the image exactly: 4 pixels would fit the pitch of 5, yet the
    // call is refused.
    EXPECT_LT(decodepng(bytes.data(), bytes.size(), block.data(), PITCH * 4, W + 1, H), 0);
}

}  // namespace
