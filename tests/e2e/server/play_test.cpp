// Playing on the real server: relays to their recipients, corrections, edits, a whole match
// (Intel, kill and respawn, drop, capture and the winning round, refill) and votes.
#include <cmath>

#include "common/world/query.h"
#include "e2ehelpers.h"

static int countof(const Bot& b, int type, size_t from) {
    int n = 0;
    for (size_t i = from; i < b.inbox.size(); i++) n += (b.inbox[i].bytes[0] & 15) == type;
    return n;
}

TEST(Play, EachRelayReachesExactlyItsRecipients) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    auto a = joinedbot(srv, 0, "blue");
    auto b = joinedbot(srv, 1, "near");
    auto c = joinedbot(srv, 1, "far");
    ASSERT_TRUE(a && b && c);
    // a stands 60 units from b; c stays on the far Green side, more than 128 away from a.
    walkto(*c, 500.5f, 380.5f, {a.get(), b.get()});
    walkto(*b, 300.5f, 140.5f, {a.get(), c.get()});
    walkto(*a, 240.5f, 140.5f, {b.get(), c.get()});
    pump({a.get(), b.get(), c.get()}, 300);
    size_t fa = a->inbox.size(), fb = b->inbox.size(), fc = c->inbox.size();
    botsend(*a, MsgWalkKeysClient{0, 0, 0, 0});
    botsend(*a, MsgFacingClient{{0.0f, 1.0f, 0.0f}});
    botchat(*b, CHAT_TEAM, "green only");
    botchat(*a, CHAT_ALL, "everybody");
    pumpuntil({a.get(), b.get(), c.get()}, [&] { return countof(*c, MSG_CHAT, fc) >= 2; });
    EXPECT_EQ(countof(*b, MSG_WALKKEYS, fb), 1);
    EXPECT_EQ(countof(*c, MSG_WALKKEYS, fc), 1);
    EXPECT_EQ(countof(*a, MSG_WALKKEYS, fa), 0);
    EXPECT_EQ(countof(*b, MSG_FACING, fb), 1);
    EXPECT_EQ(countof(*c, MSG_FACING, fc), 0);
    EXPECT_EQ(countof(*a, MSG_CHAT, fa), 0 + 0);  // neither the team line nor its own line
    EXPECT_EQ(countof(*c, MSG_CHAT, fc), 2);
    EXPECT_EQ(countof(*b, MSG_CHAT, fb), 1);

    // A report beyond 2 units is answered with the server's position, to the sender too.
    Player& me = a->players[a->self];
    fa = a->inbox.size(), fb = b->inbox.size();
    botsend(*a, MsgPositionClient{{me.pos[0] + 3.0f, me.pos[1], me.pos[2]}});
    pumpuntil({a.get(), b.get(), c.get()}, [&] { return countof(*a, MSG_POSITION, fa) >= 1; });
    EXPECT_GE(countof(*a, MSG_POSITION, fa), 1);
    EXPECT_GE(countof(*b, MSG_POSITION, fb), 1);
    EXPECT_NEAR(b->players[a->self].pos[0], 240.5f, 0.5f);
}

TEST(Play, EditsChangeEveryMapAlike) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    auto a = joinedbot(srv, 0, "digger");
    auto b = joinedbot(srv, 1, "watcher");
    ASSERT_TRUE(a && b);
    Player& me = a->players[a->self];
    int x = static_cast<int>(me.pos[0]), y = static_cast<int>(me.pos[1]);
    botsend(*a, MsgToolClient{TOOL_BLOCK});
    botsend(*a, MsgBlockClient{BLOCK_BUILD, x + 1, y, 39});
    botsend(*a, MsgToolClient{TOOL_PICKAXE});
    botsend(*a, MsgBlockClient{BLOCK_DIG, x - 1, y, 40});
    botsend(*a, MsgToolClient{TOOL_SPADE});
    botsend(*a, MsgBlockClient{BLOCK_DIG3, x, y + 1, 40});
    pumpuntil({a.get(), b.get()}, [&] {
        const VoxelMap& m = b->world->map;
        return voxsolidraw(m, x + 1, y, 39) && !voxsolidraw(m, x - 1, y, 40) && !voxsolidraw(m, x, y + 1, 41);
    });
    for (Bot* bot : {a.get(), b.get()}) {
        const VoxelMap& m = bot->world->map;
        EXPECT_TRUE(voxsolidraw(m, x + 1, y, 39));
        EXPECT_FALSE(voxsolidraw(m, x - 1, y, 40));
        EXPECT_FALSE(voxsolidraw(m, x, y + 1, 41));
    }
    EXPECT_EQ(botmapdigest(*a), botmapdigest(*b));
    // A newcomer downloads the same map.
    auto c = downloadedbot(srv);
    ASSERT_TRUE(c);
    EXPECT_EQ(botmapdigest(*c), botmapdigest(*a));
}

// b aims at a and sends a head shot (100 with weapon 0).
static void headshot(Bot& b, Bot& a) {
    Player& me = b.players[b.self];
    const Player& o = b.players[a.self];
    float d[3] = {o.eye[0] - me.eye[0], o.eye[1] - me.eye[1], o.eye[2] + 1.0f - me.eye[2]};
    float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    botsend(b, MsgFacingClient{{d[0] / l, d[1] / l, d[2] / l}});
    pump({&a, &b}, 100);
    botsend(b, MsgHitClient{HIT_HEAD, a.self});
}

TEST(Play, AWholeMatchIntelKillDropRespawnCaptureWinAndRefill) {
    ServerProcess srv(1);  // caplimit 1: the first capture wins
    ASSERT_TRUE(srv.startwith(8));
    auto a = joinedbot(srv, 0, "runner");
    auto b = joinedbot(srv, 1, "guard");
    ASSERT_TRUE(a && b);
    std::initializer_list<Bot*> both = {a.get(), b.get()};
    int* intel = a->objects.pos[1];
    walkto(*a, intel[0] + 0.5f, intel[1] + 0.5f, {b.get()});
    ASSERT_TRUE(botwait(*b, 10000, [&](Bot& x) { return x.objects.intel_carrier[0] == a->self; }));

    // b kills the carrier: the Intel drops where he stood, before the kill notice.
    walkto(*b, a->players[a->self].pos[0] + 10.0f, a->players[a->self].pos[1], {a.get()});
    pump(both, 200);
    size_t from = b->inbox.size();
    headshot(*b, *a);
    const double shot = gameclockread(b->clock);
    ASSERT_TRUE(botwait(*b, 10000, [&](Bot& x) { return !x.players[a->self].alive; }));
    int drop = -1, kill = -1;
    for (size_t i = from; i < b->inbox.size(); i++) {
        const auto& m = b->inbox[i].bytes;
        if (m[0] == 0x29 && drop < 0) drop = static_cast<int>(i);
        if ((m[0] & 15) == MSG_KILL && kill < 0) kill = static_cast<int>(i);
    }
    ASSERT_GE(drop, 0);
    EXPECT_LT(drop, kill);
    EXPECT_EQ(b->players[b->self].score, 1);
    EXPECT_EQ(b->objects.intel_carrier[0], -1);

    // a comes back 5 to 6 seconds later. Arrival moments trail the server's sends by however
    // long a busy machine takes: the least delay is measured from the shot, which came before
    // the kill, and the most from the kill's arrival, with a second for the spawn's own delay.
    ASSERT_TRUE(botwait(*b, 15000, [&](Bot& x) { botservice(*a); return x.players[a->self].alive != 0; }));
    const BotMessage* spawn = botlast(*b, MSG_SPAWN);
    ASSERT_NE(spawn, nullptr);
    EXPECT_GT(spawn->time - shot, 4.9);
    EXPECT_LT(spawn->time - b->inbox[kill].time, 7.0);
    pump(both, 100);

    // a takes the dropped Intel and captures at his base.
    walkto(*a, a->objects.pos[1][0] + 0.5f, a->objects.pos[1][1] + 0.5f, {b.get()});
    ASSERT_TRUE(botwait(*a, 10000, [&](Bot& x) { return x.objects.intel_carrier[0] == x.self; }));
    from = b->inbox.size();
    walkto(*a, a->objects.pos[2][0] + 0.5f, a->objects.pos[2][1] + 0.5f, {b.get()});
    ASSERT_TRUE(botwait(*b, 10000, [](Bot& x) { return botlast(x, MSG_EVENT, EVENT_CAPTURE) != nullptr; }));
    EXPECT_EQ(botlast(*b, MSG_EVENT, EVENT_CAPTURE)->bytes.size(), 10u);  // the winning form
    EXPECT_EQ(b->players[a->self].score, 10);
    pumpuntil(both, [&] { return countof(*b, MSG_SPAWN, from) >= 2; });
    EXPECT_GE(countof(*b, MSG_SPAWN, from), 2);  // both live players respawned for the new round
    EXPECT_EQ(a->objects.team_score[0], 0);

    // a fires (the server empties his clip); at his base he is refilled.
    botsend(*a, MsgActionKeysClient{1, 0, 0, 0});
    botsend(*a, MsgActionKeysClient{0, 0, 0, 0});
    walkto(*a, a->objects.pos[2][0] + 0.5f, a->objects.pos[2][1] + 0.5f, {b.get()});
    EXPECT_TRUE(botwait(*a, 10000, [](Bot& x) { return botlast(x, MSG_EVENT, EVENT_REFILL) != nullptr; }));
}

TEST(Play, AVoteTargetWhoLeavesIsKickedAndBanned) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    auto a = joinedbot(srv, 0, "voter");
    auto c = joinedbot(srv, 1, "target");
    ASSERT_TRUE(a && c);
    botchat(*a, CHAT_ALL, ("/votekick " + std::to_string(c->self)).c_str());
    ASSERT_TRUE(botwait(*a, 2000, [](Bot& x) { return botlast(x, MSG_CHAT) != nullptr; }));
    EXPECT_STREQ(reinterpret_cast<const char*>(botlast(*a, MSG_CHAT)->bytes.data() + 1), "Votecast against target Chat /y for yes");
    botchat(*a, CHAT_ALL, "/y");
    ASSERT_TRUE(botwait(*a, 2000, [](Bot& x) { return botcount(x, MSG_CHAT) >= 2; }));
    EXPECT_STREQ(reinterpret_cast<const char*>(botlast(*a, MSG_CHAT)->bytes.data() + 1), "Need 1 more votes");
    botdisconnect(*c);
    EXPECT_TRUE(srv.waitfor("\nPlayer 1 kicked\n", 3000));
    ASSERT_TRUE(botwait(*a, 2000, [](Bot& x) { return botcount(x, MSG_CHAT) >= 3; }));
    EXPECT_STREQ(reinterpret_cast<const char*>(botlast(*a, MSG_CHAT)->bytes.data() + 1), "target kicked");
    EXPECT_FALSE(downloadedbot(srv, false, 1500));
}

TEST(Play, AGrenadeInTheHandKillsThrowerAndEnemyAndIsAnnouncedAsABlast) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    auto a = joinedbot(srv, 0, "thrower");
    auto b = joinedbot(srv, 1, "victim");
    ASSERT_TRUE(a && b);
    Player& me = a->players[a->self];
    walkto(*b, me.pos[0] + 1.0f, me.pos[1], {a.get()});
    pump({a.get(), b.get()}, 300);
    botsend(*a, MsgGrenadeClient{0.0f});
    ASSERT_TRUE(botwait(*b, 3000, [](Bot& x) { return botcount(x, MSG_KILL) >= 2; }));
    EXPECT_FALSE(b->players[a->self].alive);
    EXPECT_FALSE(b->players[b->self].alive);
    EXPECT_EQ(b->players[a->self].score, 1);  // the enemy counts, his own death does not
    ASSERT_TRUE(botwait(*b, 1000, [](Bot& x) { return botlast(x, MSG_BLOCK) != nullptr; }));
    MsgBlockServer blast{};
    const auto& bytes = botlast(*b, MSG_BLOCK)->bytes;
    ASSERT_TRUE(msgdecode(bytes.data(), bytes.size(), blast));
    EXPECT_EQ(blast.action, BLOCK_BLAST);
    pump({a.get(), b.get()}, 200);
    EXPECT_EQ(botmapdigest(*a), botmapdigest(*b));
}

TEST(Play, TheTwelfthBlockActionInARowKicks) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    auto a = joinedbot(srv, 0, "builder");
    auto b = joinedbot(srv, 1, "watcher");
    ASSERT_TRUE(a && b);
    botsend(*a, MsgToolClient{TOOL_BLOCK});
    Player& me = a->players[a->self];
    int x = static_cast<int>(me.pos[0]) + 1, y = static_cast<int>(me.pos[1]);
    size_t from = b->inbox.size();
    // In one burst, so the once-a-second decay cannot fall between them.
    for (int i = 0; i < 12; i++) botsend(*a, MsgBlockClient{BLOCK_BUILD, x, y, 39 - i % 4});
    EXPECT_TRUE(srv.waitfor("\nPlayer 0 kicked\n", 2000));
    ASSERT_TRUE(botwait(*b, 2000, [](Bot& x) { return botlast(x, MSG_CHAT) != nullptr; }));
    EXPECT_STREQ(reinterpret_cast<const char*>(botlast(*b, MSG_CHAT)->bytes.data() + 1), "builder kicked");
    EXPECT_EQ(countof(*b, MSG_BLOCK, from), 11);  // the twelfth was not built
}
