// The compiled models: read back with the renderer's KV6 loader, their visibility bits and
// lighting directions checked against the voxels around them, and the client's size rules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "client/render/renderer.h"
#include "tests/tools/assetgen/generatedassets.h"
#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/kv6write.h"

namespace {

const int FACE[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// Air reachable from outside the box through cells that hold no stored voxel.
struct AirMap {
    int xs, ys, zs;
    std::vector<uint8_t> stored, air;  // padded by one cell on every side
    size_t index(int x, int y, int z) const { return (static_cast<size_t>(x + 1) * (ys + 2) + (y + 1)) * (zs + 2) + (z + 1); }
    explicit AirMap(const KV6Model& m) : xs(m.xsiz), ys(m.ysiz), zs(m.zsiz) {
        size_t n = static_cast<size_t>(xs + 2) * (ys + 2) * (zs + 2);
        stored.assign(n, 0);
        air.assign(n, 0);
        for (const VoxelAt& v : voxelsof(m)) stored[index(v.x, v.y, v.z)] = 1;
        std::vector<std::tuple<int, int, int>> todo = {{-1, -1, -1}};
        air[index(-1, -1, -1)] = 1;
        while (!todo.empty()) {
            auto [x, y, z] = todo.back();
            todo.pop_back();
            for (const auto& f : FACE) {
                int nx = x + f[0], ny = y + f[1], nz = z + f[2];
                if (nx < -1 || ny < -1 || nz < -1 || nx > xs || ny > ys || nz > zs) continue;
                size_t i = index(nx, ny, nz);
                if (stored[i] || air[i]) continue;
                air[i] = 1;
                todo.push_back({nx, ny, nz});
            }
        }
    }
    bool open(int x, int y, int z) const { return air[index(x, y, z)] != 0; }
};

std::unique_ptr<RenderState> renderer() {
    auto r = std::make_unique<RenderState>();
    EXPECT_EQ(initrenderer(*r, CPU_REQUIRED | CPU_SSE), 0);
    return r;
}

// Every stored voxel: a face bit set exactly where the neighbour cell is outside air, at least
// one bit set (buried voxels are not stored), and a lighting direction pointing out of the model.
void expectconsistent(const KV6Model& m, const RenderState& r, const std::string& name) {
    AirMap airmap(m);
    int wrongbits = 0, buried = 0, inward = 0;
    for (const VoxelAt& v : voxelsof(m)) {
        float out[3] = {0, 0, 0};
        for (int f = 0; f < 6; f++) {
            bool open = airmap.open(v.x + FACE[f][0], v.y + FACE[f][1], v.z + FACE[f][2]);
            if (open != ((v.voxel->vis >> f & 1) != 0)) wrongbits++;
            if (open)
                for (int a = 0; a < 3; a++) out[a] += static_cast<float>(FACE[f][a]);
        }
        if (!v.voxel->vis) buried++;
        const float* d = r.modeldir[v.voxel->dir];
        if (v.voxel->dir == 255 || d[0] * out[0] + d[1] * out[1] + d[2] * out[2] < -0.01f) inward++;
    }
    EXPECT_EQ(wrongbits, 0) << name << ": face bits that disagree with the neighbouring cell";
    EXPECT_EQ(buried, 0) << name << ": stored voxels with no open face";
    EXPECT_EQ(inward, 0) << name << ": lighting directions pointing into the model";
}

std::vector<uint8_t> encode(int xs, int ys, int zs, const std::vector<std::tuple<int, int, int>>& solid) {
    VoxelGrid g;
    g.xsiz = xs; g.ysiz = ys; g.zsiz = zs;
    g.xpiv = 1.5f; g.ypiv = -2.25f; g.zpiv = 7.0f;
    g.cells.assign(static_cast<size_t>(xs) * ys * zs, 0);
    for (auto [x, y, z] : solid) g.set(x, y, z, CELL_SOLID | 0x123456);
    return kv6encode(g);
}

struct Decoded {
    KV6Model* m;
    explicit Decoded(const std::vector<uint8_t>& bytes) {
        const char* reason = nullptr;
        m = kv6frombytes(bytes.data(), bytes.size(), &reason);
        EXPECT_NE(m, nullptr) << (reason ? reason : "");
    }
    ~Decoded() { if (m) freekv6(m); }
};

}  // namespace

TEST(GeneratedModels, LoadWithConsistentFacesAndOutwardLighting) {
    auto r = renderer();
    for (const ModelSpec& spec : MODEL_FILES) {
        LoadedModel loaded(spec.name);
        if (!loaded.model) continue;
        EXPECT_GT(loaded.model->numvoxs, 0) << spec.name;
        expectconsistent(*loaded.model, *r, spec.name);
    }
}

TEST(GeneratedModels, BodyPartsHaveTheSizesTheClientRequires) {
    const std::tuple<const char*, int, int, int> parts[] = {
        {"PLAYERHEAD", 6, 6, 6}, {"PLAYERTORSO", 8, 4, 9}, {"PLAYERTORSOC", 8, 8, 7},
        {"PLAYERARMS", 12, 10, 6}, {"PLAYERLEG", 3, 5, 12}, {"PLAYERLEGC", 3, 7, 8}};
    for (auto [name, x, y, z] : parts) {
        LoadedModel loaded(name);
        ASSERT_NE(loaded.model, nullptr);
        EXPECT_EQ(std::make_tuple(loaded.model->xsiz, loaded.model->ysiz, loaded.model->zsiz), std::make_tuple(x, y, z)) << name;
    }
}

// The client repaints pure black in entries whose name ends in B or G: that is the uniform of
// the team models, and must not happen to items ("SMG" ends in G).
TEST(GeneratedModels, PureBlackOnlyWhereTheTeamColourGoes) {
    const std::set<std::string> team = {"PLAYERHEAD", "PLAYERTORSO", "PLAYERTORSOC", "PLAYERARMS", "PLAYERLEG",
                                        "PLAYERLEGC", "PLAYERDEAD", "INTEL", "CP", "TEAM"};
    for (const ModelSpec& spec : MODEL_FILES) {
        LoadedModel loaded(spec.name);
        ASSERT_NE(loaded.model, nullptr);
        int black = 0;
        for (int i = 0; i < loaded.model->numvoxs; i++) black += (loaded.model->voxels[i].color & 0xFFFFFF) == 0;
        if (team.count(spec.name)) {
            EXPECT_GT(black, loaded.model->numvoxs / 5) << spec.name << " shows little team colour";
        } else {
            EXPECT_EQ(black, 0) << spec.name;
        }
    }
}

TEST(Kv6Encoder, StoresOnlyExposedVoxelsWithTheirOpenFaces) {
    {
        Decoded one(encode(1, 1, 1, {{0, 0, 0}}));
        ASSERT_NE(one.m, nullptr);
        ASSERT_EQ(one.m->numvoxs, 1);
        EXPECT_EQ(one.m->voxels[0].vis, 0x3F);
        EXPECT_EQ(one.m->voxels[0].color, 0x80123456u);  // colour with the neutral shade byte
        EXPECT_EQ(std::make_tuple(one.m->xpiv, one.m->ypiv, one.m->zpiv), std::make_tuple(1.5f, -2.25f, 7.0f));
    }
    // A solid 3-cube keeps its 26 outer voxels; the buried centre is dropped.
    std::vector<std::tuple<int, int, int>> cube;
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 3; y++)
            for (int z = 0; z < 3; z++) cube.push_back({x, y, z});
    Decoded solid(encode(3, 3, 3, cube));
    ASSERT_NE(solid.m, nullptr);
    EXPECT_EQ(solid.m->numvoxs, 26);
    EXPECT_EQ(solid.m->ylen[1 * 3 + 1], 2);  // the middle column holds only its top and bottom
    // A closed shell round an air pocket: the faces towards the pocket cannot be seen.
    std::vector<std::tuple<int, int, int>> shell;
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 4; y++)
            for (int z = 0; z < 4; z++)
                if (x % 3 == 0 || y % 3 == 0 || z % 3 == 0) shell.push_back({x, y, z});
    Decoded hollow(encode(4, 4, 4, shell));
    ASSERT_NE(hollow.m, nullptr);
    EXPECT_EQ(hollow.m->numvoxs, 56);
    for (const VoxelAt& v : voxelsof(*hollow.m)) {
        int expect = (v.x == 0) | (v.x == 3) << 1 | (v.y == 0) << 2 | (v.y == 3) << 3 | (v.z == 0) << 4 | (v.z == 3) << 5;
        EXPECT_EQ(v.voxel->vis, expect) << v.x << "," << v.y << "," << v.z;
    }
}

TEST(Kv6Encoder, LightingDirectionFollowsTheSurface) {
    // The middle of a slab's top face faces straight up (-z); its corner leans out diagonally.
    std::vector<std::tuple<int, int, int>> slab;
    for (int x = 0; x < 7; x++)
        for (int y = 0; y < 7; y++)
            for (int z = 0; z < 3; z++) slab.push_back({x, y, z});
    Decoded m(encode(7, 7, 3, slab));
    ASSERT_NE(m.m, nullptr);
    auto r = renderer();
    for (const VoxelAt& v : voxelsof(*m.m)) {
        const float* d = r->modeldir[v.voxel->dir];
        if (v.x == 3 && v.y == 3 && v.z == 0) {
            EXPECT_LT(d[2], -0.99f);
        }
        if (v.x == 0 && v.y == 0 && v.z == 0) {
            EXPECT_LT(d[0], -0.3f);
            EXPECT_LT(d[1], -0.3f);
            EXPECT_LT(d[2], -0.3f);
        }
    }
    // And the generator's table is the renderer's.
    float dirs[MODEL_DIRECTIONS][3];
    modeldirectionsbuild(dirs);
    for (int d = 0; d < MODEL_DIRECTIONS; d++)
        for (int a = 0; a < 3; a++) ASSERT_EQ(dirs[d][a], r->modeldir[d][a]) << d;
}
