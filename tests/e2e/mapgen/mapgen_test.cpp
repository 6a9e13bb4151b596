// "gen" with a seed: the same seed gives the same map and the same first object positions,
// another seed another map; a bad seed is refused before start-up.
#include <cstring>

#include "e2ehelpers.h"

namespace {

struct Seen {
    uint32_t map = 0;
    ObjectTable objects{};
};

bool generated(uint32_t seed, Seen& seen) {
    ServerProcess srv;
    if (!srv.start({"--map", "gen", "--seed", std::to_string(seed), "--max-players", "4", "--name", "Gen", "--master",
                    "n"}))
        return false;
    // Generating the map takes tens of seconds under the sanitizer on a busy machine.
    if (!srv.waitfor("Generating Map...\n", 5000) || !srv.waitstarted(60000)) return false;
    auto bot = downloadedbot(srv);
    if (!bot) return false;
    seen.map = botmapdigest(*bot);
    seen.objects = bot->objects;
    botdisconnect(*bot, 0);
    return true;
}

TEST(GeneratedMap, SeedMakesTheMapAndItsObjectsAgain) {
    Seen a, b, c;
    ASSERT_TRUE(generated(20261218, a));
    ASSERT_TRUE(generated(20261218, b));
    ASSERT_TRUE(generated(20261219, c));
    EXPECT_EQ(a.map, b.map);
    EXPECT_EQ(memcmp(a.objects.pos, b.objects.pos, sizeof a.objects.pos), 0);
    EXPECT_NE(a.map, c.map);
}

TEST(GeneratedMap, BadSeedIsRefused) {
    for (const char* seed : {"-1", "4294967296", "12ab", ""}) {
        ServerProcess srv;
        ASSERT_TRUE(srv.start({"--map", "gen", "--seed", seed}));
        EXPECT_EQ(srv.wait(5000), 2) << seed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EnetEnvironment);
    return RUN_ALL_TESTS();
}
