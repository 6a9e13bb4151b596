// The real master program for a test (its output lines with the moment each arrived), and a
// simulated game server that registers with it over ENet from inside the test.
#pragma once
#include <enet/enet.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tempfolder.h"

#ifndef MASTER_PROGRAM
#error MASTER_PROGRAM must name the master binary
#endif

using Clock = std::chrono::steady_clock;

// The master program with its output lines and the moment each arrived. It listens on any
// free port (--port 0) and names it in its first line; `extra` flags follow (such as
// --http 0, whose port comes in the next line).
class MasterProcess {
public:
    explicit MasterProcess(const std::vector<std::string>& extra = {}) {
        json = folder.path() + "/servers.json";
        std::vector<std::string> args = {"master", "--port", "0", "--json", json, "--seconds", "100"};
        args.insert(args.end(), extra.begin(), extra.end());
        int p[2];
        if (pipe(p) != 0) return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test program that was killed
            dup2(p[1], 1);
            close(p[0]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(MASTER_PROGRAM, argv.data());
            _exit(127);
        }
        close(p[1]);
        out = p[0];
        reader = std::thread([this] {
            std::string partial;
            char buf[256];
            ssize_t n;
            while ((n = read(out, buf, sizeof buf)) > 0) {
                partial.append(buf, size_t(n));
                size_t nl;
                while ((nl = partial.find('\n')) != std::string::npos) {
                    std::lock_guard<std::mutex> g(lock);
                    lines.push_back({Clock::now(), partial.substr(0, nl)});
                    partial.erase(0, nl + 1);
                }
            }
        });
    }
    ~MasterProcess() {
        stop(SIGKILL);
        if (reader.joinable()) reader.join();
        if (out >= 0) close(out);
    }
    void stop(int sig) {
        if (pid <= 0) return;
        kill(pid, sig);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    bool running() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    // The first line from index `from` on that starts with `prefix`; -1 after ms (0: look once).
    int waitline(const std::string& prefix, int ms, size_t from = 0) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            {
                std::lock_guard<std::mutex> g(lock);
                for (size_t i = from; i < lines.size(); i++)
                    if (lines[i].second.rfind(prefix, 0) == 0) return int(i);
            }
            if (Clock::now() >= end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::pair<Clock::time_point, std::string> line(int i) {
        std::lock_guard<std::mutex> g(lock);
        return lines[size_t(i)];
    }
    size_t count() {
        std::lock_guard<std::mutex> g(lock);
        return lines.size();
    }

    // Waits for the listening line; the UDP port it names, or 0 (the master's output is printed).
    int listening(int ms) { return portline("master: listening on UDP port ", ms); }
    // The same for the web page's TCP port (--http).
    int httpport(int ms = 5000) { return portline("master: serving the server list on TCP port ", ms); }

    TempFolder folder{"brickmire-master"};
    std::string json;

private:
    int portline(const std::string& prefix, int ms) {
        int at = waitline(prefix, ms);
        if (at < 0) {
            std::lock_guard<std::mutex> g(lock);
            fprintf(stderr, "master harness: no \"%s\" line; the master's output:\n", prefix.c_str());
            for (const auto& l : lines) fprintf(stderr, "%s\n", l.second.c_str());
            return 0;
        }
        return std::atoi(line(at).second.c_str() + prefix.size());
    }

    pid_t pid = -1;
    int out = -1;
    std::thread reader;
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, std::string>> lines;
};

// A game server as the master sees it: one ENet connection with connect data 17 that sends
// the given server info and then player counts.
class SimulatedServer {
public:
    SimulatedServer(int masterport, const std::vector<uint8_t>& info) {
        host = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!host || enet_host_compress_with_range_coder(host) != 0) return;
        ENetAddress a{};
        enet_address_set_host(&a, "127.0.0.1");
        a.port = uint16_t(masterport);
        peer = enet_host_connect(host, &a, 1, 17);
        ENetEvent ev;
        if (!peer || enet_host_service(host, &ev, 3000) <= 0 || ev.type != ENET_EVENT_TYPE_CONNECT) {
            peer = nullptr;
            return;
        }
        send(info);
    }
    ~SimulatedServer() {
        if (host) enet_host_destroy(host);
    }
    bool connected() const { return peer != nullptr; }
    void send(const std::vector<uint8_t>& bytes) {
        if (!peer) return;
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }
    void service() {
        ENetEvent ev;
        while (host && enet_host_service(host, &ev, 0) > 0)
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }

private:
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
};
