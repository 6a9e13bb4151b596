// The frame loop without a window: the 60 frames per second cap and the network drain that
// applies every waiting message in arrival order before the players move.
#include <chrono>
#include <thread>

#include "client/platform/gameentry.h"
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

TEST_F(FrameTest, AFrameTooSoonOnlySleepsAndTheNextAppliesEverythingInOrder) {
    waitframe();
    gameframe(platform);
    float ran = g->lastframe;
    EXPECT_GT(ran, 0);
    fromserver(encode(MsgChatServer{"first"}));
    fromserver(encode(MsgChatServer{"second"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    gameframe(platform);  // less than 1/60 s later
    EXPECT_FLOAT_EQ(g->lastframe, ran);
    EXPECT_STREQ(g->feed[0].text, "");
    waitframe();
    gameframe(platform);
    EXPECT_GT(g->lastframe, ran);
    EXPECT_GE(g->frametime, 1.0f / 60);
    EXPECT_STREQ(g->feed[0].text, "second");
    EXPECT_STREQ(g->feed[1].text, "first");
}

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

}  // namespace
