// Joining the real server: the download order and contents, refusals, slots and bans.
#include "common/world/pieces.h"
#include "common/world/query.h"
#include "e2ehelpers.h"

::testing::Environment* const enet_env = ::testing::AddGlobalTestEnvironment(new EnetEnvironment);

// The solidity digest of the fixture map as the server holds it after loading.
static uint32_t fixturedigest(ServerProcess& srv) {
    auto b = botcreate(true);
    MapError err;
    EXPECT_EQ(mapreadvxl(b->world->map, (srv.dir + "/vxl/test.vxl").c_str(), &err), 1);
    mapfinish(*b->world);
    mapclean(*b->world);
    return botmapdigest(*b);
}

TEST(Join, RowsThenExistingPlayersThenGameStateAndTheRowsAreTheMap) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    auto a = downloadedbot(srv);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->inbox.size(), 513u);  // nobody joined yet: rows and the game state only
    for (int i = 0; i < 512; i++) EXPECT_EQ(a->inbox[i].bytes[0], 0x0F);
    EXPECT_EQ(a->inbox[512].bytes[0] & 0x1F, 0x0C);
    EXPECT_EQ(botmapdigest(*a), fixturedigest(srv));
    botjoin(*a, 0, 0, "Deuce");
    ASSERT_TRUE(botwait(*a, 3000, [](Bot& x) { return x.spawned; }));
    EXPECT_STREQ(a->players[a->self].name, ("Deuce" + std::to_string(a->self)).c_str());

    auto b = downloadedbot(srv);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->inbox.size(), 514u);
    EXPECT_EQ(b->inbox[512].bytes[0] & 15, MSG_TEAM);
    EXPECT_TRUE(b->players[a->self].ingame);
    EXPECT_EQ(b->players[a->self].team, 0);
    EXPECT_EQ(b->self, 1);
    botjoin(*b, 1, 1, "green");
    ASSERT_TRUE(botwait(*a, 3000, [&](Bot& x) { return x.players[1].ingame; }));
    EXPECT_STREQ(a->players[1].name, "green");
    EXPECT_EQ(a->players[1].team, 1);
    EXPECT_TRUE(srv.waitfor("\nPlayer 1 connected from 127.0.0.1\n", 1000)) << srv.output();
}

TEST(Join, AWrongDigestGetsNothingAndTheServerPrintsNothing) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    size_t before = srv.output().size();
    auto b = botcreate(false);
    b->log = true;
    ASSERT_TRUE(botconnect(*b, "127.0.0.1", srv.port, srv.digest ^ 1));
    EXPECT_NE(botdownload(*b, 1500), 1);
    EXPECT_TRUE(b->inbox.empty());
    botdisconnect(*b, 0);
    EXPECT_EQ(srv.output().size(), before);
}

// Tests retry a connection while the server starts: a failed attempt must leave no host
// behind, or each retry loses one (a leak the sanitizer build reports).
TEST(Join, FailedConnectionsLeaveNoHostAndTheSameBotThenJoins) {
    auto b = botcreate(false);
    SilentPort nobody;
    ASSERT_GT(nobody.port, 0);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(botconnect(*b, "127.0.0.1", nobody.port, 0, 200), 0);
        EXPECT_EQ(b->host, nullptr);
        EXPECT_EQ(b->peer, nullptr);
    }
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    ASSERT_EQ(botconnect(*b, "127.0.0.1", srv.port, srv.digest), 1);
    EXPECT_EQ(botdownload(*b), 1);
    botdisconnect(*b, 200);
}

TEST(Join, MaxPlayersRefusesTheFifthAndAFreedSlotIsReused) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(4));
    std::vector<std::unique_ptr<Bot>> bots;
    for (int i = 0; i < 4; i++) {
        bots.push_back(downloadedbot(srv, false));
        ASSERT_TRUE(bots.back());
        EXPECT_EQ(bots.back()->self, i);
    }
    auto fifth = botcreate(false);
    EXPECT_FALSE(botconnect(*fifth, "127.0.0.1", srv.port, srv.digest, 1500) && botdownload(*fifth, 1500) == 1);
    botdisconnect(*fifth, 0);
    botdisconnect(*bots[1]);
    ASSERT_TRUE(srv.waitfor("\nPlayer 1 disconnected\n", 3000));
    auto again = downloadedbot(srv, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->self, 1);
}

TEST(Join, AKickedAddressIsRefusedUntilAnotherKick) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    auto a = botcreate(false);
    a->bindhost = "127.0.0.2";  // a second address on the loopback interface
    a->log = true;
    ASSERT_TRUE(botconnect(*a, "127.0.0.1", srv.port, srv.digest));
    ASSERT_EQ(botdownload(*a), 1);
    botjoin(*a, 0, 0, "alpha");
    auto b = joinedbot(srv, 1, "beta");
    ASSERT_TRUE(b);
    srv.type("kick 0x1\r");
    ASSERT_TRUE(srv.waitfor("\nPlayer 1 kicked\n", 3000));
    ASSERT_TRUE(botwait(*a, 2000, [](Bot& x) { return botlast(x, MSG_CHAT) != nullptr; }));
    EXPECT_STREQ(reinterpret_cast<const char*>(botlast(*a, MSG_CHAT)->bytes.data() + 1), "beta kicked");
    EXPECT_FALSE(downloadedbot(srv, false, 1500));  // 127.0.0.1 is banned
    srv.type("kick 0\r");                          // bans 127.0.0.2 instead
    ASSERT_TRUE(srv.waitfor("\nPlayer 0 kicked\n", 3000));
    EXPECT_TRUE(downloadedbot(srv, false));
}

TEST(Join, ABlockBuiltDuringADownloadShowsInTheDownloadedMap) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    auto a = joinedbot(srv, 0, "builder");
    ASSERT_TRUE(a);
    botsend(*a, MsgToolClient{TOOL_BLOCK});
    Player& me = a->players[a->self];
    int x = static_cast<int>(me.pos[0]) + 1, y = static_cast<int>(me.pos[1]);
    auto b = botcreate(true);
    ASSERT_TRUE(botconnect(*b, "127.0.0.1", srv.port, srv.digest));
    botsend(*a, MsgBlockClient{BLOCK_BUILD, x, y, 39});
    pump({a.get()}, 100);
    ASSERT_EQ(botdownload(*b), 1);
    pumpuntil({a.get(), b.get()}, [&] { return voxsolidraw(b->world->map, x, y, 39); });
    EXPECT_TRUE(voxsolidraw(b->world->map, x, y, 39));
    EXPECT_EQ(botmapdigest(*a), botmapdigest(*b));
}

// Newcomers arriving together are taken on one per tick; those that leave while they wait
// must neither get a slot nor disturb the others (ENet reuses their peer records).
TEST(Join, NewcomersArrivingTogetherAllGetTheMapAndLeaversWhileWaitingTakeNoSlot) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    std::vector<std::unique_ptr<Bot>> stay, leave;
    for (int i = 0; i < 8; i++) {
        auto b = botcreate(true);
        ASSERT_TRUE(botconnect(*b, "127.0.0.1", srv.port, srv.digest));
        (i % 2 ? leave : stay).push_back(std::move(b));
    }
    for (auto& b : leave) botdisconnect(*b);
    for (auto& b : stay) ASSERT_EQ(botdownload(*b), 1);
    uint32_t digest = fixturedigest(srv);
    for (auto& b : stay) EXPECT_EQ(botmapdigest(*b), digest);
    pump({stay[0].get(), stay[1].get(), stay[2].get(), stay[3].get()}, 300);
    // Four slots stay in use, so the next four newcomers fill the server and a ninth is refused.
    std::vector<std::unique_ptr<Bot>> more;
    for (int i = 0; i < 4; i++) {
        more.push_back(downloadedbot(srv, false));
        ASSERT_TRUE(more.back()) << i;
    }
    EXPECT_FALSE(downloadedbot(srv, false, 1500));
}
