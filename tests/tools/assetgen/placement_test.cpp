// The models placed the way the client places them: the soldier's parts stack inside the
// player's box, held items land in the right hand, and the renderer draws the first-person
// items in the lower right of the view and the selection models apart in their halves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "client/render/renderer.h"
#include "tests/tools/assetgen/generatedassets.h"

namespace {

constexpr int XRES = 800, YRES = 600;
constexpr uint32_t SKIN = 0xD8A47C;

// World z (down) of the top and the bottom of a part placed at height posz with voxel size s.
struct Span { float top, bottom; };
Span vertical(const KV6Model& m, float posz, float s) {
    int lo = m.zsiz, hi = 0;
    for (const VoxelAt& v : voxelsof(m)) { lo = std::min(lo, v.z); hi = std::max(hi, v.z + 1); }
    return {posz + (lo - m.zpiv) * s, posz + (hi - m.zpiv) * s};
}

// The pixels one model instance covers, drawn by the renderer into an empty 800 x 600 frame.
struct Drawn {
    int count = 0, left = XRES, right = -1, top = YRES, bottom = -1;
    double sumx = 0, sumy = 0;
};

class HudFrame {
public:
    HudFrame() : r(std::make_unique<RenderState>()), pixels(static_cast<size_t>(XRES) * YRES * 4) {
        EXPECT_EQ(initrenderer(*r, CPU_REQUIRED | CPU_SSE), 0);
        EXPECT_TRUE(voxsetframebuffer(*r, pixels.data(), XRES * 4, XRES, YRES));
        const float pos[3] = {0, 0, -0.1f}, right[3] = {1, 0, 0}, down[3] = {0, 1, 0}, fwd[3] = {0, 0, 1};
        setviewcamera(*r, pos, right, down, fwd, XRES / 2, YRES / 2, XRES / 2);  // the HUD camera
    }
    Drawn draw(const ModelInstance& inst) {
        float* depth = r->frame.depth.get();
        for (int i = 0; i < XRES * YRES; i++) depth[i] = 1e30f;
        drawmodel(*r, inst, false, nullptr);
        Drawn d;
        for (int y = 0; y < YRES; y++)
            for (int x = 0; x < XRES; x++)
                if (depth[y * XRES + x] < 1e29f) {
                    d.count++;
                    d.sumx += x; d.sumy += y;
                    d.left = std::min(d.left, x); d.right = std::max(d.right, x);
                    d.top = std::min(d.top, y); d.bottom = std::max(d.bottom, y);
                }
        return d;
    }
private:
    std::unique_ptr<RenderState> r;
    std::vector<uint8_t> pixels;
};

ModelInstance hudinstance(KV6Model* m, float x, float y, float z, float s) {
    ModelInstance inst{};
    inst.pos[0] = x; inst.pos[1] = y; inst.pos[2] = z;
    inst.xaxis[0] = -s;  // right (-s, 0, 0), down (0, 0, s), forward (0, s, 0)
    inst.yaxis[2] = s;
    inst.zaxis[1] = s;
    inst.model = m;
    return inst;
}

}  // namespace

TEST(Placement, SoldierFitsThePlayersBoxStandingAndCrouched) {
    LoadedModel head("PLAYERHEAD"), torso("PLAYERTORSO"), leg("PLAYERLEG"), torsoc("PLAYERTORSOC"), legc("PLAYERLEGC");
    ASSERT_TRUE(head.model && torso.model && leg.model && torsoc.model && legc.model);
    // Eye at z 0; the box runs from -0.45 to 2.25 standing and to 1.35 crouched.
    Span h = vertical(*head.model, 0.3f, 0.1f), t = vertical(*torso.model, 0.3f, 0.1f), l = vertical(*leg.model, 1.1f, 0.1f);
    EXPECT_GE(h.top, -0.46f);
    EXPECT_LT(h.top, 0.0f);                 // the eye lies inside the head
    EXPECT_GT(h.bottom, 0.0f);
    EXPECT_GE(t.bottom, l.top);             // no gap at the hips
    EXPECT_NEAR(l.bottom, 2.25f, 0.06f);    // boots on the ground
    Span tc = vertical(*torsoc.model, 0.3f, 0.1f), lc = vertical(*legc.model, 0.7f, 0.1f);
    EXPECT_GE(tc.bottom, lc.top);
    EXPECT_NEAR(lc.bottom, 1.35f, 0.06f);
}

TEST(Placement, ObjectsStandOnTheGroundAndSpinAboutTheirMiddle) {
    const char* grounded[] = {"INTEL", "CP", "TEAM", "PLAYERDEAD"};
    for (const char* name : grounded) {
        LoadedModel m(name);
        ASSERT_NE(m.model, nullptr);
        EXPECT_NEAR(vertical(*m.model, 0.0f, 1.0f).bottom, 0.0f, 0.01f) << name;
        EXPECT_NEAR(m.model->xpiv, m.model->xsiz / 2.0f, 0.51f) << name;
        EXPECT_NEAR(m.model->ypiv, m.model->ysiz / 2.0f, 0.51f) << name;
    }
}

// Other players hold items with the arms' position and 0.65 of their axes, the item's pivot
// moved by the client's fixed offsets; the item must then touch the right hand.
TEST(Placement, HeldItemsLandInTheRightHand) {
    struct Held { const char* name; float dx, dy, dz; };
    const Held items[] = {{"SPADE", 6, -12, 2}, {"PICKAXE", 6, -12, 2}, {"BLOCK", 5, -13, 0},
                          {"GRENADE", 5, -13, 0}, {"SEMI", 6, -18, 0}, {"SMG", 6, -18, 0}};
    LoadedModel arms("PLAYERARMS");
    ASSERT_NE(arms.model, nullptr);
    // Arms at the shoulders, 0.1 units per voxel; model x runs to the soldier's left.
    std::vector<std::array<float, 3>> hand;
    for (const VoxelAt& v : voxelsof(*arms.model))
        if ((v.voxel->color & 0xFFFFFF) == SKIN && v.x < arms.model->xsiz / 2)
            hand.push_back({(v.x + 0.5f - arms.model->xpiv) * 0.1f, (v.y + 0.5f - arms.model->ypiv) * 0.1f,
                            (v.z + 0.5f - arms.model->zpiv) * 0.1f});
    ASSERT_FALSE(hand.empty());
    for (const Held& item : items) {
        LoadedModel m(item.name);
        ASSERT_NE(m.model, nullptr);
        float nearest = 1e9f;
        for (const VoxelAt& v : voxelsof(*m.model)) {
            float p[3] = {(v.x + 0.5f - m.model->xpiv - item.dx) * 0.065f, (v.y + 0.5f - m.model->ypiv - item.dy) * 0.065f,
                          (v.z + 0.5f - m.model->zpiv - item.dz) * 0.065f};
            for (const auto& h : hand)
                nearest = std::min(nearest, std::hypot(p[0] - h[0], p[1] - h[1], p[2] - h[2]));
        }
        EXPECT_LT(nearest, 0.12f) << item.name << " is held away from the hand";
    }
}

TEST(Placement, FirstPersonItemsShowInTheLowerRight) {
    HudFrame frame;
    const char* items[] = {"SPADE", "PICKAXE", "BLOCK", "SEMI", "SMG", "GRENADE"};
    for (const char* name : items) {
        LoadedModel m(name);
        ASSERT_NE(m.model, nullptr);
        // The resting first-person offset: (0.05, 0.05, 0), 0.005 units per voxel.
        Drawn d = frame.draw(hudinstance(m.model, 0.05f, 0.05f, 0.0f, 0.005f));
        ASSERT_GT(d.count, XRES * YRES / 100) << name << " is hardly visible";
        EXPECT_GT(d.sumx / d.count, XRES * 0.55) << name;
        EXPECT_GT(d.sumy / d.count, YRES * 0.55) << name;
        EXPECT_GT(d.left, XRES / 2 + 16) << name << " covers the crosshair";
        EXPECT_LT(d.count, XRES * YRES / 4) << name << " fills the view";
    }
}

TEST(Placement, SelectionScreenModelsStayInTheirHalvesWhileSpinning) {
    HudFrame frame;
    struct Pair { const char* left; const char* right; float x, y, z; };
    const Pair screens[] = {{"TEAM", "TEAM", 0.006f, 0.005f, -0.0875f}, {"SEMI", "SMG", 0.012f, 0.01f, -0.075f}};
    for (const Pair& p : screens) {
        LoadedModel left(p.left), right(p.right);
        ASSERT_TRUE(left.model && right.model);
        for (float clock = 0.0f; clock < 6.3f; clock += 0.7f) {
            ModelInstance a = hudinstance(left.model, -p.x, p.y, p.z, 0.0005f);
            ModelInstance b = hudinstance(right.model, p.x, p.y, p.z, 0.0005f);
            anglestobasis(a.xaxis, a.yaxis, a.zaxis, clock, 0, 0);
            anglestobasis(b.xaxis, b.yaxis, b.zaxis, clock, 0, 0);
            Drawn da = frame.draw(a), db = frame.draw(b);
            ASSERT_GT(da.count, 0);
            ASSERT_GT(db.count, 0);
            EXPECT_LT(da.right, XRES / 2) << p.left << " at " << clock;
            EXPECT_GE(db.left, XRES / 2) << p.right << " at " << clock;
            EXPECT_GT(std::min(da.left, da.top), 0) << p.left << " leaves the screen at " << clock;
            EXPECT_LT(db.right, XRES - 1) << p.right << " leaves the screen at " << clock;
            EXPECT_LT(std::max(da.bottom, db.bottom), YRES - 1) << " at " << clock;
        }
    }
}
