// The frame loop without a window: the 60 frames per second cap and the network drain that
// applies every waiting message in arrival order before the players move.
#include <chrono>
#include <cstdio>
#include <thread>

#include "client/game/entry.h"
#include "client/platform/events.h"
#include "client/platform/platform.h"
#include "fixture.h"

namespace {

class FrameTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        platform.game = g.get();
        g->platform = &platform;
        gameclockstart(g->gameclock);
    }
    void TearDown() override {
        platform.game = nullptr;
        ClientTest::TearDown();
    }
    void waitframe() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
    Platform platform;
};

// The same pacing at the start of a map and after 30 days of game time, where a float clock
// would step by a quarter of a second.
class FramePacing : public FrameTest, public ::testing::WithParamInterface<double> {};

TEST_P(FramePacing, AFrameTooSoonOnlySleepsAndTheNextAppliesEverythingInOrder) {
    gameclockstart(g->gameclock, GetParam());
    g->lastframe = GetParam();
    waitframe();
    gameframe(platform);
    double ran = g->lastframe;
    EXPECT_GT(ran, GetParam());
    EXPECT_GE(g->frametime, 1.0f / 60);
    EXPECT_LT(g->frametime, 0.2f);
    fromserver(encode(MsgChatServer{"first"}));
    fromserver(encode(MsgChatServer{"second"}));
    gameframe(platform);  // at once: less than 1/60 s later
    EXPECT_EQ(g->lastframe, ran);
    EXPECT_STREQ(g->feed[0].text, "");
    waitframe();
    gameframe(platform);
    EXPECT_GT(g->lastframe, ran);
    EXPECT_GE(g->frametime, 1.0f / 60);
    EXPECT_STREQ(g->feed[0].text, "second");
    EXPECT_STREQ(g->feed[1].text, "first");
}

INSTANTIATE_TEST_SUITE_P(Uptime, FramePacing, ::testing::Values(0.0, 30.0 * 24 * 3600));

TEST_F(FrameTest, TheLocalPlayerMovesAndReportsItsPosition) {
    platform.keydown[KEY_W] = 1;  // the frame reads the platform's keys
    float x = me().pos[0];
    for (int i = 0; i < 10; i++) {
        waitframe();
        gameframe(platform);
    }
    EXPECT_LT(me().pos[0], x + 10);
    EXPECT_GT(me().pos[0], x + 0.1f);  // looking along +x
    auto walks = sentof(MSG_WALKKEYS);
    ASSERT_EQ(walks.size(), 1u);
    EXPECT_EQ(walks[0], (Packet{0x12}));
}

// Focus lost while W is held: the release never arrives, yet the next frame lets the player stop
// and tells the server so.
TEST_F(FrameTest, DeactivationStopsAHeldWalkAndSaysSo) {
    platform.keydown[KEY_W] = 1;
    waitframe();
    gameframe(platform);
    setactive(platform, 0);
    waitframe();
    gameframe(platform);
    EXPECT_EQ(me().key_forward, 0);
    auto walks = sentof(MSG_WALKKEYS);
    ASSERT_EQ(walks.size(), 2u);
    EXPECT_EQ(walks[0], (Packet{0x12}));
    EXPECT_EQ(walks[1], (Packet{0x02}));
}

// The screenshot key's file is confirmed in the feed once.
TEST_F(FrameTest, ScreenshotIsConfirmedInTheFeed) {
    snprintf(platform.lastscreenshot, sizeof platform.lastscreenshot, "screenshots/shot0003.png");
    waitframe();
    gameframe(platform);
    EXPECT_STREQ(g->feed[0].text, "Saved screenshots/shot0003.png");
    EXPECT_EQ(g->feed[0].color, FEED_RED);
    waitframe();
    gameframe(platform);
    EXPECT_STREQ(g->feed[1].text, "");
}

// At 50 frames per second or fewer a still player looking level gets full detail, and one
// looking down at forward z 0.8 gets 1 + trunc(5 x 0.64) = 4.
TEST_F(FrameTest, RaySpacingFollowsTheViewAtLowFrameRates) {
    for (int i = 0; i < 12; i++) {  // the player settles on the ground
        waitframe();
        gameframe(platform);
    }
    ASSERT_EQ(me().airborne, 0);
    ASSERT_GE(g->frametime, 0.02f);
    EXPECT_EQ(g->rayspacing, 1);
    const float forward[3] = {0.6f, 0, 0.8f}, down[3] = {-0.8f, 0, 0.6f};
    memcpy(me().forward, forward, sizeof forward);
    memcpy(me().down, down, sizeof down);
    waitframe();
    gameframe(platform);
    ASSERT_GE(g->frametime, 0.02f);
    ASSERT_EQ(me().airborne, 0);
    EXPECT_EQ(g->rayspacing, 4);
}

}  // namespace
