// The HUD drawn in process over a rendered frame: what the first-person view shows where.
#include <functional>
#include <utility>
#include <vector>

#include "client/game/draw.h"
#include "client/game/input.h"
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

// The signals beside the classic HUD, each checked against the same frame drawn without it.
TEST_F(HudTest, HitMarkerAndDamageEdgeShowBrieflyAndFade) {
    g->clock = 10;
    draw();
    std::vector<uint32_t> plain = frame;
    g->hitmarkertime = 9.9f;
    g->damagetime = 9.95f;
    draw();
    for (int d : {5, 8, 10}) {
        EXPECT_EQ(at(W / 2 + d, H / 2 + d), 0xFFFFFFu) << d;
        EXPECT_EQ(at(W / 2 - d - 1, H / 2 - d - 1), 0xFFFFFFu) << d;
    }
    EXPECT_EQ(at(W / 2 + 3, H / 2 + 3), plain[size_t(H / 2 + 3) * W + W / 2 + 3] & 0xFFFFFF) << "the centre stays clear";
    for (auto [x, y] : {std::pair{W / 2, 3}, std::pair{3, H / 2}, std::pair{W - 4, H / 2}, std::pair{W / 2, H - 4}}) {
        uint32_t was = plain[size_t(y) * W + x], now = at(x, y);
        EXPECT_GT(int(now >> 16 & 255), int(was >> 16 & 255)) << x << "," << y;
        EXPECT_LT(int(now >> 8 & 255), int(was >> 8 & 255)) << x << "," << y;
    }
    EXPECT_EQ(at(W / 2, 20), plain[size_t(20) * W + W / 2] & 0xFFFFFF) << "only the edge";
    g->clock = 10.5f;  // both over
    draw();
    EXPECT_EQ(frame, plain);
}

// Texts: the seconds to respawn while dead, the cost of changing in a game, the chat's target,
// the score board's headings. Each as white (or team blue) pixels in its place, absent otherwise.
TEST_F(HudTest, DeathScreenMenusChatAndScoreBoardTexts) {
    loadbox(MODEL_TEAM_B);
    loadbox(MODEL_TEAM_G);
    auto pixels = [&](int x0, int y0, int x1, int y1, uint32_t c) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += at(x, y) == c;
        return n;
    };
    struct Case { const char* what; std::function<void()> set; int x0, y0, x1, y1; uint32_t colour; };
    const Case cases[] = {
        {"respawn seconds", [&] { me().alive = 0; g->deathtime = 9; }, W / 2 - 40, H / 2 + 40, W / 2 + 40, H / 2 + 48, 0xFFFFFF},
        {"costs a life", [&] { g->teamscreen = 1; }, W / 2 - 90, H - H / 4 + 20, W / 2 + 90, H - H / 4 + 28, 0xFFFFFF},
        {"chat to the team", [&] { g->chatmode = CHAT_TEAM; }, 12, H - 110, 90, H - 102, 0xFFFFFF},
        {"score headings", [&] { keys[KEY_TAB] = 1; }, W / 4 - 57, H / 4 - 12, W / 4 + 90, H / 4 - 4, 0x0000FF},
    };
    for (const Case& c : cases) {
        me().alive = 1;
        g->teamscreen = g->chatmode = 0;
        keys[KEY_TAB] = 0;
        g->clock = 10;
        draw();
        EXPECT_EQ(pixels(c.x0, c.y0, c.x1, c.y1, c.colour), 0) << c.what << " without its cause";
        c.set();
        draw();
        EXPECT_GT(pixels(c.x0, c.y0, c.x1, c.y1, c.colour), 20) << c.what;
    }
    // While joining, changing costs nothing: no such line on the team screen.
    me().alive = 1;
    keys[KEY_TAB] = 0;
    g->joining = 1;
    g->teamscreen = 1;
    draw();
    EXPECT_EQ(pixels(W / 2 - 90, H - H / 4 + 20, W / 2 + 90, H - H / 4 + 28, 0xFFFFFF), 0);
}

// The own row of the score board stands on a dark bar, the others' do not.
TEST_F(HudTest, ScoreBoardHighlightsTheOwnRow) {
    addplayer(3, 0, "mate");
    standat(3, 256, 256);  // the same view from either slot
    keys[KEY_TAB] = 1;
    g->clock = 10;
    draw();
    int c = W / 4, own = H / 4 + 4, mate = H / 4 + 14;  // row 0 (slot 0, ours), row 1 (slot 3)
    auto brightness = [&](int x, int y) { uint32_t p = at(x, y); return int(p >> 16 & 255) + int(p >> 8 & 255) + int(p & 255); };
    EXPECT_LT(brightness(c + 40, own) + 200, brightness(c + 40, mate));
    g->local = 3;
    draw();
    EXPECT_LT(brightness(c + 40, mate) + 200, brightness(c + 40, own));
}

}  // namespace
