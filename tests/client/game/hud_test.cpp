// The HUD drawn in process over a rendered frame: what the first-person view shows where.
#include <vector>

#include "client/game/draw.h"
#include "client/render/renderer.h"
#include "tools/assetgen/kv6write.h"
#include "fixture.h"

namespace {

constexpr int W = 800, H = 600;

class HudTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        g->render = std::make_unique<RenderState>();
        ASSERT_EQ(initrenderer(*g->render, CPU_REQUIRED | CPU_SSE), 0);
        setfaceshades(*g->render);
        frame.assign(size_t(W) * H, 0);
    }

    // A grey 4 x 4 x 4 box centred on its pivot.
    void loadbox(int model) {
        VoxelGrid box;
        box.xsiz = box.ysiz = box.zsiz = 4;
        box.xpiv = box.ypiv = box.zpiv = 2;
        box.cells.assign(64, CELL_SOLID | 0x808080);
        std::vector<uint8_t> bytes = kv6encode(box);
        const char* why = nullptr;
        g->models[model] = kv6frombytes(bytes.data(), bytes.size(), &why);
        ASSERT_NE(g->models[model], nullptr) << why;
    }

    // The shade byte of the ground voxel under the local player's eye.
    void groundshade(int s) {
        uint32_t* c = voxsurface(g->world->map, int(me().eye[0]), int(me().eye[1]), GROUND);
        ASSERT_NE(c, nullptr);
        *c = (*c & 0xFFFFFF) | uint32_t(s) << 24;
    }

    // The world from the local eye, then the HUD.
    void draw() {
        RenderState& r = *g->render;
        ASSERT_TRUE(voxsetframebuffer(r, reinterpret_cast<uint8_t*>(frame.data()), W * 4, W, H));
        const Player& p = me();
        setviewcamera(r, p.eye, p.strafe, p.down, p.forward, W / 2, H / 2, W / 2);
        renderworld(r, g->world->map);
        drawhud(*g);
    }
    uint32_t at(int x, int y) const { return frame[size_t(y) * W + x] & 0xFFFFFF; }

    std::vector<uint32_t> frame;
};

TEST_F(HudTest, SettlingStripShowsTheSelectedColourWhateverTheGroundShade) {
    loadbox(MODEL_BLOCK);
    g->selectedtool = me().tool = TOOL_BLOCK;
    g->selectedcolor = me().color = 0x3F5F7F;
    g->clock = 0;
    g->toolready = 0.5f;
    // The selected block of the strip sits at (-0.035, -0.025) at depth 0.05 before the HUD eye.
    const int x = W / 2 - 280, y = H / 2 - 200;
    groundshade(127);
    draw();
    uint32_t bright = at(x, y);
    groundshade(40);
    draw();
    EXPECT_EQ(at(x, y), bright) << std::hex << "bright " << bright;
    // Blue strongest, red weakest: the selected colour's tint, not a grey.
    EXPECT_GT(bright & 0xFF, (bright >> 16) & 0xFF) << std::hex << bright;
}

}  // namespace
