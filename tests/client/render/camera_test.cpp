// Camera and frame: the processor check and fixed tables, frame binding with the growing
// depth buffer, derived camera values, projectbox and the two orientation helpers.
#include <gtest/gtest.h>

#include "renderfixture.h"

namespace {

// CPU_REQUIRED alone is refused: initrenderer also wants SSE or the full CPU_3DNOW_BOTH set. Bit
// 31 by itself does not stand in for that set, and having SSE does not make up for a missing
// required bit.
TEST(InitRenderer, ProcessorCheck) {
    struct Case {
        uint32_t flags;
        int want;
    } cases[] = {
        {CPU_REQUIRED | CPU_SSE, 0},
        {CPU_REQUIRED | CPU_3DNOW_BOTH, 0},
        {CPU_REQUIRED, -1},
        {CPU_REQUIRED | (1u << 31), -1},
        {(CPU_REQUIRED & ~0x10u) | CPU_SSE, -1},       // no time-stamp counter
        {(CPU_REQUIRED & ~0x800000u) | CPU_SSE, -1},   // no MMX
    };
    for (const Case& c : cases) {
        auto r = std::make_unique<RenderState>();
        EXPECT_EQ(initrenderer(*r, c.flags), c.want) << std::hex << c.flags;
    }
}

TEST(InitRenderer, FixedTables) {
    auto r = std::make_unique<RenderState>();
    ASSERT_EQ(initrenderer(*r, CPU_ALL), 0);
    // The table holds 1048576 / i, that is 2^20 / i, so entry 1 is exact and can be compared
    // without a tolerance.
    EXPECT_EQ(r->reciprocal[1], 1048576.0f);
    EXPECT_FLOAT_EQ(r->reciprocal[1311], 1048576.0f / 1311.0f);
    EXPECT_EQ(r->fogramp[12], 255);      // a wall 1 unit away
    EXPECT_EQ(r->fogramp[1535], 32746);  // the last product that fits in 31 bits
    // The ramp has 12 entries per unit of distance, so index 1536 is 128 units. From there it
    // stays at 32767 instead of growing past a signed 16-bit value.
    EXPECT_EQ(r->fogramp[1536], 32767);
    EXPECT_EQ(r->fogramp[2047], 32767);
    // Entries 0 to 254 are unit vectors; the last entry, 255, is the zero vector and is checked on
    // its own below.
    for (int d = 0; d < 255; d++) {
        const float* v = r->modeldir[d];
        ASSERT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-5f) << d;
    }
    EXPECT_FLOAT_EQ(r->modeldir[0][2], -254.0f / 255.0f);
    EXPECT_EQ(r->modeldir[255][0] + r->modeldir[255][1] + r->modeldir[255][2], 0.0f);
    // The fixed-point copy is scaled by 4096 and cut toward zero: -254 / 255 * 4096 = -4079.94 is
    // stored as -4079. The fourth component holds 4096, which is 1.0 at that scale.
    EXPECT_EQ(r->modeldirfix[0][2], int16_t(-254.0f / 255.0f * 4096.0f));
    EXPECT_EQ(r->modeldirfix[7][3], 4096);
}

TEST(FrameBuffer, RowTableAndDepthBufferThatOnlyGrows) {
    auto r = std::make_unique<RenderState>();
    initrenderer(*r, CPU_ALL);
    std::vector<uint32_t> big(1280 * 1024);
    ASSERT_TRUE(voxsetframebuffer(*r, reinterpret_cast<uint8_t*>(big.data()), 1280 * 4, 1280, 1024));
    EXPECT_EQ(r->frame.depthbytes, size_t(1024) * 1280 * 4 + 256);
    // The row table has one entry more than there are rows: index 1024 is the offset just past the
    // last row.
    EXPECT_EQ(r->frame.rowoffset[1024], 1024 * 1280 * 4);
    EXPECT_EQ(r->frame.clipx, 32767 - 1280);
    EXPECT_EQ(r->frame.clipy, 32767 - 1024);
    const float* block = r->frame.depth.get();
    // A smaller frame reuses the depth block but must still rebuild the row table, because the
    // pitch changed from 5120 to 2560 bytes.
    ASSERT_TRUE(voxsetframebuffer(*r, reinterpret_cast<uint8_t*>(big.data()), 640 * 4, 640, 480));
    EXPECT_EQ(r->frame.depth.get(), block);   // the larger block is kept
    EXPECT_EQ(r->frame.rowoffset[7], 7 * 640 * 4);
    // One rule is broken per entry: width over 1280, height over 1024, a pitch of 252 bytes where
    // 64 pixels need 256, a pitch that is no multiple of 4, and a pitch of 32768, refused although
    // it is wide enough and divisible by 4.
    struct Bad {
        int pitch, w, h;
    } bad[] = {{1280 * 4, 1281, 10}, {64 * 4, 64, 1025}, {63 * 4, 64, 10}, {258, 64, 10}, {32768, 64, 10}};
    for (const Bad& b : bad)
        EXPECT_FALSE(voxsetframebuffer(*r, reinterpret_cast<uint8_t*>(big.data()), b.pitch, b.w, b.h))
            << b.pitch << " " << b.w << "x" << b.h;
}

TEST(Camera, DerivedValuesAndProjectBox) {
    Target t(640, 480);
    float eye[3] = {10, 20, 30};
    // Both angles are non-zero so that the basis is not aligned with the world axes; swapped
    // components would then show up in the sums below.
    Basis b = lookat(0.6f, 0.3f);
    t.camera(eye, b.r, b.d, b.f);
    const Camera& c = t.r->cam;
    // tl points from the eye to the top left corner of the view. The right and down vectors are
    // perpendicular to f, so the dot product leaves just the distance to the view plane, w / 2 =
    // 320.
    EXPECT_NEAR(c.tl[0] * b.f[0] + c.tl[1] * b.f[1] + c.tl[2] * b.f[2], 320.0f, 1e-3f);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(c.br[i], c.tl[i] + b.r[i] * 640 + b.d[i] * 480, 1e-3f);
    EXPECT_NEAR(c.trans[2], -(b.f[0] * 10 + b.f[1] * 20 + b.f[2] * 30), 1e-4f);

    // Along exact axes so that "1 unit ahead" is exact.
    float at[3] = {10, 20, 30};
    Basis x = levelx();
    t.camera(at, x.r, x.d, x.f);
    int x0, y0, x1, y1;
    // The half side of the box is 480 / depth: 480 at 1 unit, 48 at 10. The centre column is 320 +
    // 320 * side / ahead, so 10 across at 10 ahead gives 640. The box is not clipped to the frame,
    // and a depth below 1 sets the four outputs to -1.
    struct Case {
        float ahead, side;
        int x0, y0, x1, y1;
    } cases[] = {
        {1.0f, 0.0f, 320 - 480, 240 - 480, 320 + 480, 240 + 480},
        {0.999f, 0.0f, -1, -1, -1, -1},
        {10.0f, 10.0f, 640 - 48, 240 - 48, 640 + 48, 240 + 48},   // on the right edge of the view
    };
    for (const Case& c : cases) {
        float p[3] = {at[0] + c.ahead, at[1] + c.side, at[2]};
        projectbox(*t.r, p, x0, y0, x1, y1);
        EXPECT_EQ(x0, c.x0) << c.ahead;
        EXPECT_EQ(y0, c.y0) << c.ahead;
        EXPECT_EQ(x1, c.x1) << c.ahead;
        EXPECT_EQ(y1, c.y1) << c.ahead;
    }
}

TEST(Orientation, RotateAboutAxis) {
    float v[3] = {1, 2, 3};
    float zero[3] = {0, 0, 0};
    rotateaboutaxis(zero, v, 1.0f);
    // A zero axis must leave the vector as it was. The weights put each component in its own
    // decimal digit: 1 + 20 + 300 = 321.
    EXPECT_EQ(v[0] + v[1] * 10 + v[2] * 100, 321.0f);
    // The axis has length 5 on purpose: its length must not scale the result. A positive quarter
    // turn about +z takes +x to +y.
    float z[3] = {0, 0, 5}, x[3] = {1, 0, 0};
    rotateaboutaxis(z, x, 3.14159265f / 2);
    EXPECT_NEAR(x[0], 0.0f, 1e-6f);
    EXPECT_NEAR(x[1], 1.0f, 1e-6f);
    EXPECT_NEAR(x[2], 0.0f, 1e-6f);
}

TEST(Orientation, AnglesToBasisTurnsAboutOneAxisPerAngle) {
    const float q = 3.14159265f / 2;
    struct Case {
        const char* name;
        float a, b, c;
        float first[3], second[3], third[3];
    } cases[] = {
        // a turns first and second about third; b second and third about first; c first and third about second.
        {"a", q, 0, 0, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {"b", 0, q, 0, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"c", 0, 0, q, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // anglestobasis turns the three vectors in place, so each case starts again from the unit
        // axes. Just one angle is non-zero per case, which leaves the order of combined turns
        // untested here.
        float f[3] = {1, 0, 0}, s[3] = {0, 1, 0}, t[3] = {0, 0, 1};
        anglestobasis(f, s, t, cs.a, cs.b, cs.c);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(f[i], cs.first[i], 1e-6f);
            EXPECT_NEAR(s[i], cs.second[i], 1e-6f);
            EXPECT_NEAR(t[i], cs.third[i], 1e-6f);
        }
    }
}

}  // namespace
