// The server process of the end-to-end tests.
#include "serverprocess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/protocol/digest.h"
#include "common/world/pieces.h"

#ifndef SERVER_PROGRAM
#error SERVER_PROGRAM must name the server binary
#endif

namespace fs = std::filesystem;

// Runs the server binary in a folder of its own, with one pipe feeding its console and another
// collecting stdout and stderr. A reader thread appends that output to text under a lock, and
// output and waitfor search it under the same lock. By default the server is given port 0, so its
// real port is taken from the reminder line it prints. The child is reaped once, and its status is
// kept for wait. Small helpers beside the class measure memory, hold a mute UDP port and write a
// test map.
int reminderport(const std::string& output) {
    static const std::string REMINDER = "REMEMBER TO OPEN/FORWARD UDP PORT ";
    size_t at = output.find(REMINDER);
    if (at == std::string::npos) return 0;
    // Only a whole line counts: output read in pieces may stop inside the number.
    size_t digits = at + REMINDER.size();
    size_t end = output.find(" ON YOUR ROUTER\n", digits);
    if (end == std::string::npos) return 0;
    return std::atoi(output.substr(digits, end - digits).c_str());
}

// Reads the kernel's figure in kB: atol skips the blanks after "VmRSS:" and stops at the unit. A
// process that is gone gives -1.
long rsskb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The port in the address stays 0, so the kernel picks a free one and getsockname tells which.
// Datagrams sent there get no answer, but no port-unreachable error either, because the port is
// bound.
SilentPort::SilentPort() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return;
    port = ntohs(a.sin_port);
}

SilentPort::~SilentPort() {
    if (fd >= 0) close(fd);
}

void writeflatmap(const std::string& path, int floor) {
    GameRand rand;
    auto w = worldcreate(&rand);
    auto pieces = piecefindercreate();
    w->pieces = pieces.get();
    static uint8_t heights[MAP_COLUMNS];
    memset(heights, floor, sizeof heights);
    // A smaller value is higher ground: with floor 40 these 12 by 12 columns get 32. A floor below
    // 8 would wrap round in the cast.
    for (int y = 250; y < 262; y++)
        for (int x = 250; x < 262; x++) heights[y * MAP_SIZE + x] = static_cast<uint8_t>(floor - 8);  // a hill mid-map
    mapfromheights(*w, heights, 0x407040);
    mapwritevxl(w->map, path.c_str());
}

ServerProcess::ServerProcess(int caplimit) {
    if (dir.empty()) {
        fprintf(stderr, "server harness: cannot make a temporary folder\n");
        return;
    }
    fs::copy_file(SERVER_PROGRAM, dir + "/server");
    fs::permissions(dir + "/server", fs::perms::owner_all);
    {
        // The inner block closes the file before its digest is taken. The folder name in the text
        // gives each harness a different digest.
        std::ofstream client(dir + "/client", std::ios::binary);
        client << "stand-in client program " << dir;
    }
    versiondigestfile((dir + "/client").c_str(), digest);
    fs::create_directory(dir + "/vxl");
    writeflatmap(dir + "/vxl/test.vxl", 40);
    std::ofstream config(dir + "/config.ini");
    config << "caplimit " << caplimit << "\n";
}

bool ServerProcess::start(const std::vector<std::string>& given) {
    if (dir.empty()) return false;
    // Started again after it ended: the same folder, a fresh console and a port of its own;
    // the output runs on.
    if (reader.joinable()) reader.join();
    closeinput();
    // The reader thread uses this descriptor, so it is closed only after the join above, which
    // returns once the old server's end of the pipe is closed.
    if (out >= 0) close(out);
    out = -1;
    exited = false;
    {
        std::lock_guard<std::mutex> g(lock);
        // Marks where this run's output begins, so that the port and start-up lines of an earlier
        // run are not taken for new ones.
        startedat = text.size();
        port = 0;
    }
    std::vector<std::string> args = given;
    if (std::find(args.begin(), args.end(), "--port") == args.end()) args.insert(args.begin(), {"--port", "0"});
    int pin[2], pout[2];
    if (pipe(pin) || pipe(pout)) return false;
    pid = fork();
    if (pid == 0) {
        // Linux ties this to the thread that forked, so call start from a thread that outlives the
        // server.
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test program that was killed
        dup2(pin[0], 0);
        dup2(pout[1], 1);
        dup2(pout[1], 2);
        // If the child kept this write end, its own stdin would never reach end of file when the
        // harness closes the input.
        close(pin[1]);
        close(pout[0]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        std::string prog = dir + "/server";
        argv.push_back(prog.data());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        _exit(127);
    }
    close(pin[0]);
    // The parent must give up its copy, or the reader would never see end of file and joining it
    // would hang.
    close(pout[1]);
    in = pin[1];
    out = pout[0];
    reader = std::thread([this] {
        char buf[4096];
        ssize_t n;
        while ((n = read(out, buf, sizeof buf)) > 0) {
            std::lock_guard<std::mutex> g(lock);
            text.append(buf, static_cast<size_t>(n));
        }
    });
    return pid > 0;
}

bool ServerProcess::waitstarted(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && running()) {
        // Waiting in slices of 20 ms lets the loop notice early that the server has died.
        if (waitfor("\"quit\" to quit\n", 20, startedat) && port > 0) return true;
    }
    if (waitfor("\"quit\" to quit\n", 0, startedat) && port > 0) return true;
    fprintf(stderr, "server harness: the server in %s did not finish its start-up (%s); its output:\n%s\n", dir.c_str(),
            running() ? "still running" : "it ended", output().c_str());
    return false;
}

bool ServerProcess::startwith(int maxplayers) {
    if (!start({"--map", "test", "--max-players", std::to_string(maxplayers), "--name", "e2e", "--master", "n"}))
        return false;
    return waitstarted();
}

void ServerProcess::type(const std::string& keys) {
    if (in >= 0 && write(in, keys.data(), keys.size()) < 0) perror("write to server");
}

void ServerProcess::closeinput() {
    if (in >= 0) close(in);
    in = -1;
}

// The caller must hold the lock. Once a port is found it stays until the next start.
void ServerProcess::notebound(const std::string& output) {
    if (port == 0) port = reminderport(output.substr(startedat));
}

std::string ServerProcess::output() {
    std::lock_guard<std::mutex> g(lock);
    notebound(text);
    return text;
}

// The text is looked at before the clock, so a wait of 0 ms still makes one check.
bool ServerProcess::waitfor(const std::string& what, int ms, size_t from) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock);
            notebound(text);
            if (text.size() > from && text.find(what, from) != std::string::npos) return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ServerProcess::running() {
    if (exited || pid <= 0) return false;
    // Reaps the child at most once; afterwards exited keeps its pid, which the system may reuse,
    // from being waited for or signalled.
    if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
    return !exited;
}

void ServerProcess::signal(int sig) {
    if (running()) kill(pid, sig);
}

int ServerProcess::wait(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        exited = true;
        return -1000;
    }
    if (reader.joinable()) reader.join();  // everything it printed has been read
    // An exit status is a byte, read here as signed: 255 comes back as -1. So -1000 cannot be
    // mistaken for one.
    return WIFEXITED(status) ? static_cast<int8_t>(WEXITSTATUS(status)) : -1000;
}

ServerProcess::~ServerProcess() {
    // The child has to be dead before the join below, since the reader stops only when the pipe
    // closes.
    if (pid > 0 && running()) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    closeinput();
    if (reader.joinable()) reader.join();
    if (out >= 0) close(out);
}
