// Process, map and bot helpers of the client's end-to-end test and benchmark (driver.h).
#include "tests/e2e/client/driver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/protocol/digest.h"
#include "tests/client/platform/xserver.h"
#include "tests/e2e/server/serverprocess.h"
#include "tools/bot/bot.h"

// Runs the real programs as child processes and walks in-process bots into position for the tests.
// spawnserver and spawnclient both start their program through spawnprocess; the caller keeps the
// pid and hands it to stopprocess, which relies on the process group the child made for itself. A
// folder from clientcopy must exist before spawnclient runs in it, and a bot should have come
// through botenter before botsstandat moves it, because that works on the bot's own player slot.
pid_t spawnprocess(const std::vector<std::string>& args, const std::string& dir, const std::string& log,
                   const std::vector<std::string>& env) {
    pid_t pid = fork();
    // A failed fork returns -1 here too, which spawnserver counts as an ended server and
    // stopprocess ignores.
    if (pid != 0) return pid;
    setpgid(0, 0);
    // From here relative paths resolve under dir, while spawnserver reads the log from the
    // parent's folder, so log should be absolute.
    if (chdir(dir.c_str()) != 0) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // putenv keeps the pointer it is given, hence the copy, which lasts until exec replaces the
    // process.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

int spawnserver(const std::string& bin, const std::string& dir, const std::string& log,
                const std::vector<std::string>& args, pid_t& pid, int ms) {
    std::vector<std::string> all = {bin + "/server", "--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    pid = spawnprocess(all, dir, log);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    for (;;) {
        std::ifstream in(log, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int port = reminderport(text);
        if (port > 0) return port;
        // This waitpid also reaps a server that has ended. pid then becomes -1 below, so that
        // stopprocess cannot signal a number the system may have reused; after a mere timeout pid
        // stays valid and the caller must still stop it.
        bool ended = pid <= 0 || waitpid(pid, &status, WNOHANG) == pid;
        if (ended || std::chrono::steady_clock::now() >= end) {
            fprintf(stderr, "driver: the server in %s %s; its output:\n%s\n", dir.c_str(),
                    ended ? "ended during its start-up" : "named no port in time", text.c_str());
            if (ended) pid = -1;
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

pid_t spawnclient(const XServer& x, const std::string& clientdir, const std::string& arg, const std::string& log,
                  std::vector<std::string> env) {
    // DISPLAY goes first so that an entry of the same name in env, set later, wins.
    env.insert(env.begin(), "DISPLAY=" + x.name());
    return spawnprocess({clientdir + "/client", arg}, clientdir, log, env);
}

void stopprocess(pid_t& pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    int status;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Sent even when the child ended in time, since others in its group may still run.
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
}

int writeflatmap(const std::string& dir) {
    std::filesystem::create_directories(dir + "/vxl");
    GameRand rand;
    auto w = worldcreate(&rand);
    std::vector<uint8_t> heights(MAP_SIZE * MAP_SIZE, DRIVER_FLAT);
    mapfromheights(*w, heights.data(), 0x708050);
    return mapwritevxl(w->map, (dir + "/vxl/flat.vxl").c_str());
}

std::string clientcopy(const std::string& bin, const std::string& dir) {
    namespace fs = std::filesystem;
    std::string out = dir + "/client";
    fs::create_directories(out + "/vxl");
    // Copying and linking throw when the target exists, so dir must not hold an earlier copy.
    fs::copy_file(bin + "/client", out + "/client");
    for (const char* assets : {"kv6", "png", "wav"}) fs::create_directory_symlink(bin + "/" + assets, out + "/" + assets);
    return out;
}

void botsstandat(const std::vector<Bot*>& bots, const std::vector<std::array<float, 3>>& targets) {
    for (int i = 0; i < 4000; i++) {
        bool moved = false;
        for (size_t k = 0; k < bots.size(); k++) {
            Player& me = bots[k]->players[bots[k]->self];
            float dx = targets[k][0] - me.pos[0], dy = targets[k][1] - me.pos[1];
            if (fabsf(dx) < 0.01f && fabsf(dy) < 0.01f) continue;
            // A distance of 5 is covered in steps of 1.9, 1.9 and 1.2; the next round finds less
            // than 0.01 left and sends nothing.
            me.pos[0] += fmaxf(-1.9f, fminf(1.9f, dx));
            me.pos[1] += fmaxf(-1.9f, fminf(1.9f, dy));
            me.pos[2] = targets[k][2];
            MsgPositionClient m{};
            memcpy(m.pos, me.pos, sizeof m.pos);
            botsend(*bots[k], m);
            moved = true;
        }
        if (!moved) break;
        // Bots that have arrived are serviced as well while the others still walk.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        while (std::chrono::steady_clock::now() < until)
            for (Bot* b : bots) botservice(*b);
    }
}

void botstandat(Bot& b, float x, float y, float z) { botsstandat({&b}, {{x, y, z}}); }

int greenplayer(const Bot& b) {
    for (int i = 0; i < MAXPLAYERS; i++)
        if (i != b.self && b.players[i].ingame && b.players[i].team == 1 && b.players[i].alive) return i;
    return -1;
}

int botenter(Bot& b, int port, const std::string& bin, int team, const char* name) {
    uint32_t digest = 0;
    if (!versiondigestfile((bin + "/client").c_str(), digest)) return 0;
    bool connected = false;
    // The server may not answer yet, so up to 20 attempts are made, 200 ms apart.
    for (int i = 0; i < 20 && !connected; i++) {
        connected = botconnect(b, "127.0.0.1", port, digest, 500) == 1;
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!connected || botdownload(b) != 1) return 0;
    botjoin(b, team, 0, name);
    return botwait(b, 3000, [](Bot& x) { return x.spawned; }) ? 1 : 0;
}
