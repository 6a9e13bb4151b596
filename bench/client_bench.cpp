// The client in a match with 31 bots in view: the real client under Xvfb, uncapped, against
// the real server on a flat map, the bots standing in a block in front of it. Prints the
// client's own figures: median and 99th-percentile frame (network drain to finished HUD),
// start to playing (connect, download, map build) and resident memory.
// usage: client_bench [--size WxH] [--threads N]: the frame size (default: 800x600, then
// 1280x1024) and the renderer's `threads` setting written to the client's config.ini
// (default: none, the client's automatic choice).
// With BRICKMIRE_KEEP set, the logs and a screenshot of the last view are kept.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/platform/xserver.h"
#include "tests/e2e/client/driver.h"
#include "tests/support/tempfolder.h"
#include "tools/bot/bot.h"

namespace {

constexpr int BOTS = 31;
constexpr int PLAY_MS = 25000;  // the client quits this long after the first pump

// One match at a frame size; 0 when the client printed its figures. threads < 0: not set.
int benchrun(const std::string& bin, int xres, int yres, int threads) {
    TempFolder folder("brickmire-client-bench");
    if (!folder.ok()) return 1;
    const std::string& dir = folder.path();
    const std::string clientdir = clientcopy(bin, dir);
    {
        std::ofstream config(clientdir + "/config.ini");
        config << "xres " << xres << "\nyres " << yres << "\n";
        if (threads >= 0) config << "threads " << threads << "\n";
    }
    if (!writeflatmap(dir)) return 1;
    pid_t server = -1;
    int port = spawnserver(bin, dir, dir + "/server.log",
                           {"--map", "flat", "--max-players", "32", "--name", "bench", "--master", "n"}, server);
    if (port == 0) {
        stopprocess(server);
        return 1;
    }
    std::vector<std::unique_ptr<Bot>> bots;
    std::vector<Bot*> all;
    for (int i = 0; i < BOTS; i++) {
        bots.push_back(botcreate(false));
        char name[16];
        snprintf(name, sizeof name, "bot%d", i);
        if (!botenter(*bots.back(), port, bin, 0, name)) {
            fprintf(stderr, "client_bench: bot %d could not join\n", i);
            stopprocess(server);
            return 1;
        }
        all.push_back(bots.back().get());
    }
    std::ofstream(dir + "/input.txt") << "1500 key down 0x03\n+100 key up 0x03\n+400 key down 0x03\n+100 key up 0x03\n"
                                      << PLAY_MS << " screenshot " << dir << "/view.png\n+100 quit\n";
    XServer x;
    if (!x.start(1280, 1024, false)) {
        fprintf(stderr, "client_bench: Xvfb could not be started\n");
        stopprocess(server);
        return 1;
    }
    pid_t client = spawnclient(x, clientdir, "127.0.0.1:" + std::to_string(port), dir + "/client.log",
                               {"BRICKMIRE_INPUT=" + dir + "/input.txt", "BRICKMIRE_STATS=1", "BRICKMIRE_UNCAPPED=1"});
    bool placed = false;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        for (Bot* b : all) botservice(*b);
        int slot = placed ? -1 : greenplayer(*all[0]);
        if (slot >= 0) {  // 8 x 4 places 20 to 55 units in front of the client, on the ground
            // (bots without a map know spawn columns but not heights)
            const Player& c = all[0]->players[slot];
            std::vector<std::array<float, 3>> targets;
            for (int i = 0; i < BOTS; i++)
                targets.push_back({c.pos[0] - 20 - 5 * float(i % 8), c.pos[1] + 6 * float(i / 8) - 9, DRIVER_FLAT - 2.4f});
            botsstandat(all, targets);
            placed = true;
        }
        if (waitpid(client, &status, WNOHANG) == client) {
            client = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stopprocess(client);
    x.stop();
    stopprocess(server);
    std::ifstream log(dir + "/client.log");
    std::string line, stats;
    while (std::getline(log, line))
        if (line.rfind("client stats:", 0) == 0) stats = line;
    printf("client with %d bots in view, %d x %d, renderer threads %s, uncapped%s\n", BOTS, xres, yres,
           threads < 0 ? "automatic" : std::to_string(threads).c_str(), placed ? "" : " (the client never spawned)");
    printf("%s\n", stats.empty() ? "no figures: the client printed none" : stats.c_str());
    for (Bot* b : all) botdisconnect(*b, 100);
    if (getenv("BRICKMIRE_KEEP")) {
        folder.keep();
        printf("logs and the last view kept in %s\n", dir.c_str());
    }
    return stats.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::array<int, 2>> sizes;
    int threads = -1;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        int w = 0, h = 0;
        char end = 0;
        if (a == "--size" && i + 1 < argc && std::sscanf(argv[++i], "%dx%d%c", &w, &h, &end) == 2 && w >= 1 &&
            w <= 1280 && h >= 1 && h <= 1024) {
            sizes.push_back({w, h});
        } else if (a == "--threads" && i + 1 < argc && std::sscanf(argv[++i], "%d%c", &threads, &end) == 1 &&
                   threads >= 0 && threads <= 8) {
        } else {
            fprintf(stderr, "usage: client_bench [--size WxH (at most 1280x1024)] [--threads 0..8]\n");
            return 2;
        }
    }
    if (sizes.empty()) sizes = {{800, 600}, {1280, 1024}};
    if (enet_initialize() != 0) return 1;
    int failed = 0;
    for (auto [w, h] : sizes) failed |= benchrun(CLIENT_BIN, w, h, threads);
    enet_deinitialize();
    return failed;
}
