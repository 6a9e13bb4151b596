// The model table: file names, team colours on pure black only, held-item pivots, separate
// copies of a file, and the body-part size check.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "client/game/clientgame.h"
#include "client/game/startup.h"
#include "tests/support/tempfolder.h"
#include "tools/assetgen/kv6write.h"
#include "tools/assetgen/pngwrite.h"

namespace {

// Writes a folder of small box models, makes it the working folder and runs the client's loaders
// on it. The loaders use relative paths such as kv6/SPADE.kv6, so the fixture enters the folder
// for each test and goes back afterwards. Each box has one black column in grey, which lets the
// tests tell recoloured voxels from untouched ones. Failure tests spoil a single file of the
// complete set, so the error can come from that file alone.
struct Size { int x, y, z; };
// These sizes have to match what loadmodels accepts: a PLAYERLEGC of 3 x 7 x 8 loads, while one of
// 3 x 7 x 9 is refused.
const std::map<std::string, Size> BODY = {
    {"PLAYERHEAD", {6, 6, 6}},    {"PLAYERTORSO", {8, 4, 9}}, {"PLAYERTORSOC", {8, 8, 7}},
    {"PLAYERARMS", {12, 10, 6}},  {"PLAYERLEG", {3, 5, 12}},  {"PLAYERLEGC", {3, 7, 8}},
};
const char* const ITEMS[] = {"SPADE", "PICKAXE", "BLOCK", "SEMI", "SMG", "GRENADE", "PLAYERDEAD",
                             "INTEL", "CP", "TEAM", "TRACER"};

// A box of the size whose first column is pure black and the rest grey.
void writebox(const std::string& path, Size s) {
    VoxelGrid g;
    g.xsiz = s.x;
    g.ysiz = s.y;
    g.zsiz = s.z;
    // The three pivot values differ, so a shift applied to the wrong axis shows up in the expected
    // numbers.
    g.xpiv = 1;
    g.ypiv = 2;
    g.zpiv = 3;
    g.cells.assign(size_t(s.x) * s.y * s.z, CELL_SOLID | 0x808080);
    // A solid cell without colour bits is pure black, the one colour that team models replace. The
    // column has as many voxels as the box is high.
    for (int z = 0; z < s.z; z++) g.set(0, 0, z, CELL_SOLID);
    std::vector<uint8_t> bytes = kv6encode(g);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old folder is fetched first because TearDown runs even when a later ASSERT here
        // fails, and it needs a valid path to return to.
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_TRUE(folder.ok());
        std::filesystem::create_directory(dir + "/kv6");
        for (const auto& [name, size] : BODY) writebox(dir + "/kv6/" + name + ".kv6", size);
        for (const char* name : ITEMS) writebox(dir + "/kv6/" + name + ".kv6", {4, 4, 4});
        ASSERT_EQ(chdir(dir.c_str()), 0);
        g = std::make_unique<ClientGame>();
    }
    void TearDown() override {
        g.reset();
        EXPECT_EQ(chdir(old), 0);
    }
    // The first voxel belongs to the black column that writebox puts at x 0, y 0. The mask drops
    // the byte above the colour.
    uint32_t firstcolour(int model) { return g->models[model]->voxels[0].color & 0xFFFFFF; }

    char old[4096];
    // Members are initialised in the order they are declared, so folder must stay above dir, which
    // takes its path.
    TempFolder folder{"brickmire-models"};
    const std::string dir = folder.path();
    std::unique_ptr<ClientGame> g;
};

TEST(ModelPath, DropsTheTeamOrHeldSuffix) {
    char path[64];
    modelpath("PLAYERHEAD_B", path, sizeof path);
    EXPECT_STREQ(path, "kv6/PLAYERHEAD.kv6");
    modelpath("SPADE_3", path, sizeof path);
    EXPECT_STREQ(path, "kv6/SPADE.kv6");
    modelpath("TRACER", path, sizeof path);
    EXPECT_STREQ(path, "kv6/TRACER.kv6");
}

TEST_F(ModelTest, TeamsRecolourPureBlackAndHeldItemsMoveTheirPivot) {
    const char* error = nullptr;
    ASSERT_EQ(loadmodels(*g, &error), 1) << error;
    EXPECT_EQ(firstcolour(MODEL_PLAYERHEAD_B), 0x38386Cu);
    EXPECT_EQ(firstcolour(MODEL_PLAYERHEAD_G), 0x286C28u);
    EXPECT_EQ(firstcolour(MODEL_SPADE), 0u);  // not a team model
    // The head is 6 high and its black column runs along an edge of the box, so exactly six voxels
    // are recoloured and the rest must still be grey.
    int grey = 0;
    for (int i = 0; i < g->models[MODEL_PLAYERHEAD_B]->numvoxs; i++)
        grey += (g->models[MODEL_PLAYERHEAD_B]->voxels[i].color & 0xFFFFFF) == 0x808080;
    EXPECT_EQ(grey, g->models[MODEL_PLAYERHEAD_B]->numvoxs - 6);

    // Both names come from one file but need separate copies, since moving the pivot of the held
    // one would otherwise move the other too.
    EXPECT_NE(g->models[MODEL_SPADE], g->models[MODEL_SPADE_3]);
    EXPECT_FLOAT_EQ(g->models[MODEL_SPADE]->xpiv, 1);
    // The file's pivot is 1, 2, 3 and the held spade is shifted by 6, -12 and 2, giving 7, -10 and
    // 5. The grenade and the SMG have shifts of their own: y 2 becomes -11 and -16.
    EXPECT_FLOAT_EQ(g->models[MODEL_SPADE_3]->xpiv, 7);
    EXPECT_FLOAT_EQ(g->models[MODEL_SPADE_3]->ypiv, -10);
    EXPECT_FLOAT_EQ(g->models[MODEL_SPADE_3]->zpiv, 5);
    EXPECT_FLOAT_EQ(g->models[MODEL_GRENADE_3]->ypiv, -11);
    EXPECT_FLOAT_EQ(g->models[MODEL_SMG_3]->ypiv, -16);
    EXPECT_FLOAT_EQ(g->models[MODEL_SMG_3]->zpiv, 3);
    EXPECT_EQ(g->objectcount, 4);
    EXPECT_EQ(g->objects[OBJ_GREEN_BASE].model, g->models[MODEL_CP_G]);
}

TEST_F(ModelTest, ABodyPartOfAnotherSizeIsAnInvalidGameFile) {
    writebox("kv6/PLAYERLEGC.kv6", {3, 7, 9});
    const char* error = nullptr;
    EXPECT_EQ(loadmodels(*g, &error), 0);
    EXPECT_STREQ(error, "invalid game file");
}

TEST_F(ModelTest, AMissingFileCannotBeLoaded) {
    std::filesystem::remove("kv6/TRACER.kv6");
    const char* error = nullptr;
    EXPECT_EQ(loadmodels(*g, &error), 0);
    EXPECT_STREQ(error, "could not load kv6 file");
}

// Three copies of the icon: the first cyan and the third red on every pixel, alpha kept, the
// second as drawn. An image of the wrong size or a missing file stays absent.
TEST_F(ModelTest, IconCopiesAreRecolouredWhateverTheirAlphaAndBadImagesStayAbsent) {
    std::filesystem::create_directory("png");
    std::string error;
    RgbaImage icon(7, 7);
    for (int i = 0; i < 49; i++) {
        uint8_t* px = &icon.pixels[size_t(i) * 4];
        px[0] = uint8_t(i * 5);
        px[1] = uint8_t(200 - i);
        px[2] = uint8_t(i * 3);
        // Every third pixel is fully transparent, to show that the recoloured copies change the
        // colour there too.
        px[3] = i % 3 == 0 ? 0 : uint8_t(255 - i);
    }
    ASSERT_TRUE(pngwrite("png/icon.png", icon, error)) << error;
    ASSERT_TRUE(pngwrite("png/knumb.png", RgbaImage(24, 100), error)) << error;
    loadimages(*g);
    ASSERT_NE(g->iconown.pixels, nullptr);
    ASSERT_NE(g->iconmate.pixels, nullptr);
    ASSERT_NE(g->iconenemy.pixels, nullptr);
    for (int i = 0; i < 49; i++) {
        const uint8_t* px = &icon.pixels[size_t(i) * 4];
        uint32_t alpha = uint32_t(px[3]) << 24;
        EXPECT_EQ(g->iconown.pixels[i], alpha | 0x00FFFF) << i;
        EXPECT_EQ(g->iconenemy.pixels[i], alpha | 0xFF0000) << i;
        // The source bytes are red, green, blue, alpha and the loaded pixel has alpha on top:
        // pixel 1, with 5, 199, 3 and 254, becomes 0xFE05C703. Colour under zero alpha is not
        // compared for this copy.
        if (px[3]) {
            EXPECT_EQ(g->iconmate.pixels[i], alpha | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]) << i;
        }
    }
    EXPECT_EQ(g->knumb.pixels, nullptr);      // 24 x 100, not 24 x 352
    EXPECT_EQ(g->semisight.pixels, nullptr);  // no file
    // The scopes point at the image slots, not at the pixels, so they are set even though the
    // picture is absent.
    EXPECT_EQ(g->weapons[0].scope, &g->semisight);
    EXPECT_EQ(g->weapons[1].scope, &g->smgsight);
}

}  // namespace
