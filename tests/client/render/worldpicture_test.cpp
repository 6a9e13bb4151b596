// The world renderer's pictures of fixed scenes, color and depth bytes, digested: a renderer
// made faster must still draw them to the byte, at every thread count and with SSE on and off.
// When a change of the picture is meant, the failure prints the new digests for the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "renderfixture.h"

namespace {

// Rolling ground with a bridge, a pillar, a tunnel through a ridge and a floating slab; the
// colors change from voxel to voxel, so that a pixel reading a neighbouring sample shows.
bool scene(int x, int y, int z) {
    const int ground = 40 + int(6.0 * std::sin(x * 0.13) + 5.0 * std::cos(y * 0.11));
    const bool ridge = x >= 150 && x <= 156 && z >= 26;
    const bool tunnel = y >= 95 && y <= 98 && z >= 31 && z <= 34;
    if (ridge && !tunnel) return true;
    if (z >= ground) return true;
    if (x >= 120 && x <= 140 && y >= 100 && y <= 104 && z >= 30 && z <= 32) return true;
    if (x >= 104 && x <= 112 && y >= 84 && y <= 90 && z == 20) return true;
    return x == 136 && y == 92 && z >= 18;
}

uint32_t scenecolor(int x, int y, int z) { return uint32_t(x * 2654435761u ^ y * 40503u ^ z * 977u) & 0xF0F0F0u; }

struct View {
    float eye[3];
    Basis b;
};

std::vector<View> views() {
    return {
        {{130.5f, 90.5f, 28.0f}, lookat(0.3f, 0.0f)},           // level, over the ridge's side
        {{130.5f, 90.5f, 28.0f}, levelx()},                     // exactly level
        {{128.5f, 96.5f, 29.0f}, lookat(1.9f, 0.6f)},           // down
        {{130.5f, 90.5f, 28.0f}, straightdown()},
        {{130.5f, 102.5f, 34.0f}, lookat(4.0f, -0.9f)},         // up under the bridge
        {{128.5f, 96.5f, 29.0f}, lookat(5.0f, -0.3f)},          // sideways and up
        {{146.5f, 96.5f, 32.5f}, lookat(0.05f, 0.02f)},         // into the tunnel
        {{108.2f, 87.7f, 18.0f}, lookat(2.5f, -1.2f)},          // just over the slab, up
    };
}

uint64_t digest(uint64_t h, const void* data, size_t len) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < len; i++) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Every view drawn in turn on one state, the color and depth bytes of each frame digested.
uint64_t drawviews(const TestMap& map, int w, int h, int spacing, int threads, bool sse) {
    Target t(w, h);
    t.r->sse = sse;
    setrenderthreads(*t.r, threads);
    voxsetframebuffer(*t.r, reinterpret_cast<uint8_t*>(t.px.data()), w * 4, w, h);
    t.r->rayspacing = spacing;
    uint64_t d = 14695981039346656037ull;
    for (const View& v : views()) {
        t.clear();
        t.camera(v.eye, v.b.r, v.b.d, v.b.f);
        renderworld(*t.r, map.map());
        d = digest(d, t.px.data(), t.px.size() * 4);
        d = digest(d, t.r->frame.depth.get(), size_t(w) * size_t(h) * sizeof(float));
    }
    return d;
}

TEST(WorldPicture, FixedScenesKeepTheirDigests) {
    TestMap map(scene, 0x909090, scenecolor);
    struct Case {
        int w, h, spacing;
        uint64_t want;
    } cases[] = {
        {1, 1, 1, 0x7987f0cbb80d00d5ull},     {3, 2, 1, 0x91b6cf6ef8fc8838ull},
        {3, 2, 2, 0x5d1dc43d6440ace4ull},     {203, 151, 1, 0x4d095ae8d8190bf9ull},
        {203, 151, 2, 0x17ae4220767b0dc8ull}, {203, 151, 24, 0x6a2b32c70249a091ull},
        {640, 480, 1, 0x4003b3f447342a6cull}, {640, 480, 3, 0xa8f7b5b0a7db84dbull},
        {800, 600, 1, 0xf44af91556ba4900ull},
    };
    std::string table;
    bool allright = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " spacing " << c.spacing);
        const uint64_t got = drawviews(map, c.w, c.h, c.spacing, 1, true);
        char line[96];
        std::snprintf(line, sizeof line, "{%d, %d, %d, 0x%016llxull},\n", c.w, c.h, c.spacing,
                      static_cast<unsigned long long>(got));
        table += line;
        allright = allright && got == c.want;
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(drawviews(map, c.w, c.h, c.spacing, 1, false), got) << "plain path";
        EXPECT_EQ(drawviews(map, c.w, c.h, c.spacing, 4, true), got) << "4 threads";
    }
    if (!allright) ADD_FAILURE() << "digests drawn now:\n" << table;
}

}  // namespace
