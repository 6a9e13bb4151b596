// The message handlers applied to a client state: feed lines and colours, names, kills,
// captures, block actions, positions and the packets that must be dropped.
#include <ctime>

#include "client/game/feed.h"
#include "fixture.h"
#include "soundrecorder.h"

namespace {

// Feeds server messages to the client and compares the shared state in g afterwards. A test fills
// a message struct, encode turns it into a Packet and receive hands that to the client; raw bytes
// are used where the upper bits of the first byte matter. The local player sits in slot 0 unless a
// test changes g->local, and three more players are added around it. Steps inside one test build
// on each other, so their order is part of what is checked. Results are read from the feed, the
// players, the objects, the map and a sound recorder.
class HandlerTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        addplayer(3, 0, "Ann");   // Blue
        addplayer(5, 1, "Bob");   // Green
        addplayer(7, 1, "Cyd");   // Green
    }
    // Index 0 is the top of the feed, which is the newest line unless a young kill line is being
    // held there.
    std::string line(int k = 0) { return g->feed[k].text; }
    int colour(int k = 0) { return g->feed[k].color; }
};

// A player takes the other team's Intel: Ann is team 0, Blue, so her lines name Green. The line
// stays red whichever team acts.
TEST_F(HandlerTest, IntelAndCaptureLinesNameTheTeamsIntelInRed) {
    struct Case { Packet msg; const char* text; };
    std::vector<Case> cases = {
        {encode(MsgEventIntelTaken{3}), "Ann has Green Intel!"},
        {encode(MsgEventIntelTaken{5}), "Bob has Blue Intel!"},
        {encode(MsgEventIntelDropped{3, 10, 20, 30}), "Ann has dropped Green Intel!"},
        {encode(MsgEventIntelDropped{5, 10, 20, 30}), "Bob has dropped Blue Intel!"},
        {encode(MsgEventCapture{3, 100, 200}), "Ann has captured Green Intel!"},
        {encode(MsgEventCapture{5, 400, 200}), "Bob has captured Blue Intel!"},
    };
    // The cases run on one state, so the totals below add up over the loop: one capture for each
    // team, and 10 points for Ann from her take, drop and capture together.
    for (const Case& c : cases) {
        receive(c.msg);
        EXPECT_EQ(line(), c.text);
        EXPECT_EQ(colour(), FEED_RED);
    }
    EXPECT_EQ(g->captures[0], 1);
    EXPECT_EQ(g->captures[1], 1);
    EXPECT_EQ(g->players[3].score, 10);
}

TEST_F(HandlerTest, IntelTakenIsCarriedAndDroppedComesToRest) {
    receive(encode(MsgEventIntelTaken{5}));
    EXPECT_EQ(g->players[5].has_intel, 1);
    EXPECT_EQ(g->objects[OBJ_BLUE_INTEL].kind, OBJ_CARRIED);
    receive(encode(MsgEventIntelDropped{5, 10, 20, 30}));
    EXPECT_EQ(g->objects[OBJ_BLUE_INTEL].kind, OBJ_RESTING);
    // The drop position is moved to the middle of its block in x, 10 to 10.5, while z stays at the
    // 30 that was sent.
    EXPECT_FLOAT_EQ(g->objects[OBJ_BLUE_INTEL].pos[0], 10.5f);
    EXPECT_FLOAT_EQ(g->objects[OBJ_BLUE_INTEL].pos[2], 30.0f);
    EXPECT_EQ(g->players[5].has_intel, 1);  // cleared by a capture or the next spawn only
}

TEST_F(HandlerTest, OwnTeamCaptureRevealsEnemiesForSixtySeconds) {
    // The clock is read before the message and again after it, so the 60 second deadline is
    // bracketed and the test holds even if a second ticks over in between.
    int64_t before = time(nullptr);
    receive(encode(MsgEventCapture{3, 100, 200}));
    EXPECT_GE(g->intelreveal, before + 60);
    EXPECT_LE(g->intelreveal, int64_t(time(nullptr)) + 60);
    EXPECT_FLOAT_EQ(g->objects[OBJ_GREEN_INTEL].pos[2], float(GROUND));
    // Clearing the deadline first makes any reveal started by the Green capture visible. The local
    // player is not Green, so it has to stay 0.
    g->intelreveal = 0;
    receive(encode(MsgEventCapture{5, 400, 200}));
    EXPECT_EQ(g->intelreveal, 0);
}

TEST_F(HandlerTest, WinningCaptureResetsCountsAndMovesAllFourObjects) {
    g->captures[0] = 2;
    g->captures[1] = 1;
    // Bob takes the Blue Intel first so that one object is carried. Otherwise the resting check
    // below would not show that the win puts a carried Intel down.
    receive(encode(MsgEventIntelTaken{5}));
    MsgEventWinningCapture w{5, {{10, 130}, {400, 300}, {20, 140}, {500, 370}}};
    receive(encode(w));
    // The capture line is added before the win line, so the win line ends up on top.
    EXPECT_EQ(line(), "GREEN TEAM WINS");
    EXPECT_EQ(line(1), "Bob has captured Blue Intel!");
    EXPECT_EQ(g->captures[0], 0);
    EXPECT_EQ(g->captures[1], 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(g->objects[i].kind, OBJ_RESTING) << i;
        // Object 0 is sent as 10, 130 and comes to rest at 10.5, 130.5. The message holds no
        // height, so z is GROUND for all four.
        EXPECT_FLOAT_EQ(g->objects[i].pos[0], w.object[i][0] + 0.5f) << i;
        EXPECT_FLOAT_EQ(g->objects[i].pos[1], w.object[i][1] + 0.5f) << i;
        EXPECT_FLOAT_EQ(g->objects[i].pos[2], float(GROUND)) << i;
    }
    // The winning capture rests the objects but leaves the carrier's flag set.
    EXPECT_EQ(g->players[5].has_intel, 1);
}

TEST_F(HandlerTest, FirstSpawnOfTheLocalDeuceAppendsTheNumber) {
    g->local = 12;
    // A local player who is still joining and not yet in the game makes this a first spawn. The
    // spawn itself ends the joining state.
    g->joining = 1;
    g->players[12].ingame = 0;
    MsgSpawn s{};
    s.player = 12;
    s.x = 300;
    s.y = 200;
    s.weapon = 1;
    // The message has named left at 0, so the client supplies its own name and appends the slot,
    // giving Deuce12. No team is set either: x 300 comes out as team 1, while x 100 in the next
    // test comes out as team 0.
    receive(encode(s));
    EXPECT_STREQ(g->players[12].name, "Deuce12");
    EXPECT_EQ(g->joining, 0);
    EXPECT_EQ(g->players[12].team, 1);
    EXPECT_EQ(g->players[12].weapon, 1);
    EXPECT_EQ(g->players[12].alive, 1);
    EXPECT_FLOAT_EQ(g->players[12].pos[0], 300.5f);
    EXPECT_EQ(g->selectedtool, TOOL_WEAPON);
}

// A name sent by the server is kept as it is. Slot 9 stays plain Deuce, because the number is
// appended for the local player.
TEST_F(HandlerTest, OtherPlayersFirstSpawnCarriesTheName) {
    MsgSpawn s{};
    s.player = 9;
    s.x = 100;
    s.y = 150;
    s.named = 1;
    strcpy(s.name, "Deuce");
    receive(encode(s));
    EXPECT_STREQ(g->players[9].name, "Deuce");
    EXPECT_EQ(g->players[9].team, 0);
}

// MsgKill lists the victim first and the killer second, so {7, 5} is Bob killing Cyd. A team kill
// gets a line but no point.
TEST_F(HandlerTest, KillsAddTheirLinesAndScores) {
    receive(encode(MsgKill{3, 3}));  // own grenade: no line, no score
    EXPECT_EQ(line(), "");
    EXPECT_EQ(g->players[3].score, 0);
    EXPECT_EQ(g->players[3].alive, 0);

    receive(encode(MsgKill{7, 5}));  // team kill
    EXPECT_EQ(line(), "Bob teamkilled Cyd");
    EXPECT_EQ(colour(), FEED_RED);
    EXPECT_EQ(g->players[5].score, 0);

    receive(encode(MsgKill{5, 0}));  // the local player kills an enemy
    EXPECT_EQ(line(), "You've killed Bob");
    EXPECT_EQ(g->players[0].score, 1);
    EXPECT_EQ(g->players[5].alive, 0);
}

// Kills between two other players show in a neutral grey; a young kill line stays above the
// chat that follows it, and once old it scrolls like any other line.
TEST_F(HandlerTest, OthersKillsShowAndStayAboveChatWhileYoung) {
    g->clock = 100;
    receive(encode(MsgKill{3, 5}));  // Bob kills Ann
    EXPECT_EQ(line(), "Bob killed Ann");
    EXPECT_EQ(colour(), FEED_NEUTRAL);
    EXPECT_EQ(feedcolor(FEED_NEUTRAL), 0xC8C8C8u);
    EXPECT_EQ(g->players[5].score, 1);
    // The feed holds six lines. One kill and six chats make seven, so without the hold the kill
    // line would have been pushed out; instead the oldest chat is dropped.
    for (int i = 0; i < 6; i++) receive(encode(MsgChatPlayer{CHAT_ALL, 7, "spam"}));
    EXPECT_EQ(line(0), "Bob killed Ann");
    EXPECT_EQ(line(1), "Cyd:spam");
    EXPECT_EQ(line(5), "Cyd:spam");

    g->clock = 101;
    receive(encode(MsgKill{7, 0}));  // the local player's kill goes on top, the other stays next
    receive(encode(MsgChatPlayer{CHAT_ALL, 7, "late"}));
    EXPECT_EQ(line(0), "You've killed Cyd");
    EXPECT_EQ(line(1), "Bob killed Ann");
    EXPECT_EQ(line(2), "Cyd:late");

    // Bob's line dates from 100 and is now half a second past KILL_YOUNG. Ours dates from 101 and
    // is half a second short of it, so new chat goes in below ours and above Bob's.
    g->clock = 100 + KILL_YOUNG + 0.5f;  // Bob's line is old now; ours still young
    receive(encode(MsgChatPlayer{CHAT_ALL, 7, "later"}));
    EXPECT_EQ(line(0), "You've killed Cyd");
    EXPECT_EQ(line(1), "Cyd:later");
    EXPECT_EQ(line(2), "Bob killed Ann");
}

TEST_F(HandlerTest, LocalDeathNamesTheKillerAndStartsTheDeathCamera) {
    // Unlike another player's own grenade, a local death without a different killer does get a
    // line, with the local name as the killer.
    receive(encode(MsgKill{0, 0}));
    EXPECT_EQ(line(), "You've been killed by me");
    EXPECT_EQ(me().alive, 0);
    EXPECT_EQ(g->deathcamera, 1);
    // Reviving by hand makes the next message a real death again, not a kill of someone already
    // dead.
    me().alive = 1;
    receive(encode(MsgKill{0, -1}));  // a fall names the local player too
    EXPECT_EQ(line(), "You've been killed by me");
    me().alive = 1;
    receive(encode(MsgKill{0, 5}));
    EXPECT_EQ(line(), "You've been killed by Bob");
    EXPECT_EQ(g->players[5].score, 1);
}

TEST_F(HandlerTest, ChatColoursFollowKindAndTeamAndLongLinesAreCut) {
    MsgChatPlayer all{CHAT_ALL, 5, "hi all"};
    MsgChatPlayer team{CHAT_TEAM, 5, "hi team"};
    receive(encode(all));
    EXPECT_EQ(line(), "Bob:hi all");
    EXPECT_EQ(colour(), FEED_LIGHTGREEN);
    receive(encode(team));
    EXPECT_EQ(colour(), FEED_GREEN);
    MsgChatPlayer blue{CHAT_TEAM, 3, "x"};
    receive(encode(blue));
    EXPECT_EQ(colour(), FEED_BLUE);

    MsgChatPlayer longest{CHAT_ALL, 5, {}};
    memset(longest.text, 'a', CHAT_TEXT);
    receive(encode(longest));
    // The cut counts the whole line: 95 characters including "Bob:", which leaves 91 of the text.
    EXPECT_EQ(line().size(), 95u);
    EXPECT_EQ(line().substr(0, 4), "Bob:");

    MsgChatServer notice{};
    strcpy(notice.text, "Vote started");
    receive(encode(notice));
    EXPECT_EQ(line(), "Vote started");
    EXPECT_EQ(colour(), FEED_RED);
}

TEST_F(HandlerTest, PositionKeepsTheStepUpSmoothing) {
    g->clock = 10;
    Player& p = g->players[5];
    MsgPositionServer m{5, {100, 100, 30}};
    // The climb is 0.1 seconds old at clock 10, so the eye is still 0.6 below the new position; z
    // grows downwards. At 0.3 seconds the offset is gone and the eye sits exactly at 30. The body
    // takes the sent z at once in the first case too.
    p.lastclimb = 9.9f;
    receive(encode(m));
    EXPECT_NEAR(p.eye[2], 30.6f, 1e-4);
    EXPECT_FLOAT_EQ(p.pos[2], 30.0f);
    p.lastclimb = 9.7f;
    receive(encode(m));
    EXPECT_FLOAT_EQ(p.eye[2], 30.0f);
}

TEST_F(HandlerTest, FacingSetsTheBasisAndAVerticalOneIsIgnored) {
    Player& p = g->players[5];
    MsgFacingServer m{5, {0, 1, 0}};
    receive(encode(m));
    EXPECT_FLOAT_EQ(p.strafe[0], -1);
    EXPECT_FLOAT_EQ(p.strafe[1], 0);
    EXPECT_FLOAT_EQ(p.down[2], 1);
    // A straight vertical facing has no horizontal part from which a sideways direction could be
    // made. The whole message is dropped, so forward and strafe keep the values of the previous
    // one.
    MsgFacingServer up{5, {0, 0, -1}};
    receive(encode(up));
    EXPECT_FLOAT_EQ(p.forward[1], 1);
    EXPECT_FLOAT_EQ(p.strafe[0], -1);
}

// Crouching on the ground adds 0.9 to z, which lowers the body, and standing up takes it off
// again. In the air the crouch leaves z alone but standing up still subtracts 0.9, so the pair
// ends 0.9 above the start.
TEST_F(HandlerTest, CrouchMovesTheBodyUnlessAirborne) {
    Player& p = g->players[5];
    float z = p.pos[2];
    receive(encode(MsgActionKeysServer{0, 0, 1, 0, 5}));
    EXPECT_FLOAT_EQ(p.pos[2], z + 0.9f);
    receive(encode(MsgActionKeysServer{0, 0, 0, 0, 5}));
    EXPECT_FLOAT_EQ(p.pos[2], z);
    p.airborne = 1;
    receive(encode(MsgActionKeysServer{0, 0, 1, 0, 5}));
    EXPECT_FLOAT_EQ(p.pos[2], z);
    receive(encode(MsgActionKeysServer{0, 0, 0, 0, 5}));
    EXPECT_FLOAT_EQ(p.pos[2], z - 0.9f);
}

// The first step is due 0.256 seconds after walking starts, 4 becoming 4.256. A further key
// pressed while already walking must not restart that timer.
TEST_F(HandlerTest, WalkStartSchedulesTheFirstFootstep) {
    g->clock = 4;
    receive(encode(MsgWalkKeysServer{1, 0, 0, 0, 5}));
    EXPECT_FLOAT_EQ(g->players[5].nextstep, 4.256f);
    g->clock = 5;
    receive(encode(MsgWalkKeysServer{1, 0, 1, 0, 5}));
    EXPECT_FLOAT_EQ(g->players[5].nextstep, 4.256f);
}

TEST_F(HandlerTest, RemoveThreeDigsOnlyVisibleVoxels) {
    VoxelMap& m = g->world->map;
    receive(encode(MsgBlockServer{BLOCK_DIG3, 100, 100, GROUND - 5, 0}));  // air
    EXPECT_EQ(g->particlecount, 0);
    receive(encode(MsgBlockServer{BLOCK_DIG3, 100, 100, GROUND + 3, 0}));  // buried
    EXPECT_EQ(g->particlecount, 0);
    EXPECT_EQ(coltop(m, 100, 100), GROUND);
    // The voxel above GROUND is air already, so digging three takes away GROUND and GROUND + 1 and
    // the column's top drops by two. The six particles show that the dig was accepted, where the
    // two before it left none.
    receive(encode(MsgBlockServer{BLOCK_DIG3, 100, 100, GROUND, 0}));
    EXPECT_EQ(g->particlecount, 6);
    EXPECT_EQ(coltop(m, 100, 100), GROUND + 2);
}

// The message carries the builder's slot and no colour, so the block's colour has to come from
// players[5].
TEST_F(HandlerTest, BuildTakesTheBuildersColour) {
    g->players[5].color = 0x123456;
    receive(encode(MsgBlockServer{BLOCK_BUILD, 50, 60, GROUND - 1, 5}));
    const uint32_t* c = voxsurface(g->world->map, 50, 60, GROUND - 1);
    ASSERT_NE(c, nullptr);
    // The comparison covers the upper five bits of each channel, here 0x103050, and tolerates a
    // difference in the low three.
    EXPECT_EQ(*c & 0xF8F8F8, 0x123456u & 0xF8F8F8);
}

TEST_F(HandlerTest, HitSetsHealthAndToolAndColourFollow) {
    // The low four bits of the first byte are the message type. The second byte is the new health
    // itself, not an amount to subtract.
    receive(Packet{0x04, 42});
    EXPECT_EQ(me().health, 42);
    receive(encode(MsgToolServer{TOOL_SPADE, 5}));
    EXPECT_EQ(g->players[5].tool, TOOL_SPADE);
    receive(encode(MsgColorServer{0xABCDEF, 5}));
    EXPECT_EQ(g->players[5].color, 0xABCDEF);
    receive(encode(MsgTeamWeaponNotice{1, 5}));
    EXPECT_EQ(g->players[5].weapon, 1);
    receive(encode(MsgLeave{5}));
    EXPECT_EQ(g->players[5].ingame, 0);
}

TEST_F(HandlerTest, ShortOrUnterminatedPacketsAreDropped) {
    float before = g->players[5].pos[0];
    Packet position = encode(MsgPositionServer{5, {1, 2, 3}});
    position.pop_back();
    receive(position);
    EXPECT_FLOAT_EQ(g->players[5].pos[0], before);
    Packet chat = encode(MsgChatPlayer{CHAT_ALL, 5, "hello"});
    chat.pop_back();  // no terminator inside the packet
    receive(chat);
    EXPECT_EQ(line(), "");
    // An empty packet has no first byte from which to read a type, so its length must be checked
    // before anything else.
    receive(Packet{});
    receive(Packet{0x0F, 1, 2, 3, 4});  // a map row during play
    EXPECT_EQ(coltop(g->world->map, 0, 0), GROUND);
}

TEST_F(HandlerTest, ReceivedGrenadesStopAtTheObjectLimit) {
    while (g->objectcount < MAXOBJECTS) receive(encode(MsgGrenadeServer{5, 2.0f}));
    // The table is full here. Without the limit the count would become MAXOBJECTS + 1, beyond the
    // last entry checked below.
    receive(encode(MsgGrenadeServer{5, 2.0f}));
    EXPECT_EQ(g->objectcount, MAXOBJECTS);
    EXPECT_EQ(g->objects[MAXOBJECTS - 1].kind, 5);
}

// Each message's sound: file, volume offset, and flat or at the block's centre.
TEST_F(HandlerTest, MessagesPlayTheirSoundsAtTheirVolumes) {
    SoundRecorder rec({"wav/hitplayer.wav", "wav/pickup.wav", "wav/switch.wav", "wav/build.wav",
                       "wav/hitground.wav", "wav/death.wav"});
    ASSERT_TRUE(rec.start());
    // The client now points at a recorder that lives on this test's stack. The pointer is cleared
    // at the end because the fixture's teardown runs after rec is gone; use no ASSERT in between,
    // since it would return early and skip that.
    g->sound = &rec.sound;
    g->local = 3;
    g->joining = 0;
    MsgSpawn respawn{};
    respawn.player = 3;
    respawn.x = 100;
    respawn.y = 200;
    struct Case { const char* what; Packet msg; std::vector<std::string> files; int volume, positional; };
    // The order matters, as all cases share one state. The build places the block that the next
    // case removes, and the respawn after the fatal fall makes the player alive again, so that the
    // following kill plays the death sound. The kill after that finds a dead player and plays just
    // the hit.
    const Case cases[] = {
        {"world damage", Packet{0x04, 50}, {}, 0, 0},
        {"damage by a player", Packet{0x14, 50}, {"wav/hitplayer.wav"}, -500, 0},
        {"any of bits 4..7", Packet{0x84, 50}, {"wav/hitplayer.wav"}, -500, 0},
        {"Intel taken by another", encode(MsgEventIntelTaken{5}), {}, 0, 0},
        {"Intel taken by me", encode(MsgEventIntelTaken{3}), {"wav/pickup.wav"}, -700, 0},
        {"capture by another", encode(MsgEventCapture{5, 400, 200}), {"wav/pickup.wav"}, -700, 0},
        {"refill", encode(MsgEventRefill{}), {"wav/switch.wav"}, -300, 0},
        {"own spawn", encode(respawn), {"wav/switch.wav"}, -300, 0},
        {"build", encode(MsgBlockServer{BLOCK_BUILD, 50, 60, GROUND - 1, 5}), {"wav/build.wav"}, -700, 1},
        {"remove one", encode(MsgBlockServer{BLOCK_DIG, 50, 60, GROUND - 1, 0}), {}, 0, 0},
        {"remove three on air", encode(MsgBlockServer{BLOCK_DIG3, 50, 60, GROUND - 3, 0}), {}, 0, 0},
        {"remove three", encode(MsgBlockServer{BLOCK_DIG3, 50, 60, GROUND, 0}), {"wav/hitground.wav"}, 0, 1},
        {"another dies", encode(MsgKill{7, 3}), {}, 0, 0},
        {"my fatal fall", encode(MsgKill{3, -1}), {"wav/death.wav"}, 0, 0},
        {"own spawn after it", encode(respawn), {"wav/switch.wav"}, -300, 0},
        {"I am killed", encode(MsgKill{3, 5}), {"wav/death.wav", "wav/hitplayer.wav"}, 0, 0},
        {"I am killed again, dead already", encode(MsgKill{3, 5}), {"wav/hitplayer.wav"}, 0, 0},
        {"chat", encode(MsgChatPlayer{CHAT_ALL, 5, "hi"}), {}, 0, 0},
    };
    for (const Case& c : cases) {
        receive(c.msg);
        // Each call returns what was played since the last one, so the list belongs to this case
        // alone.
        std::vector<Heard> heard = rec.heard();
        std::vector<std::string> files;
        for (const Heard& h : heard) files.push_back(h.file);
        EXPECT_EQ(files, c.files) << c.what;
        for (const Heard& h : heard) {
            EXPECT_EQ(h.volume, c.volume) << c.what;
            EXPECT_EQ(h.positional, c.positional) << c.what;
            // Both positional cases use block 50, 60, so one expected centre of 50.5, 60.5 serves
            // them.
            if (h.positional) {
                EXPECT_FLOAT_EQ(h.pos[0], 50.5f) << c.what;
                EXPECT_FLOAT_EQ(h.pos[1], 60.5f) << c.what;
            }
        }
    }
    g->sound = nullptr;
}

// 0x0C and 0x1C differ in bit 4 alone and share the type in the low four bits, so both remove the
// player named in the second byte.
TEST_F(HandlerTest, LeaveDuringPlayIgnoresBitFour) {
    receive(Packet{0x0C, 5});
    EXPECT_EQ(g->players[5].ingame, 0);
    receive(Packet{0x1C, 7});
    EXPECT_EQ(g->players[7].ingame, 0);
    EXPECT_EQ(g->players[3].ingame, 1);
}

}  // namespace
