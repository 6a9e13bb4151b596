// The client in a match with 31 bots in view: the real client under Xvfb, uncapped at
// 800 x 600, against the real server on a flat map, the bots standing in a block in front
// of it. Prints the client's own figures: median and 99th-percentile frame (network drain to
// finished HUD), start to playing (connect, download, map build) and resident memory.
// With BRICKMIRE_KEEP set, the logs and a screenshot of the last view are kept.
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

int main() {
    const std::string bin = CLIENT_BIN;
    if (enet_initialize() != 0) return 1;
    TempFolder folder("brickmire-client-bench");
    if (!folder.ok()) return 1;
    const std::string& dir = folder.path();
    const std::string clientdir = clientcopy(bin, dir);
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
    if (!x.start(1024, 768)) {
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
    printf("client with %d bots in view, 800 x 600, uncapped%s\n", BOTS, placed ? "" : " (the client never spawned)");
    printf("%s\n", stats.empty() ? "no figures: the client printed none" : stats.c_str());
    for (Bot* b : all) botdisconnect(*b, 100);
    if (getenv("BRICKMIRE_KEEP")) {
        folder.keep();
        printf("logs and the last view kept in %s\n", dir.c_str());
    }
    enet_deinitialize();
    return stats.empty() ? 1 : 0;
}
