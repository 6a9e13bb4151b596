// The world renderer on several threads draws exactly what it draws on one: color and depth
// bytes alike, for every frame size, ray spacing, view and SSE setting, frame after frame on
// the same state, and after the map has been edited between frames. Also how the `threads`
// setting resolves.
#include <gtest/gtest.h>

#include <thread>

#include "renderfixture.h"

namespace {

// Rolling terrain with a ridge, an overhang and a pillar (walls, two gaps, sky behind).
bool hillsandbridge(int x, int y, int z) {
    int ground = 40 + int(6.0 * std::sin(x * 0.13) + 5.0 * std::cos(y * 0.11));
    if (z >= ground) return true;
    if (x >= 120 && x <= 140 && y >= 100 && y <= 104 && z >= 30 && z <= 32) return true;
    return x == 136 && y == 92 && z >= 18;
}

// One frame's color and depth bytes.
struct Picture {
    std::vector<uint32_t> px;
    std::vector<float> depth;
    bool operator==(const Picture&) const = default;
};

// A renderer state drawing with a given number of threads into its own frame.
struct Drawer {
    Target t;
    Drawer(int w, int h, int threads, bool sse) : t(w, h) {
        t.r->sse = sse;
        setrenderthreads(*t.r, threads);
        // Frame bound again as the game does each frame, now with the threads known.
        voxsetframebuffer(*t.r, reinterpret_cast<uint8_t*>(t.px.data()), w * 4, w, h);
    }
    Picture draw(const VoxelMap& m, const float eye[3], const Basis& b, int spacing) {
        t.clear();
        t.r->rayspacing = spacing;
        t.camera(eye, b.r, b.d, b.f);
        renderworld(*t.r, m);
        return Picture{t.px, std::vector<float>(t.r->frame.depth.get(), t.r->frame.depth.get() + t.w * t.h)};
    }
};

struct View {
    const char* name;
    float eye[3];
    Basis b;
};

std::vector<View> views() {
    return {
        {"level", {130.5f, 90.5f, 28.0f}, lookat(0.3f, 0.0f)},
        {"exactly level", {130.5f, 90.5f, 28.0f}, levelx()},
        {"down", {128.5f, 96.5f, 29.0f}, lookat(1.9f, 0.6f)},
        {"straight down", {130.5f, 90.5f, 28.0f}, straightdown()},
        {"up under the overhang", {130.5f, 102.5f, 34.0f}, lookat(4.0f, -0.9f)},
        {"sideways and up", {128.5f, 96.5f, 29.0f}, lookat(5.0f, -0.3f)},
    };
}

TEST(WorldThreads, EveryThreadCountDrawsTheSameBytes) {
    TestMap map(hillsandbridge, 0x909090);
    struct Size {
        int w, h;
        std::vector<int> spacings;
    } sizes[] = {{1, 1, {1, 24}}, {3, 2, {1, 2}}, {203, 151, {1, 2, 24}}, {640, 480, {1, 3}}};
    for (const Size& sz : sizes)
        for (bool sse : {true, false}) {
            // One state per thread count for every view in turn: each frame also starts from
            // the scratch the one before left.
            Drawer one(sz.w, sz.h, 1, sse);
            std::vector<std::unique_ptr<Drawer>> many;
            for (int threads : {2, 3, 4, 8}) many.push_back(std::make_unique<Drawer>(sz.w, sz.h, threads, sse));
            for (int spacing : sz.spacings)
                for (const View& v : views()) {
                    SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << " spacing " << spacing << " "
                                                    << v.name << (sse ? " SSE" : " plain"));
                    Picture want = one.draw(map.map(), v.eye, v.b, spacing);
                    for (auto& d : many)
                        ASSERT_TRUE(d->draw(map.map(), v.eye, v.b, spacing) == want) << d->t.r->threads << " threads";
                }
        }
}

// The game edits the map between frames: renderworld must have finished with it (and with
// the scratch) when it returns, and the next frame shows the edit as one thread does.
TEST(WorldThreads, EditsBetweenFramesShowInTheNextFrame) {
    TestMap map(hillsandbridge, 0x909090);
    Drawer one(320, 240, 1, true), four(320, 240, 4, true);
    const float eye[3] = {130.5f, 90.5f, 28.0f};
    const Basis b = lookat(1.2f, 0.2f);
    Picture before = four.draw(map.map(), eye, b, 1);
    for (int i = 0; i < 12; i++) voxbuild(*map.world, 132 + i, 96, 30, 0xC04020);
    voxblast(*map.world, 134, 99, 38);
    Picture after = four.draw(map.map(), eye, b, 1);
    EXPECT_FALSE(after == before);
    EXPECT_TRUE(after == one.draw(map.map(), eye, b, 1));
}

TEST(WorldThreads, SettingResolvesToTheThreadsThatDraw) {
    const int cores = int(std::thread::hardware_concurrency());
    struct Case {
        int setting, want;
    } cases[] = {{1, 1}, {2, 2}, {8, 8}, {9, 8}, {100, 8}, {-1, 1}, {0, std::clamp(cores, 1, RENDER_MAX_THREADS)}};
    for (const Case& c : cases) {
        auto r = std::make_unique<RenderState>();
        ASSERT_EQ(initrenderer(*r, CPU_ALL), 0);
        EXPECT_EQ(setrenderthreads(*r, c.setting), c.want) << "setting " << c.setting;
        EXPECT_EQ(r->threads, c.want);
        // Started again with another count (the old workers stop).
        EXPECT_EQ(setrenderthreads(*r, 3), 3);
    }
}

}  // namespace
