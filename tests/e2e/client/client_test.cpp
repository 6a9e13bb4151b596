// End to end: the real client under Xvfb joins the real server on a flat map, driven by a
// replay of timed input; an in-process bot on the other team stands in front of it, sees
// its digging, building, shots, grenade and chat, and its map is compared with the one the
// client saves. Screenshots are checked at known places.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/render/renderer.h"
#include "common/world/query.h"
#include "tests/client/platform/xserver.h"
#include "tests/e2e/client/driver.h"
#include "tests/e2e/server/serverprocess.h"
#include "tests/support/tempfolder.h"
#include "tools/bot/bot.h"

namespace {

std::string bin;  // the build's bin folder (argument)
constexpr float STAND_OFF = 15.0f; // the bot stands this far in front of the client

struct Shot {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    bool ok = false;
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; }
    // Pixels of a colour (0x00RRGGBB) within a rectangle.
    int count(int x0, int y0, int x1, int y1, uint32_t c) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += at(x, y) == c;
        return n;
    }
};

Shot loadshot(const std::string& path) {
    Shot s;
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.empty() || pngsize(bytes.data(), bytes.size(), &s.w, &s.h) < 0) return s;
    s.px.resize(size_t(s.w) * size_t(s.h));
    s.ok = decodepng(bytes.data(), bytes.size(), s.px.data(), s.w * 4, s.w, s.h) >= 0;
    return s;
}

// The replay: download, team and weapon screens, then shooting the bot, chat, sight, walking,
// spade, pickaxe, block, grenade, map save, score board, map view, Escape.
std::string replay(const std::string& dir) {
    std::string s = dir + "/";
    // At 0: the screenshot waits for the first frame shown, which is the download's progress.
    return "0 screenshot " + s + "download.png\n"
           "1400 wait game\n+100 screenshot " + s + "team.png\n"
           "1600 key down 0x03\n+100 key up 0x03\n"
           "2000 screenshot " + s + "weapon.png\n"
           "2100 key down 0x03\n+100 key up 0x03\n"
           "4000 screenshot " + s + "spawned.png\n"
           "11500 motion 0 12\n"
           "12000 screenshot " + s + "aim.png\n"
           "12100 button down 1\n+1000 button up 1\n"
           "+300 motion 0 51\n"  // back to level: the aim offset and the recoil of ten shots
           "+300 text t\n+300 text hello bot\n+200 key down 0x1C\n+50 key up 0x1C\n"
           "+300 button down 2\n+50 button up 2\n+400 screenshot " + s + "sight.png\n"
           "+100 button down 2\n+50 button up 2\n"
           "+300 key down 0x11\n+800 key up 0x11\n"
           "+200 key down 0x02\n+50 key up 0x02\n+700 motion 0 218\n"
           "+200 button down 1\n+1300 button up 1\n+300 screenshot " + s + "dug.png\n"
           "+200 motion 60 0\n+200 key down 0x03\n+50 key up 0x03\n"
           "+700 button down 1\n+700 button up 1\n"
           "+200 motion 60 0\n+200 key down 0x04\n+50 key up 0x04\n"
           "+700 button down 1\n+100 button up 1\n+500 screenshot " + s + "built.png\n"
           "+200 motion 785 -218\n+200 key down 0x06\n+50 key up 0x06\n"
           "+700 button down 1\n+1000 button up 1\n"
           "+3500 key down 0x3B\n+50 key up 0x3B\n"
           "+500 key down 0x0F\n+300 screenshot " + s + "scores.png\n+100 key up 0x0F\n"
           "+300 key down 0x32\n+50 key up 0x32\n+400 screenshot " + s + "map.png\n"
           "+100 key down 0x32\n+50 key up 0x32\n"
           "+300 key down 0x58\n+50 key up 0x58\n+300 screenshot " + s + "feed.png\n"
           "+200 text t\n+300 screenshot " + s + "chat.png\n+100 key down 0x01\n+50 key up 0x01\n"
           "+300 key down 0x33\n+50 key up 0x33\n+400 screenshot " + s + "teamchange.png\n"
           "+100 key down 0x02\n+50 key up 0x02\n+1200 screenshot " + s + "death.png\n"  // a team change kills
           "+300 key down 0x01\n+50 key up 0x01\n";  // Escape alone must end the client
}

class ClientEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enet_initialize(), 0);
        ASSERT_TRUE(folder.ok());
        // The client runs from a copy of itself, so its saved map is this test's own.
        clientdir = clientcopy(bin, dir);
        ASSERT_EQ(writeflatmap(dir), 1);
        port = spawnserver(bin, dir, dir + "/server.log",
                           {"--map", "flat", "--max-players", "8", "--name", "e2e", "--master", "n"}, server);
        ASSERT_GT(port, 0);
        ASSERT_TRUE(x.start(1024, 768, false)) << "Xvfb could not be started";
        std::ofstream(dir + "/input.txt") << replay(dir);
    }
    void TearDown() override {
        stopprocess(client);
        x.stop();
        stopprocess(server);
        if (bot && bot->host) botdisconnect(*bot, 200);
        enet_deinitialize();
        if (HasFailure()) folder.keep();  // kept for a look when something failed
    }

    // The bot joins Blue; returns when it has spawned.
    void botjoins() {
        bot = botcreate(true);
        bot->log = true;
        ASSERT_EQ(botenter(*bot, port, bin, 0, "target"), 1);
    }

    bool botgot(int type, int subtype, const std::function<bool(const std::vector<uint8_t>&)>& pred) {
        for (const BotMessage& m : bot->inbox)
            if (!m.bytes.empty() && (m.bytes[0] & 15) == type && (subtype < 0 || ((m.bytes[0] >> 4) & 3) == subtype) &&
                pred(m.bytes))
                return true;
        return false;
    }

    TempFolder folder{"brickmire-client-e2e"};
    const std::string dir = folder.path();
    std::string clientdir;
    XServer x;
    int port = 0;
    pid_t server = -1, client = -1;
    std::unique_ptr<Bot> bot;
    bool hopped = false;
};

TEST_F(ClientEndToEnd, JoinsPlaysSavesAndQuits) {
    botjoins();
    client = spawnclient(x, clientdir, "127.0.0.1:" + std::to_string(port), dir + "/client.log",
                         {"BRICKMIRE_INPUT=" + dir + "/input.txt"});
    int status = 0;
    float spawnx = 0;
    int slot = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);  // a bound: replay time slows with the client
    while (std::chrono::steady_clock::now() < deadline) {
        botservice(*bot);
        if (!hopped && (slot = greenplayer(*bot)) >= 0) {  // a Green player looks along -x at its spawn
            const Player& c = bot->players[slot];
            spawnx = c.pos[0];
            botstandat(*bot, c.pos[0] - STAND_OFF, c.pos[1], c.pos[2]);
            hopped = true;
        }
        if (waitpid(client, &status, WNOHANG) == client) {
            client = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 100; i++) {  // the last edits and messages
        botservice(*bot);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(client, -1) << "the client did not end; see " << dir;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(hopped) << "the client never spawned";

    // The bot saw the client dig (column of three, one block), build, shoot it, throw and chat.
    auto action = [](int a) { return [a](const std::vector<uint8_t>& m) { return m.size() >= 4 && ((m[0] >> 4) & 3) == a; }; };
    EXPECT_TRUE(botgot(MSG_BLOCK, -1, action(BLOCK_DIG3)));
    EXPECT_TRUE(botgot(MSG_BLOCK, -1, action(BLOCK_DIG)));
    EXPECT_TRUE(botgot(MSG_BLOCK, -1, action(BLOCK_BUILD)));
    bool hurt = botgot(MSG_HIT, -1, [](const std::vector<uint8_t>& m) { return m[0] == 0x14; }) ||
                botgot(MSG_KILL, -1, [this](const std::vector<uint8_t>& m) {
                    return m.size() >= 2 && ((m[0] >> 5 | m[1] << 3) & 31) == bot->self && (m[0] & 0x10);
                });
    EXPECT_TRUE(hurt) << "the server reported no damage to the bot";
    EXPECT_TRUE(botgot(MSG_GRENADE, -1, [slot](const std::vector<uint8_t>& m) { return m.size() >= 2 && m[1] == slot; }));
    EXPECT_TRUE(botgot(MSG_CHAT, -1, [](const std::vector<uint8_t>& m) {
        return m.size() > 2 && std::string(reinterpret_cast<const char*>(m.data()) + 2, m.size() - 2).find("hello bot") == 0;
    }));
    EXPECT_GT(fabsf(bot->players[slot].pos[0] - spawnx), 2.0f) << "the client did not walk";

    // The saved map has the solidity of the map the server sent the bot.
    GameRand rand;
    auto saved = worldcreate(&rand);
    MapError err;
    ASSERT_EQ(mapreadvxl(saved->map, (clientdir + "/vxl/lastsav.vxl").c_str(), &err), 1);
    mapfinish(*saved);
    int differ = 0;
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++)
            for (int z = 0; z < 64; z++)
                differ += voxsolidraw(saved->map, x, y, z) != voxsolidraw(bot->world->map, x, y, z);
    EXPECT_EQ(differ, 0);
    int changed = 0;
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) changed += coltop(saved->map, x, y) != DRIVER_FLAT;
    EXPECT_GT(changed, 0) << "no edit reached the saved map";

    // Screenshots at known places (800 x 600): at least `least` pixels of a colour in a box.
    struct Check { const char* file; int x0, y0, x1, y1; uint32_t colour; int least; const char* what; };
    const Check checks[] = {
        {"download", 328, 290, 502, 298, 0xFFFFFF, 100, "download text"},
        {"team", 100, 450, 280, 458, 0xFF0000, 50, "red team text"},
        {"weapon", 100, 450, 330, 458, 0xFF0000, 50, "red weapon text"},
        {"spawned", 364, 568, 436, 600, 0xFFFFFF, 100, "health digits"},
        {"spawned", 650, 568, 796, 600, 0xFFFFFF, 100, "ammunition counter"},
        {"sight", 0, 100, 100, 500, 0x000000, 30000, "gunsight"},
        {"built", 736, 536, 800, 600, 0x1F0000, 30, "palette cell 8"},
        {"scores", 150, 75, 250, 107, 0x0000FF, 50, "blue score digits"},
        {"map", 144, 44, 656, 45, 0xCCCCCC, 400, "map grid"},
        {"scores", 143, 138, 290, 146, 0x0000FF, 20, "blue column headings"},
        // F12's line "Saved screenshots/shot0000.png" is longer than the other red lines; a young
        // kill line may sit above it.
        {"feed", 12 + 6 * 28, 510, 12 + 6 * 30, 540, 0xFF0000, 5, "screenshot line"},
        {"chat", 12, 490, 90, 498, 0xFFFFFF, 20, "chat target line"},
        {"teamchange", 310, 470, 490, 478, 0xFFFFFF, 20, "costs-a-life line"},
        {"death", 360, 340, 440, 348, 0xFFFFFF, 20, "respawn seconds"},
    };
    for (const Check& c : checks) {
        Shot shot = loadshot(dir + "/" + c.file + ".png");
        ASSERT_TRUE(shot.ok) << c.file;
        EXPECT_GE(shot.count(c.x0, c.y0, c.x1, c.y1, c.colour), c.least) << "no " << c.what << " in " << c.file;
    }
    EXPECT_TRUE(std::filesystem::exists(clientdir + "/screenshots/shot0000.png")) << "F12 wrote no screenshot";
}

// A Join link of the server list page starts the client on that server: it downloads the
// map, joins Green and the bot sees it; Escape ends it.
TEST_F(ClientEndToEnd, JoinsByServerListLink) {
    botjoins();
    std::ofstream(dir + "/link.txt") << "1500 key down 0x03\n+100 key up 0x03\n"
                                        "+400 key down 0x03\n+100 key up 0x03\n"
                                        "+3000 key down 0x01\n+50 key up 0x01\n";
    client = spawnclient(x, clientdir, "brickmire://127.0.0.1:" + std::to_string(port) + "/", dir + "/client.log",
                         {"BRICKMIRE_INPUT=" + dir + "/link.txt"});
    int status = 0;
    bool seen = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < end && client > 0;) {
        botservice(*bot);
        seen = seen || greenplayer(*bot) >= 0;
        if (waitpid(client, &status, WNOHANG) == client) client = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(client, -1) << "the client did not end; see " << dir;
    EXPECT_TRUE(seen) << "the client joined by link never spawned; see " << dir;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What the client says about each unusable argument (before any window opens).
TEST_F(ClientEndToEnd, ArgumentMessages) {
    SilentPort silent;  // a server that never answers
    ASSERT_GT(silent.port, 0);
    std::string nobody = "127.0.0.1:" + std::to_string(silent.port);
    const std::string site = "Error: Visit " BRICKMIRE_SITE " to join games or try a different server";
    struct Case { std::vector<std::string> arg; std::string says; };
    const Case cases[] = {
        {{}, site},
        {{"client.exe"}, site},
        {{"abcdef"}, site},
        {{"brickmire://127.0.0.1:4000/join"}, site},
        {{"127.0.0.1:99999"}, "Error: bad port in \"127.0.0.1:99999\": a port is a number from 1 to 65535"},
        {{"localhost:0"}, "Error: bad port in \"localhost:0\""},
        {{"brickmire://127.0.0.1:70000/"}, "Error: bad port in \"brickmire://127.0.0.1:70000/\""},
        {{"no-such-host.invalid:4000"}, "Error: the server name \"no-such-host.invalid\" was not found"},
        {{nobody}, "Server Connection Failed: It's either full or misconfigured"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {clientdir + "/client"};
        args.insert(args.end(), c.arg.begin(), c.arg.end());
        // No display and a replay: the message goes to the log only, no box waits for a click.
        pid_t pid = spawnprocess(args, clientdir, dir + "/args.log", {"DISPLAY=", "BRICKMIRE_INPUT=/dev/null"});
        bool ended = false;
        for (int i = 0; i < 200 && !ended; i++) {
            ended = waitpid(pid, nullptr, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (ended) pid = -1;
        stopprocess(pid);
        std::stringstream log;
        log << std::ifstream(dir + "/args.log").rdbuf();
        std::string what = c.arg.empty() ? "(no argument)" : c.arg[0];
        EXPECT_NE(log.str().find(c.says), std::string::npos) << what << " said:\n" << log.str();
        EXPECT_TRUE(ended) << what << " did not end the client";
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: test_client_e2e BIN_FOLDER\n");
        return 2;
    }
    bin = argv[1];
    return RUN_ALL_TESTS();
}
