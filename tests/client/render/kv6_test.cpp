// KV6 models: the loader's refusals, drawing rules (hidden faces, the eye plane, depth ties,
// fog), the view test against each side plane and the ray test against the model's box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <cstring>
#include <string>
#include <vector>

#include "renderfixture.h"

namespace {

// One voxel of a test model. vis has a bit per face: 63 shows all six, 0 hides the voxel
// completely.
struct Vox {
    int x, y, z;
    uint32_t color;
    uint8_t vis, dir;
};

// KV6 file bytes for the voxels (any order; written sorted by x, y, z).
std::vector<uint8_t> kv6bytes(int xs, int ys, int zs, std::vector<Vox> vox, float piv[3] = nullptr) {
    // The file stores no x or y for a voxel. They follow from the column counts at the end, so the
    // voxels must be written in this order or they would land in other columns.
    std::sort(vox.begin(), vox.end(), [](const Vox& a, const Vox& b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    });
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    // The header takes 32 bytes: these 16, then 12 for the pivot and 4 for the voxel count. The
    // malformed-file test patches bytes by these offsets.
    int32_t head[4] = {0x6C78764B, xs, ys, zs};
    put(head, 16);
    float pv[3] = {0, 0, 0};
    if (piv) std::memcpy(pv, piv, sizeof pv);
    put(pv, 12);
    int32_t n = int32_t(vox.size());
    put(&n, 4);
    for (const Vox& v : vox) {
        // Eight bytes per voxel: color 4, z 2, vis 1 and dir 1.
        KV6Voxel k{v.color, uint16_t(v.z), v.vis, v.dir};
        put(&k, 8);
    }
    // First the voxels per x slab as 32-bit counts, then the voxels per (x, y) column as 16-bit
    // counts with y running fastest. Both sets must add up to the number of voxels.
    for (int x = 0; x < xs; x++) {
        uint32_t c = 0;
        for (const Vox& v : vox) c += v.x == x;
        put(&c, 4);
    }
    for (int x = 0; x < xs; x++)
        for (int y = 0; y < ys; y++) {
            uint16_t c = 0;
            for (const Vox& v : vox) c += v.x == x && v.y == y;
            put(&c, 2);
        }
    return out;
}

// Loads bytes that are expected to be valid. EXPECT is used because ASSERT cannot return from a
// function with a result, so a null can reach the caller. The caller releases the model with
// freekv6.
KV6Model* model(const std::vector<uint8_t>& bytes) {
    const char* reason = nullptr;
    KV6Model* m = kv6frombytes(bytes.data(), bytes.size(), &reason);
    EXPECT_NE(m, nullptr) << reason;
    return m;
}

// Places a model with its axes along the world's, one voxel being scale units wide. The instance
// just points to the model, so the model must be freed after the last use of the instance.
ModelInstance place(KV6Model* m, float x, float y, float z, float scale = 1.0f) {
    ModelInstance inst{};
    inst.pos[0] = x;
    inst.pos[1] = y;
    inst.pos[2] = z;
    inst.xaxis[0] = inst.yaxis[1] = inst.zaxis[2] = scale;
    inst.model = m;
    return inst;
}

int countnot(const Target& t, uint32_t c) {
    int n = 0;
    for (uint32_t p : t.px) n += p != c;
    return n;
}

TEST(KV6Load, RefusesMalformedFiles) {
    // 64 bytes in all: header 0 to 31, voxels 32 to 47, slab counts 48 to 55, column counts 56 to
    // 63. Each bad file below is a copy of this one with a single kind of damage.
    std::vector<uint8_t> good = kv6bytes(2, 2, 2, {{0, 0, 0, 0xFF0000, 63, 0}, {1, 1, 1, 0x00FF00, 63, 1}});
    auto with = [&](size_t off, int32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + off, &v, 4);
        return b;
    };
    std::vector<uint8_t> shortfile(good.begin(), good.end() - 1);
    std::vector<uint8_t> badz = good;
    uint16_t z = 2;
    std::memcpy(badz.data() + 32 + 8 + 4, &z, 2);   // second voxel's z = zsiz
    // The slab counts 2 and 0 still add up to two voxels, but each slab's columns hold one, so
    // checking the total alone would miss this.
    std::vector<uint8_t> badslab = good;
    uint32_t slab0 = 2, slab1 = 0;
    std::memcpy(badslab.data() + 48, &slab0, 4);      // xlen says 2, 0; ylen says 1, 1
    std::memcpy(badslab.data() + 52, &slab1, 4);
    // Here slab and column counts agree with each other, and just their sum contradicts the
    // header. Offset 62 is the last column count, 56 + 3 * 2.
    std::vector<uint8_t> badcount = good;               // xlen 1, 0 and ylen 1, 0, 0, 0: one voxel of two
    std::memcpy(badcount.data() + 52, &slab1, 4);
    uint16_t zero = 0;
    std::memcpy(badcount.data() + 62, &zero, 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), "shorter than its header"},
        {"body cut", shortfile, "shorter than its header promises"},
        {"xsiz 0", with(4, 0), "size"},
        {"ysiz negative", with(8, -3), "size"},
        {"zsiz 1024", with(12, 1024), "size"},
        {"numvoxs negative", with(28, -1), "negative"},
        {"slab counts wrong", badslab, "column counts"},
        {"voxel count wrong", badcount, "slab counts"},
        {"voxel z too big", badz, "voxel z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* reason = nullptr;
        EXPECT_EQ(kv6frombytes(c.bytes.data(), c.bytes.size(), &reason), nullptr);
        // This must stop the test when no reason was set, because building a std::string from a
        // null pointer is undefined.
        ASSERT_NE(reason, nullptr);
        EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
    }
    // The undamaged bytes must load; otherwise the refusals above could have come from something
    // the files share.
    KV6Model* m = model(good);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->numvoxs, 2);
    EXPECT_EQ(m->voxels[1].color, 0x00FF00u);
    EXPECT_EQ(m->xlen[1], 1u);
    // Column counts are indexed by x * ysiz + y, so entry 3 is x = 1, y = 1.
    EXPECT_EQ(m->ylen[3], 1u);
    freekv6(m);
}

TEST(KV6Load, ReadsAFileAndReportsAMissingOne) {
    std::vector<uint8_t> bytes = kv6bytes(1, 1, 3, {{0, 0, 2, 0x123456, 1, 7}});
    std::string path = testing::TempDir() + "/one.kv6";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const char* reason = nullptr;
    KV6Model* m = loadkv6(path.c_str(), &reason);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->voxels[0].z, 2);
    EXPECT_EQ(m->voxels[0].dir, 7);
    freekv6(m);
    EXPECT_EQ(loadkv6((path + ".missing").c_str(), &reason), nullptr);
    EXPECT_NE(reason, nullptr);
}

// Eye at (100, 100, 30) looking along +x into a 160 x 120 frame. The view axis meets pixel (80,
// 60), and a point's offset in pixels is 80 * side / depth. googletest builds a new fixture for
// each test, so no pixels or depths carry over.
class ModelDraw : public testing::Test {
protected:
    Target t{160, 120};
    void SetUp() override {
        float eye[3] = {100.0f, 100.0f, 30.0f};
        Basis b = levelx();
        t.camera(eye, b.r, b.d, b.f);
    }
};

TEST_F(ModelDraw, AllHiddenVoxelsDrawNothing) {
    KV6Model* m = model(kv6bytes(2, 2, 2, {{0, 0, 0, 0xFF0000, 0, 0}, {1, 0, 0, 0xFF0000, 0, 0},
                                           {0, 1, 1, 0xFF0000, 0, 0}, {1, 1, 1, 0xFF0000, 0, 0}}));
    // The 2-unit box is centred on the view axis, 10 units ahead, so it would be seen if hidden
    // voxels were drawn.
    ModelInstance inst = place(m, 110.0f, 99.0f, 29.0f);
    drawmodel(*t.r, inst, false, nullptr);
    EXPECT_EQ(countnot(t, SENTINEL), 0);
    freekv6(m);
}

TEST_F(ModelDraw, VoxelStraddlingTheEyePlaneIsNotDrawn) {
    KV6Model* m = model(kv6bytes(1, 1, 1, {{0, 0, 0, 0xFF0000, 63, 0}}));
    // A voxel of 0.25 units beside the view axis, its -y face towards the eye: spanning
    // depths -0.1 .. 0.15 it is not drawn at all; moved to 0.3 .. 0.55 it is.
    for (auto [x, drawn] : {std::pair{99.9f, false}, std::pair{100.3f, true}}) {
        t.clear();
        // At x = 100.3 the side face, 0.25 to the right, spans columns 80 + 80 * 0.25 / 0.55 = 116
        // to 80 + 80 * 0.25 / 0.3 = 146, well inside the frame. The first position therefore fails
        // to draw because of the eye plane, not the frame's edge.
        ModelInstance inst = place(m, x, 100.25f, 29.9f, 0.25f);
        drawmodel(*t.r, inst, false, nullptr);
        EXPECT_EQ(countnot(t, SENTINEL) > 0, drawn) << x;
    }
    freekv6(m);
}

TEST_F(ModelDraw, EqualDepthsKeepTheFirstAndNearerWins) {
    KV6Model* red = model(kv6bytes(1, 1, 1, {{0, 0, 0, 0xFF0000, 63, 0}}));
    KV6Model* green = model(kv6bytes(1, 1, 1, {{0, 0, 0, 0x00FF00, 63, 0}}));
    ModelInstance a = place(red, 105.0f, 99.5f, 29.5f), b = place(green, 105.0f, 99.5f, 29.5f);
    drawmodel(*t.r, a, false, nullptr);
    // The drawn color depends on shading, so it is read back instead of being compared with the
    // model's red.
    uint32_t first = t.at(80, 60);
    ASSERT_NE(first, SENTINEL);
    // Same place, same depth of 5: a pixel is replaced only by a strictly smaller depth, so the
    // earlier model stays.
    drawmodel(*t.r, b, false, nullptr);
    EXPECT_EQ(t.at(80, 60), first);
    ModelInstance nearer = place(green, 104.0f, 99.5f, 29.5f);
    drawmodel(*t.r, nearer, false, nullptr);
    EXPECT_NE(t.at(80, 60), first);
    EXPECT_NEAR(t.depth(80, 60), 4.0f, 1e-4f);
    freekv6(red);
    freekv6(green);
}

TEST_F(ModelDraw, FogAt128UnitsLeavesOnlyTheFogColor) {
    KV6Model* m = model(kv6bytes(1, 1, 1, {{0, 0, 0, 0x2080F0, 63, 0}}));
    // The face is 130 units away, past the 128 where the ramp ends. Scale 4 makes it reach 80 * 2
    // / 130 = 1.2 pixels to each side of the centre; at scale 1 it would be 0.3.
    ModelInstance inst = place(m, 230.0f, 98.0f, 28.0f, 4.0f);
    drawmodel(*t.r, inst, true, nullptr);
    // The ramp ends at 32767, a little under full strength, and the step is rounded down, so a
    // channel coming from below stops one short of the fog: red 198 (0xC6) for 199.
    EXPECT_EQ(t.at(80, 60), 0xC6BCDFu);
    t.clear();
    // With the fog flag off, the same model at the same distance must keep a color clearly apart
    // from the fog.
    drawmodel(*t.r, inst, false, nullptr);
    EXPECT_GT(rgbdiff(t.at(80, 60), 0xC6BCDF), 40);
    freekv6(m);
}

TEST_F(ModelDraw, ModelInViewCullsOutsideEachSidePlane) {
    KV6Model* m = model(kv6bytes(2, 2, 2, {{0, 0, 0, 0xFF0000, 63, 0}}));
    struct Case {
        const char* name;
        float x, y, z;
        int want;
    } cases[] = {
        {"ahead", 120, 100, 30, 1},   {"behind", 80, 100, 30, 0},   {"far left", 110, 70, 30, 0},
        {"far right", 110, 130, 30, 0}, {"far above", 110, 100, 0, 0}, {"far below", 110, 100, 60, 0},
        {"touching the right edge", 110, 110.5f, 30, 1},
    };
    for (const Case& c : cases) {
        ModelInstance inst = place(m, c.x, c.y, c.z);
        EXPECT_EQ(modelinview(*t.r, inst), c.want) << c.name;
    }
    freekv6(m);
}

TEST(RayModelBox, EntersTheBoxOrMissesIt) {
    // The pivot is the point of the model that lands on the instance's position, here the centre
    // of the 2 x 2 x 2 box.
    float piv[3] = {1.0f, 1.0f, 1.0f};
    KV6Model* m = model(kv6bytes(2, 2, 2, {{0, 0, 0, 0xFF0000, 63, 0}}, piv));
    ModelInstance inst = place(m, 50.0f, 50.0f, 30.0f);   // box 49..51 on each axis
    float out[3];
    float inside[3] = {50.2f, 49.5f, 30.7f}, dir[3] = {1, 0, 0};
    // A start inside the box is itself the entry point and comes back unchanged, hence the exact
    // comparison. The direction has two zero components, so the ray runs parallel to four of the
    // faces.
    ASSERT_EQ(raymodelbox(dir, inst, out, inside), 1);
    EXPECT_EQ(out[0], inside[0]);
    EXPECT_EQ(out[2], inside[2]);
    float start[3] = {40.0f, 50.5f, 30.0f};
    ASSERT_EQ(raymodelbox(dir, inst, out, start), 1);
    EXPECT_NEAR(out[0], 49.0f, 1e-5f);
    EXPECT_NEAR(out[1], 50.5f, 1e-5f);
    // The box lies on the ray's line but behind its start, which counts as a miss.
    float away[3] = {-1, 0, 0};
    EXPECT_EQ(raymodelbox(away, inst, out, start), 0);
    float passing[3] = {1, 0.5f, 0};   // reaches x = 49 at y = 55: beside the box
    EXPECT_EQ(raymodelbox(passing, inst, out, start), 0);
    freekv6(m);
}

}  // namespace
