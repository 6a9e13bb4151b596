// The world renderer on exact scenes built in code: sky, a floor seen straight down, the face
// shades, a bridge seen through both gaps, the map repeating behind its edge, the camera
// inside ground, the region layout looking straight down and level, and complete coverage
// for every ray spacing and view direction.
#include <gtest/gtest.h>

#include "renderfixture.h"

namespace {

constexpr uint32_t SKY = 0xC6BCDF;   // fog at full strength applied to black

// A stored color word as step 12 shades it for a face shade f.
uint32_t shaded(uint32_t word, int f) {
    int e = std::max(0, int(word >> 24) - f);
    uint32_t out = 0;
    for (int i = 0; i < 3; i++) out |= uint32_t(std::min(255, int((word >> (8 * i)) & 255) * e / 128)) << (8 * i);
    return out;
}

uint32_t stored(const TestMap& m, int x, int y, int z) {
    uint32_t* w = voxsurface(m.world->map, x, y, z);
    return w ? *w : 0;
}

bool emptymap(int, int, int) { return false; }

TEST(WorldRender, SkyWhereNothingLiesWithinViewDistance) {
    TestMap map(emptymap, 0x808080);
    Target t(160, 120);
    float eye[3] = {256.5f, 256.5f, 20.0f};
    Basis b = lookat(0.3f, -0.8f);
    t.camera(eye, b.r, b.d, b.f);
    renderworld(*t.r, map.map());
    for (int y = 0; y < t.h; y++)
        for (int x = 0; x < t.w; x++) ASSERT_EQ(t.at(x, y), SKY) << x << "," << y;
    const Camera& c = t.r->cam;
    for (auto [x, y] : {std::pair{80, 60}, std::pair{0, 0}, std::pair{159, 119}}) {
        float px = c.tl[0] + c.right[0] * x + c.down[0] * y, py = c.tl[1] + c.right[1] * x + c.down[1] * y;
        float want = 128.0f * float(RENDER_UNIT) / float(int(RENDER_UNIT / c.focal)) / std::sqrt(px * px + py * py);
        EXPECT_NEAR(t.depth(x, y), want, want * 0.002f);
    }
}

TEST(WorldRender, FlatFloorSeenStraightDown) {
    TestMap map([](int, int, int z) { return z >= 40; }, 0x406080);
    Target t(160, 120);
    float eye[3] = {256.5f, 256.5f, 30.0f};
    Basis b = straightdown();
    t.camera(eye, b.r, b.d, b.f);
    renderworld(*t.r, map.map());
    uint32_t base = shaded(stored(map, 256, 256, 40), 0);
    // Pixel (82, 61) looks along (-1, 2) horizontally and meets the floor inside the eye's
    // column, whose far boundary the plane crosses at 0.5 * sqrt(5) / 2 units: fog index 6.
    EXPECT_EQ(t.at(82, 61) & 0xFFFFFF, fogged(*t.r, base, 6));
    EXPECT_NEAR(t.depth(82, 61), 0.559f * 80.0f / std::sqrt(5.0f), 0.4f);
    // Every pixel off the vanishing point's row and column shows the floor, fogged by the
    // horizontal distance of the point it sees (to within the column it lies in).
    for (int y = 0; y < t.h; y++)
        for (int x = 0; x < t.w; x++) {
            if (x == 80 || y == 60) continue;
            float hd = 10.0f * std::hypot(float(x - 80), float(y - 60)) / 80.0f;
            ASSERT_LE(rgbdiff(t.at(x, y), fogged(*t.r, base, int(hd * 12))), 4) << x << "," << y;
        }
}

// A pillar (column 256, 256 from z = 20) and, away from it, a slab overhead (z 10..11).
bool pillarandslab(int x, int y, int z) {
    if (x == 256 && y == 256 && z >= 20) return true;
    return x >= 300 && x < 340 && y >= 300 && y < 340 && z >= 10 && z <= 11;
}

TEST(WorldRender, FaceShadesOfTheFourSidesAndACeiling) {
    TestMap map(pillarandslab, 0x60A0C0);
    struct Case {
        const char* name;
        float eye[3];
        Basis b;
        int face, vz;
        float dist;
    } cases[] = {
        {"towards +x", {250.5f, 256.5f, 30.5f}, levelx(), 32, 30, 5.5f},
        {"towards -x", {261.5f, 256.5f, 30.5f}, Basis{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, 32, 30, 4.5f},
        {"towards +y", {256.5f, 250.5f, 30.5f}, Basis{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, 16, 30, 5.5f},
        {"towards -y", {256.5f, 262.5f, 30.5f}, Basis{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, 48, 30, 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target t(160, 120);
        t.camera(c.eye, c.b.r, c.b.d, c.b.f);
        renderworld(*t.r, map.map());
        uint32_t want = fogged(*t.r, shaded(stored(map, 256, 256, c.vz), c.face), int(c.dist * 12));
        EXPECT_LE(rgbdiff(t.at(80, 61), want), 2);
    }
    // Looking straight up under the slab: its underside, ceiling shade 64 at the eye's column.
    Target t(160, 120);
    float eye[3] = {320.5f, 320.5f, 20.5f};
    Basis up{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    t.camera(eye, up.r, up.d, up.f);
    renderworld(*t.r, map.map());
    uint32_t want = fogged(*t.r, shaded(stored(map, 320, 320, 11), 64), 6);
    EXPECT_LE(rgbdiff(t.at(82, 61), want), 1);
}

// Ground at 50, a bridge (z 36..37) across the view at y 262..265.
bool groundandbridge(int x, int y, int z) {
    if (z >= 50) return true;
    return x >= 230 && x <= 282 && y >= 262 && y <= 265 && z >= 36 && z <= 37;
}

TEST(WorldRender, BridgeSeenThroughBothGaps) {
    auto color = [](int, int, int z) -> uint32_t { return z < 50 ? 0xC03020 : 0x30A040; };
    TestMap map(groundandbridge, 0, color);
    Target t(160, 120, false);
    float eye[3] = {256.5f, 250.5f, 36.5f};
    Basis b{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    t.camera(eye, b.r, b.d, b.f);
    renderworld(*t.r, map.map());
    EXPECT_EQ(t.at(80, 45) & 0xFFFFFF, SKY);                                   // over the bridge
    EXPECT_LE(rgbdiff(t.at(80, 63), fogged(*t.r, 0xC03020, 138)), 3);         // its face, 11.5 away
    // Below it the ground beyond: row 100 reaches z = 50 at 27 units, behind the bridge.
    EXPECT_LE(rgbdiff(t.at(80, 100), fogged(*t.r, 0x30A040, 27 * 12)), 6);
    EXPECT_GT(t.depth(80, 100), 20.0f);
}

TEST(WorldRender, MapRepeatsBehindItsEdge) {
    auto solid = [](int x, int, int z) { return z >= 50 || (x >= 2 && x <= 4 && z >= 20); };
    TestMap map(solid, 0, [](int x, int, int) -> uint32_t { return x <= 4 ? 0xE0E020 : 0x204020; });
    Target t(160, 120, false);
    float eye[3] = {509.5f, 256.5f, 30.5f};
    Basis b = levelx();
    t.camera(eye, b.r, b.d, b.f);
    renderworld(*t.r, map.map());
    EXPECT_LE(rgbdiff(t.at(80, 61), fogged(*t.r, 0xE0E020, 54)), 2);   // x = 514 is x = 2
    EXPECT_NEAR(t.depth(80, 61), 4.5f, 0.1f);
}

TEST(WorldRender, CameraInsideGroundLeavesTheFrameUntouched) {
    auto solid = [](int, int, int z) { return z >= 50 || (z >= 20 && z <= 24); };
    TestMap map(solid, 0x808080);
    for (float z : {55.5f, 22.5f}) {
        Target t(64, 48);
        float eye[3] = {100.5f, 100.5f, z};
        Basis b = lookat(0.4f, 0.3f);
        t.camera(eye, b.r, b.d, b.f);
        renderworld(*t.r, map.map());
        for (int i = 0; i < t.w * t.h; i++) {
            ASSERT_EQ(t.px[size_t(i)], SENTINEL);
            ASSERT_EQ(t.r->frame.depth[size_t(i)], FAR_DEPTH);
        }
    }
}

// Rolling terrain with a ridge and an overhang, for coverage checks.
bool relief(int x, int y, int z) {
    int ground = 40 + int(6.0 * std::sin(x * 0.13) + 5.0 * std::cos(y * 0.11));
    if (z >= ground) return true;
    return x >= 120 && x <= 140 && y >= 100 && y <= 104 && z >= 30 && z <= 32;
}

// Looking straight down the vanishing point is the frame's centre and all four regions are
// triangles with their apex there; looking exactly level it lies 32000 pixels below the view
// centre, the side regions come out empty and the top region's rays cover the whole top edge.
// Either way every pixel is written (level: there is no skipped band on the screen at all).
TEST(WorldRender, RegionLayoutStraightDownAndLevel) {
    TestMap map(relief, 0x909090);
    float eye[3] = {130.5f, 90.5f, 28.0f};
    for (int spacing : {1, 5}) {
        SCOPED_TRACE(testing::Message() << "spacing " << spacing);
        Target t(160, 120);
        t.r->rayspacing = spacing;
        Basis b = straightdown();
        t.camera(eye, b.r, b.d, b.f);
        WorldLayout lay;
        worldlayout(*t.r, lay);
        EXPECT_EQ(lay.cx, 80.0);
        EXPECT_EQ(lay.cy, 60.0);
        EXPECT_EQ(lay.look, 1);
        for (int side : {WORLD_TOP, WORLD_RIGHT, WORLD_BOTTOM, WORLD_LEFT}) {
            SCOPED_TRACE(side);
            const WorldRegion& g = lay.region[side];
            double apex = side == WORLD_TOP || side == WORLD_BOTTOM ? lay.cx : lay.cy;
            EXPECT_TRUE(g.on);
            EXPECT_GE(g.n, 1);
            EXPECT_LT(g.e0, apex);
            EXPECT_GT(g.e1, apex);
        }
        // Neighbouring triangles share their corner split: the top and left edge points of
        // the top-left split lie on one line through the vanishing point, and so on round.
        const WorldRegion* g = lay.region;
        double left = -spacing, top = -spacing, right = 159 + spacing, bottom = 119 + spacing;
        auto collinear = [&](double ax, double ay, double bx, double by) {
            return std::fabs((ax - lay.cx) * (by - lay.cy) - (ay - lay.cy) * (bx - lay.cx)) < 1e-6;
        };
        EXPECT_TRUE(collinear(g[WORLD_TOP].e0, top, left, g[WORLD_LEFT].e0));
        EXPECT_TRUE(collinear(g[WORLD_TOP].e1, top, right, g[WORLD_RIGHT].e0));
        EXPECT_TRUE(collinear(g[WORLD_BOTTOM].e1, bottom, right, g[WORLD_RIGHT].e1));
        EXPECT_TRUE(collinear(g[WORLD_BOTTOM].e0, bottom, left, g[WORLD_LEFT].e1));
        renderworld(*t.r, map.map());
        for (int y = 0; y < t.h; y++)
            for (int x = 0; x < t.w; x++)
                if (x != 80 && y != 60) {
                    ASSERT_NE(t.at(x, y), SENTINEL) << x << "," << y;
                }

        Target l(160, 120);
        l.r->rayspacing = spacing;
        Basis lv = levelx();
        l.camera(eye, lv.r, lv.d, lv.f);
        worldlayout(*l.r, lay);
        EXPECT_EQ(lay.cx, 80.0);
        EXPECT_EQ(lay.cy, 60.0 + 32000.0);
        const WorldRegion& tg = lay.region[WORLD_TOP];
        EXPECT_GE(tg.n, 160 / spacing);
        EXPECT_LE(tg.e0, left);
        EXPECT_GE(tg.e1, right);
        for (int side : {WORLD_RIGHT, WORLD_BOTTOM, WORLD_LEFT}) EXPECT_EQ(lay.region[side].n, 0) << side;
        renderworld(*l.r, map.map());
        for (int y = 0; y < l.h; y++)
            for (int x = 0; x < l.w; x++) ASSERT_NE(l.at(x, y), SENTINEL) << x << "," << y;
    }
}

TEST(WorldRender, EveryPixelWrittenForAnySpacingAndDirection) {
    TestMap map(relief, 0x909090);
    struct Pose {
        float yaw, pitch;
    } poses[] = {{0.0f, 0.0f}, {1.1f, 0.785f}, {2.5f, -0.785f}, {4.0f, 0.2f}, {5.5f, -0.1f}, {0.7f, 1.5707964f}};
    for (int spacing : {1, 3, 24}) {
        for (const Pose& p : poses) {
            SCOPED_TRACE(testing::Message() << "spacing " << spacing << " yaw " << p.yaw << " pitch " << p.pitch);
            Target t(200, 150);
            t.r->rayspacing = spacing;
            float eye[3] = {130.5f, 90.5f, 28.0f};
            Basis b = lookat(p.yaw, p.pitch);
            if (p.pitch > 1.5f) b = straightdown();
            t.camera(eye, b.r, b.d, b.f);
            renderworld(*t.r, map.map());
            // The row and column through an on-screen vanishing point may stay unwritten.
            WorldLayout lay;
            worldlayout(*t.r, lay);
            double cx = lay.cx, cy = lay.cy;
            int missing = 0, firstmiss = -1;
            for (int y = 0; y < t.h; y++)
                for (int x = 0; x < t.w; x++)
                    if (t.at(x, y) == SENTINEL && std::fabs(y - cy) > 1.0 && std::fabs(x - cx) > 1.0)
                        missing++, firstmiss = firstmiss < 0 ? y * 1000 + x : firstmiss;
            EXPECT_EQ(missing, 0) << "first at y*1000+x " << firstmiss << " cx " << cx << " cy " << cy;
        }
    }
}

// Two frames of the same size hold the same color and depth bytes.
void expectsamebytes(const Target& a, const Target& b) {
    ASSERT_EQ(a.px, b.px);
    ASSERT_EQ(std::memcmp(a.r->frame.depth.get(), b.r->frame.depth.get(), sizeof(float) * size_t(a.w) * size_t(a.h)), 0);
}

// The fill's SSE2 path and its plain path write the same bytes, color and depth, in every
// region (up, level, down and sideways views, odd widths so runs end off a group of four).
TEST(WorldRender, SimdAndPlainFillAgree) {
    TestMap map(relief, 0x909090);
    struct Pose {
        float yaw, pitch;
    } poses[] = {{0.3f, 0.0f}, {1.9f, 0.6f}, {3.4f, -0.7f}, {5.0f, 1.2f}, {2.2f, -1.3f}};
    for (const Pose& p : poses) {
        SCOPED_TRACE(testing::Message() << "yaw " << p.yaw << " pitch " << p.pitch);
        Target a(203, 151), b(203, 151);
        a.r->sse = true;
        b.r->sse = false;
        float eye[3] = {128.5f, 96.5f, 29.0f};
        Basis v = lookat(p.yaw, p.pitch);
        a.camera(eye, v.r, v.d, v.f);
        b.camera(eye, v.r, v.d, v.f);
        renderworld(*a.r, map.map());
        renderworld(*b.r, map.map());
        expectsamebytes(a, b);
    }
}

// Nothing of an earlier frame shows through: a state that has just drawn another scene (its
// scratch full of other samples) draws a scene exactly as a fresh state does. The poses put
// the skyline of the relief across the top region, so strips of one batch see different
// amounts of sky.
TEST(WorldRender, FrameDoesNotDependOnEarlierFrames) {
    TestMap map(relief, 0x909090);
    struct Pose {
        float yaw, pitch;
    } poses[] = {{0.0f, 0.0f}, {2.5f, -0.4f}, {4.0f, 0.15f}, {5.5f, -0.9f}, {1.0f, 1.0f}};
    for (int spacing : {1, 3}) {
        for (const Pose& p : poses) {
            SCOPED_TRACE(testing::Message() << "spacing " << spacing << " yaw " << p.yaw << " pitch " << p.pitch);
            Target fresh(201, 149), used(201, 149);
            fresh.r->rayspacing = spacing;
            used.r->rayspacing = spacing;
            float low[3] = {100.5f, 120.5f, 33.0f};
            Basis down = lookat(p.yaw + 1.0f, 0.5f);
            used.camera(low, down.r, down.d, down.f);
            renderworld(*used.r, map.map());
            used.clear();
            float eye[3] = {130.5f, 90.5f, 28.0f};
            Basis b = lookat(p.yaw, p.pitch);
            fresh.camera(eye, b.r, b.d, b.f);
            used.camera(eye, b.r, b.d, b.f);
            renderworld(*fresh.r, map.map());
            renderworld(*used.r, map.map());
            expectsamebytes(fresh, used);
        }
    }
}

}  // namespace
