// The client's own start-up loaders run on the generated folder: every model loads, passes the
// body-part size check and takes its team colour, and every HUD image decodes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "client/game/clientgame.h"
#include "client/game/startup.h"
#include "tests/tools/assetgen/generatedassets.h"

namespace {

int count(const KV6Model* m, uint32_t rgb) {
    int n = 0;
    for (int i = 0; i < m->numvoxs; i++) n += (m->voxels[i].color & 0xFFFFFF) == rgb;
    return n;
}

}  // namespace

TEST(ClientLoaders, AcceptTheGeneratedFolder) {
    auto g = std::make_unique<ClientGame>();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(generatedfolder().c_str()), 0);
    const char* error = nullptr;
    int loaded = loadmodels(*g, &error);
    loadimages(*g);
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(loaded, 1) << (error ? error : "");
    for (int i = 0; i < MODEL_COUNT; i++) EXPECT_NE(g->models[i], nullptr) << i;
    for (const Image* im : {&g->knumb, &g->semisight, &g->smgsight, &g->target, &g->iconown, &g->iconmate, &g->iconenemy})
        EXPECT_NE(im->pixels, nullptr);
    // Team colours land on the uniforms; items keep their own colours.
    EXPECT_GT(count(g->models[MODEL_PLAYERTORSO_B], MODEL_TEAM_BLUE), 0);
    EXPECT_GT(count(g->models[MODEL_PLAYERTORSO_G], MODEL_TEAM_GREEN), 0);
    EXPECT_EQ(count(g->models[MODEL_PLAYERTORSO_B], 0), 0);
    EXPECT_EQ(count(g->models[MODEL_SMG], MODEL_TEAM_GREEN), 0);
}
