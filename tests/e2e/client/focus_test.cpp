// End to end under a real window manager: the real client in openbox on Xvfb joins the real
// server; W is held by real X input (xdotool), the window is minimised and W let go elsewhere.
// An in-process bot sees through the server's relay that the client started and then stopped
// walking, and that it does not start again when the window comes back.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/client/platform/xserver.h"
#include "tests/e2e/client/driver.h"
#include "tests/support/tempfolder.h"
#include "tools/bot/bot.h"

namespace {

std::string bin;  // the build's bin folder (argument)
constexpr int WALK_FORWARD = 0x10;  // MSG_WALKKEYS byte 0 bit 4

class ClientFocus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enet_initialize(), 0);
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(x.start(1024, 768)) << "Xvfb could not be started";
        wm = startwindowmanager(x);
        ASSERT_GT(wm, 0) << "openbox could not be started";
        clientdir = clientcopy(bin, dir);
        ASSERT_EQ(writeflatmap(dir), 1);
        port = spawnserver(bin, dir, dir + "/server.log",
                           {"--map", "flat", "--max-players", "8", "--name", "focus", "--master", "n"}, server);
        ASSERT_GT(port, 0);
        bot = botcreate(true);
        bot->log = true;
        ASSERT_EQ(botenter(*bot, port, bin, 0, "watcher"), 1);
    }
    void TearDown() override {
        stopprocess(client);
        stopprocess(server);
        if (bot && bot->host) botdisconnect(*bot, 200);
        stopwindowmanager(wm);
        x.stop();
        enet_deinitialize();
        if (HasFailure()) folder.keep();
    }

    // The walk keys the server relayed for slot, oldest first, from inbox entry `from` on.
    std::vector<int> walks(int slot, size_t from = 0) const {
        std::vector<int> out;
        for (size_t i = from; i < bot->inbox.size(); i++) {
            const std::vector<uint8_t>& m = bot->inbox[i].bytes;
            if (m.size() >= 2 && (m[0] & 15) == MSG_WALKKEYS && m[1] == slot) out.push_back(m[0] & 0xF0);
        }
        return out;
    }
    // Services the bot until the condition holds; false after 15 s.
    bool serveuntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 1500; i++) {
            botservice(*bot);
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void serve(int ms) {
        for (int i = 0; i < ms / 10; i++) {
            botservice(*bot);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    XServer x;
    pid_t wm = -1;
    TempFolder folder{"brickmire-focus-e2e"};
    const std::string dir = folder.path();
    std::string clientdir;
    int port = 0;
    pid_t server = -1, client = -1;
    std::unique_ptr<Bot> bot;
};

TEST_F(ClientFocus, WalkKeyLetGoWhileMinimisedStopsThePlayer) {
    // Green team, submachine gun, by replayed keys; the rest is real X input.
    std::ofstream(dir + "/input.txt") << "1500 key down 0x03\n+100 key up 0x03\n+400 key down 0x03\n+100 key up 0x03\n";
    client = spawnclient(x, clientdir, "127.0.0.1:" + std::to_string(port), dir + "/client.log",
                         {"BRICKMIRE_INPUT=" + dir + "/input.txt"});
    int slot = -1;
    ASSERT_TRUE(serveuntil([&] { return (slot = greenplayer(*bot)) >= 0; })) << "the client never spawned";
    std::string window = xcommand(x, "xdotool search --sync --name '^Brickmire$'");
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty());

    xcommand(x, "xdotool windowactivate --sync " + window);
    serve(300);
    xcommand(x, "xdotool keydown w");
    ASSERT_TRUE(serveuntil([&] { auto w = walks(slot); return !w.empty() && w.back() == WALK_FORWARD; }))
        << "the held W never reached the server";

    xcommand(x, "xdotool windowminimize --sync " + window);
    xcommand(x, "xdotool keyup w");  // the window is not there to see it
    EXPECT_TRUE(serveuntil([&] { auto w = walks(slot); return !w.empty() && w.back() == 0; }))
        << "the client kept walking after it was minimised";

    size_t restored = bot->inbox.size();
    xcommand(x, "xdotool windowactivate --sync " + window);
    serve(800);
    for (int w : walks(slot, restored)) EXPECT_EQ(w & WALK_FORWARD, 0) << "W came back held";
    EXPECT_EQ(waitpid(client, nullptr, WNOHANG), 0) << "the client ended";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: test_client_focus BIN_FOLDER\n");
        return 2;
    }
    bin = argv[1];
    return RUN_ALL_TESTS();
}
