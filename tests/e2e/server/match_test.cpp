// A whole match of playing bots on the real server: four against four with a capture limit of
// one, on a map made for it (land only near the middle, so the bases lie as close as the
// rules let them; a wall across it to dig through and a deep dry trench to bridge, from which a
// player who falls in can climb out by building steps).
#include <chrono>
#include <cstdlib>

#include "common/world/pieces.h"
#include "e2ehelpers.h"
#include "tools/bot/play.h"
#include "tools/bot/roles.h"

::testing::Environment* const enet_env = ::testing::AddGlobalTestEnvironment(new EnetEnvironment);

namespace {

constexpr int LAND = 50;          // the floor level of the land
constexpr int SHORE_BLUE = 80;    // land from here ...
constexpr int SHORE_GREEN = 431;  // ... to here; beyond, water only (no spawn picks it)
constexpr int WALL_X = 255;       // two columns thick, eight levels high, across the map
constexpr int TRENCH_X = 300;     // three columns wide ...
constexpr int TRENCH_FLOOR = 57;  // ... and seven levels deep

// Pillars two columns wide and four levels high stand in rows across the middle, where no
// spawn or object is placed, so that not every player in the open sees every other one.
bool pillar(int x, int y) {
    if (x < 140 || x > 370 || std::abs(x - WALL_X) < 6 || std::abs(x - TRENCH_X - 1) < 6) return false;
    int row = y / 11, shift = row % 2 ? 6 : 0;
    return y % 11 < 2 && (x + shift) % 12 < 2;
}

bool matchsolid(int x, int y, int z) {
    if (x < SHORE_BLUE || x > SHORE_GREEN) return z >= 63;
    if (x >= TRENCH_X && x < TRENCH_X + 3) return z >= TRENCH_FLOOR;
    if (x == WALL_X || x == WALL_X + 1) return z >= LAND - 8;
    if (pillar(x, y)) return z >= LAND - 4;
    return z >= LAND;
}

void writematchmap(const std::string& path) {
    GameRand rand;
    auto w = worldcreate(&rand);
    auto pieces = piecefindercreate();
    w->pieces = pieces.get();
    mapfromsolid(*w, matchsolid, 0x50704a);
    mapwritevxl(w->map, path.c_str());
}

TEST(Match, FourAgainstFourBotsPlayToAWinningCapture) {
    ServerProcess srv(1);
    writematchmap(srv.dir + "/vxl/test.vxl");
    ASSERT_TRUE(srv.startwith(16));
    std::vector<std::unique_ptr<Bot>> bots;
    for (int i = 0; i < 8; i++) {
        auto b = downloadedbot(srv);
        ASSERT_TRUE(b) << "bot " << i;
        b->log = false;
        b->behaviour = BOT_PLAY;
        b->skill = 2;
        gamesrand(b->rand, 1000u + static_cast<uint32_t>(i));
        char name[NAMELEN];
        snprintf(name, sizeof name, "player%d", i);
        botjoin(*b, roleteamtojoin(*b), i % 2, name);
        ASSERT_TRUE(botwait(*b, 3000, [](Bot& x) { return x.spawned; }));
        bots.push_back(std::move(b));
    }
    // Seconds; a match here takes about two minutes, and the limit leaves room for a machine
    // loaded by other tests.
    const double limit = 480.0;
    auto start = std::chrono::steady_clock::now(), last = start;
    bool won = false;
    double seconds = 0.0;
    while (!won && seconds < limit) {
        auto now = std::chrono::steady_clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        for (auto& b : bots) {
            botservice(*b);
            botstep(*b, dt);
            won = won || (b->play && b->play->wins[0] + b->play->wins[1] > 0);
        }
        seconds = std::chrono::duration<double>(now - start).count();
        std::this_thread::sleep_until(now + std::chrono::microseconds(16667));
    }
    int kills[2] = {}, corrections = 0, digs = 0, picks = 0, builds = 0, taken = bots[0]->play->taken;
    for (auto& b : bots) {
        EXPECT_FALSE(b->disconnected) << b->name << " was dropped by the server";
        const Player& me = b->players[b->self];
        kills[me.team == 1] += b->play->kills;
        corrections += b->play->corrections;
        digs += b->play->digs;
        picks += b->play->picks;
        builds += b->play->builds;
    }
    double botminutes = bots.size() * seconds / 60.0;
    printf("match: %s after %.0f s, Intel taken %d times, kills %d / %d, digs %d (pickaxe %d), builds %d, corrections %.2f per "
           "bot-minute\n",
           won ? "won" : "not won", seconds, taken, kills[0], kills[1], digs, picks, builds, corrections / botminutes);
    EXPECT_TRUE(won) << "no winning capture within " << limit << " s";
    EXPECT_GT(kills[0], 0);
    EXPECT_GT(kills[1], 0);
    EXPECT_GT(digs, 0) << "the wall is dug through";
    EXPECT_GT(builds, 0) << "the trench is bridged";
    // A client playing normally is corrected now and then (a landing, a step near an edge).
    EXPECT_LE(corrections / botminutes, 3.0);
    for (auto& b : bots) botdisconnect(*b, 200);
    srv.type("quit\n");
    srv.wait(5000);
}

}  // namespace
