// Load on the real master program: a generator registers 4,095 simulated game servers over
// ENet (as many as one master host holds), each sending its server info and then a player
// count every 10 s; meanwhile web clients fetch /servers.json and / with the full list.
// Prints the master's processor use, resident memory and the GET latencies.
// Argument: the measuring window in seconds (default 30).
#include <enet/enet.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <httplib.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/protocol/serverinfo.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SERVERS = 4095;
constexpr int PER_HOST = 256;       // simulated servers per generator ENet host
constexpr int COUNT_EVERY_MS = 10000;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The master's processor ticks (user + system) and resident memory in kB.
long cputicks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or brackets, so fields are
    // counted from the last closing one. Skipping it and the space after it lands on field 3,
    // which is why the loop below starts at 3; utime is field 14 and stime field 15.
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; i++) {
        if (i == 14) utime = atol(field.c_str());
        if (i == 15) stime = atol(field.c_str());
    }
    return utime + stime;
}

// The key has to include its colon, as in "VmRSS:". atol then skips the blanks after it and stops
// before the unit.
long statuskb(pid_t pid, const char* key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return atol(line.c_str() + strlen(key));
    return 0;
}

// The value after `prefix` in the master's output file (0 until it is there).
int portfrom(const std::string& log, const std::string& prefix) {
    // The file is opened afresh on each call, because main polls it while the master is still
    // writing.
    std::ifstream f(log);
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(prefix, 0) == 0) return atoi(line.c_str() + prefix.size());
    return 0;
}

struct Simulated {
    ENetPeer* peer = nullptr;
    bool connected = false;
    Clock::time_point next_count;
};

// Server i lives on hosts[i / PER_HOST], and its index i travels in the ENet peer's data pointer,
// so an event leads straight back to its entry in servers.
struct Generator {
    std::vector<ENetHost*> hosts;
    std::vector<Simulated> servers;
    int connected = 0;
};

void sendbytes(ENetPeer* peer, const uint8_t* data, size_t len) {
    enet_peer_send(peer, 0, enet_packet_create(data, len, ENET_PACKET_FLAG_RELIABLE));
}

// One pass over every generator host: connects, counts due, received packets.
void generate(Generator& g) {
    auto now = Clock::now();
    for (size_t h = 0; h < g.hosts.size(); h++) {
        ENetEvent ev;
        while (enet_host_service(g.hosts[h], &ev, 0) > 0) {
            // main stores the index right after enet_host_connect, before the host is serviced
            // again. Server 0 has a null data pointer, which is a valid index here.
            size_t i = size_t(reinterpret_cast<uintptr_t>(ev.peer->data));
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                Simulated& s = g.servers[i];
                s.connected = true;
                g.connected++;
                uint8_t info[SERVERINFO_MAX];
                std::string name = "Bench server " + std::to_string(i);
                sendbytes(ev.peer, info, serverinfoencode(info, 32, name.c_str(), uint16_t(20000 + i)));
                // The first count falls due after a random 0 to 9999 ms. That spreads 4,095 counts
                // to roughly 410 a second instead of one burst every ten seconds.
                s.next_count = now + std::chrono::milliseconds(rand() % COUNT_EVERY_MS);
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                // ENet hands a received packet over to the caller, so it must be freed here even
                // though its content is ignored.
                enet_packet_destroy(ev.packet);
            } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                // A connection attempt that times out also ends in a disconnect event; only a
                // server that was counted in may be counted out.
                g.connected -= g.servers[i].connected ? 1 : 0;
                g.servers[i].connected = false;
            }
        }
    }
    for (Simulated& s : g.servers)
        if (s.connected && now >= s.next_count) {
            uint8_t count = uint8_t(rand() % 33);
            sendbytes(s.peer, &count, 1);
            // Stepping from the due time, not from now, keeps the average rate at one per period
            // even when a pass runs late.
            s.next_count += std::chrono::milliseconds(COUNT_EVERY_MS);
        }
    // Sends what this pass queued at once instead of leaving it for the next service call.
    for (ENetHost* h : g.hosts) enet_host_flush(h);
}

struct Latencies {
    std::vector<double> ms;
    size_t bytes = 0;
    int failed = 0;
    // Sorts the samples in place, then picks by rank: with 200 requests the median is index 100
    // and the p95 index 190. The index stays below the size for any non-empty list.
    void print(const char* what) {
        if (ms.empty()) {
            printf("%-28s no answer (%d failed)\n", what, failed);
            return;
        }
        std::sort(ms.begin(), ms.end());
        printf("%-28s median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (%zu requests, %zu bytes, %d failed)\n", what,
               ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), ms.size(), bytes, failed);
    }
};

// Each call makes a new client, so the time includes setting up the connection. A failure or a
// status other than 200 is only counted and adds no latency; bytes keeps the size of the latest
// good body.
void get(int port, const char* path, Latencies& out) {
    httplib::Client web("127.0.0.1", port);
    web.set_read_timeout(5);
    auto start = Clock::now();
    auto res = web.Get(path);
    if (!res || res->status != 200) {
        out.failed++;
        return;
    }
    out.ms.push_back(seconds(start, Clock::now()) * 1000);
    out.bytes = res->body.size();
}

}  // namespace

int main(int argc, char** argv) {
    int window = argc > 1 ? atoi(argv[1]) : 30;
    if (window < 1) window = 30;
    if (enet_initialize() != 0) return 1;
    std::string log = "/tmp/brickmire-master-bench-" + std::to_string(getpid()) + ".log";
    pid_t master = fork();
    if (master == 0) {
        // The kernel kills the master when this process ends, so the early returns further down
        // leave no master running.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        freopen(log.c_str(), "w", stdout);
        execl(MASTER_PROGRAM, "master", "--port", "0", "--http", "0", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit ends the child without running the exit handlers
        // and stdio flushes inherited from the parent.
        _exit(127);
    }
    int udp = 0, tcp = 0;
    // Waits up to 5 s, in 100 steps of 50 ms, until both port lines have appeared in the log.
    for (int i = 0; i < 100 && (!udp || !tcp); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        udp = portfrom(log, "master: listening on UDP port ");
        tcp = portfrom(log, "master: serving the server list on TCP port ");
    }
    if (!udp || !tcp) {
        fprintf(stderr, "master_bench: the master did not start (see %s)\n", log.c_str());
        kill(master, SIGKILL);
        return 1;
    }

    Generator g;
    g.servers.resize(SERVERS);
    // For 4,095 servers this makes 16 hosts with 4,096 peer slots, one more than needed.
    for (int h = 0; h * PER_HOST < SERVERS; h++) {
        ENetHost* host = enet_host_create(nullptr, PER_HOST, 1, 0, 0);
        // ENet compression has to match at both ends of a connection, so the range coder is set
        // before any connecting.
        if (!host || enet_host_compress_with_range_coder(host) != 0) {
            fprintf(stderr, "master_bench: cannot create a generator host\n");
            return 1;
        }
        g.hosts.push_back(host);
    }
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = uint16_t(udp);
    // Connect in steps of 64 so the handshakes do not all land in one burst.
    auto started = Clock::now();
    for (int i = 0; i < SERVERS; i++) {
        ENetPeer* peer = enet_host_connect(g.hosts[size_t(i / PER_HOST)], &address, 1, 17);
        if (!peer) {
            fprintf(stderr, "master_bench: no peer for server %d\n", i);
            return 1;
        }
        peer->data = reinterpret_cast<void*>(uintptr_t(i));
        enet_peer_ping_interval(peer, MASTER_PING_MS);  // as a game server's master peer
        g.servers[size_t(i)].peer = peer;
        // After every 64th connect the generator runs 20 passes about 1 ms apart, which answers
        // handshakes as they arrive. The last 63 servers do not fill a step and are completed by
        // the wait loop below.
        if (i % 64 == 63)
            for (int k = 0; k < 20; k++) {
                generate(g);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
    }
    // Gives up after 60 s and carries on with the servers that did connect; the line printed next
    // shows how many.
    for (auto end = Clock::now() + std::chrono::seconds(60); g.connected < SERVERS && Clock::now() < end;) {
        generate(g);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    printf("master_bench: %d of %d simulated servers registered in %.1f s\n", g.connected, SERVERS,
           seconds(started, Clock::now()));
    // Until the published list is full.
    Latencies warm;
    // Lets the generator run for about 100 ms between fetches, as the fetch blocks this thread. A
    // body above 4,095 * 60 = 245,700 bytes counts as the full list; after 20 s the measurement
    // starts regardless.
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end; ) {
        for (int k = 0; k < 100; k++) {
            generate(g);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        get(tcp, "/servers.json", warm);
        if (warm.bytes > size_t(SERVERS) * 60) break;
    }

    // The measuring window: the generator keeps the counts coming; a GET of each path every
    // 250 ms from a separate thread.
    Latencies json, page;
    bool done = false;
    // Fetching on its own thread keeps a slow answer from holding up the player counts. Until the
    // join below, json and page belong to this thread alone.
    std::thread web([&] {
        while (!done) {
            get(tcp, "/servers.json", json);
            get(tcp, "/", page);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    long ticks0 = cputicks(master);
    auto t0 = Clock::now();
    while (seconds(t0, Clock::now()) < window) {
        generate(g);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Ticks and elapsed time are taken before the join, so the wait for the last fetch does not
    // dilute the processor figure.
    long ticks1 = cputicks(master);
    double elapsed = seconds(t0, Clock::now());
    done = true;
    web.join();
    // The peak covers the master's whole life, registration included, while VmRSS is the value at
    // the end of the window.
    long rss = statuskb(master, "VmRSS:"), peak = statuskb(master, "VmHWM:");
    int still = g.connected;

    printf("master_bench: %d servers, counts every %d s each, %d s window\n", still, COUNT_EVERY_MS / 1000, window);
    // Ticks divided by the clock rate give processor seconds: 300 ticks at 100 per second over a
    // 30 s window print as 10 %.
    printf("%-28s %6.1f %% of one core\n", "master processor", 100.0 * double(ticks1 - ticks0) / double(sysconf(_SC_CLK_TCK)) / elapsed);
    printf("%-28s %6.1f MB  (peak %.1f MB)\n", "master resident memory", rss / 1024.0, peak / 1024.0);
    json.print("GET /servers.json");
    page.print("GET /");

    kill(master, SIGTERM);
    waitpid(master, nullptr, 0);
    for (ENetHost* h : g.hosts) enet_host_destroy(h);
    enet_deinitialize();
    unlink(log.c_str());
    return 0;
}
