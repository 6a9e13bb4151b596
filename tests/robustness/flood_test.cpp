// Floods against the real server while honest bots play: garbage at 10,000 packets per
// second, peers that connect and never join, and the first fragments of huge messages.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "robusttest.h"

namespace {

// The tick lines from second `from` on, printed with a label; every second keeps ticking.
TickSummary expectticking(ServerProcess& srv, size_t from, const char* label) {
    auto lines = readtickstats(statspath(srv));
    TickSummary t = ticksummary(lines, std::min(from, lines.size()));
    printf("%s: %s\n", label, tickline(t).c_str());
    EXPECT_GT(t.seconds, 0);
    // A server that stalls shows seconds with few or no ticks (60 is the rate); the bound is
    // loose so that a busy machine does not fail it.
    EXPECT_GE(t.min_rate, 10) << label;
    return t;
}

// Garbage messages of every type and length, from ENet peers (in game or not, from changing
// addresses so that a kick's ban never reaches the honest bots), plus raw datagrams of any
// length, some with a plausible ENet header.
struct Flooder {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};  // all `total` packets went
    std::atomic<long> sent{0};
    long total = 0;
    int port = 0;
    uint32_t digest = 0;

    void run(double perSecond) {
        std::mt19937 rng(4242);
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in from{}, to{};
        from.sin_family = to.sin_family = AF_INET;
        from.sin_addr.s_addr = inet_addr("127.0.0.9");
        bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        to.sin_addr.s_addr = inet_addr("127.0.0.1");
        to.sin_port = htons(static_cast<uint16_t>(port));
        std::unique_ptr<Bot> peer;
        char bind[32];
        int address = 10;
        auto start = std::chrono::steady_clock::now();
        uint8_t buf[1500];
        while (!stop && sent < total) {
            if (!peer || peer->disconnected) {
                // A kicked peer is banned by address: the next one comes from another.
                snprintf(bind, sizeof bind, "127.0.0.%d", address++);
                peer = botcreate(false);
                peer->bindhost = bind;
                if (!botconnect(*peer, "127.0.0.1", port, digest) || botdownload(*peer) != 1) {
                    peer.reset();
                    continue;
                }
                if (address & 1) botjoin(*peer, address & 2 ? 1 : 0, 0, "rogue");
            }
            double due = perSecond * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            while (sent < due && sent < total && !stop) {
                long k = sent++;
                if (k & 1) {
                    size_t len = 1 + rng() % 40;
                    if (rng() % 300 == 0) len = 1000;
                    for (size_t i = 0; i < len; i++) buf[i] = static_cast<uint8_t>(rng());
                    buf[0] = static_cast<uint8_t>((buf[0] & 0xF0) | (k / 2 % 16));
                    botsendraw(*peer, buf, len, rng() & 1 ? DELIVERY_RELIABLE : DELIVERY_UNSEQUENCED);
                } else {
                    size_t len = rng() % sizeof buf;
                    for (size_t i = 0; i < len; i++) buf[i] = static_cast<uint8_t>(rng());
                    if (len >= 4 && rng() % 2) buf[0] = 0, buf[1] = static_cast<uint8_t>(rng() % 4);  // a low peer id
                    sendto(fd, buf, len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                }
                if (k % 64 == 0) botservice(*peer);
            }
            botservice(*peer);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (peer) botdisconnect(*peer, 0);
        close(fd);
        done = sent >= total;
    }
};

}  // namespace

TEST(Flood, GarbageAtTenThousandPerSecondLeavesHonestPlayersAlone) {
    ServerProcess srv;
    ASSERT_TRUE(startwithstats(srv, 32));
    Crowd crowd;
    startcrowd(crowd, srv, 6);
    size_t joined = readtickstats(statspath(srv)).size();
    crowdrun(crowd, 5.0, [](double) {});
    size_t before = readtickstats(statspath(srv)).size();
    TickSummary quiet = expectticking(srv, joined, "honest play before the flood");

    // 15 s of garbage at 10,000 per second. A loaded machine may send them more slowly than
    // that (and catch up in bursts): the honest bots play on until every packet went.
    Flooder flood;
    flood.port = srv.port;
    flood.digest = srv.digest;
    flood.total = 150000;
    auto began = std::chrono::steady_clock::now();
    std::thread t([&] { flood.run(10000.0); });
    while (!flood.done && std::chrono::steady_clock::now() - began < std::chrono::seconds(120))
        crowdrun(crowd, 0.25, [](double) {});
    flood.stop = true;
    t.join();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    printf("flood: %ld garbage packets in %.1f s\n", flood.sent.load(), took);
    EXPECT_EQ(flood.sent.load(), flood.total);
    TickSummary flooded = expectticking(srv, before, "honest play during the flood");
    printf("flood: honest tick p99 %u us during the flood, %u us before\n", flooded.p99, quiet.p99);

    crowdquiet(crowd, CROWD_SETTLE_MS);
    ASSERT_TRUE(srv.running());
    EXPECT_EQ(crowdconnected(crowd), 6);
    expectmapsagree(crowd);
    finish(crowd, srv);
}

TEST(Flood, PeersThatConnectAndNeverJoinAreFreedWhenTheyLeave) {
    ServerProcess srv;
    ASSERT_TRUE(startwithstats(srv, 32));
    Crowd crowd;
    startcrowd(crowd, srv, 2);
    // 28 peers take slots 2..29 and download the map, and never join.
    std::vector<std::unique_ptr<Bot>> idle;
    for (int i = 0; i < 28; i++) {
        auto b = botcreate(false);
        char bind[32];
        snprintf(bind, sizeof bind, "127.0.1.%d", i + 1);
        b->bindhost = bind;
        ASSERT_TRUE(botconnect(*b, "127.0.0.1", srv.port, srv.digest)) << i;
        ASSERT_EQ(botdownload(*b), 1) << i;
        idle.push_back(std::move(b));
        // Connected peers keep answering ENet (acknowledgements) while the others connect.
        for (auto& o : idle) botservice(*o);
        crowdstep(crowd, 0.01f);
    }
    // Each join's map download is sent within one tick, so the joins themselves are left out.
    size_t before = readtickstats(statspath(srv)).size();
    crowdrun(crowd, 8.0, [&](double) {
        for (auto& b : idle) botservice(*b);
    });
    for (auto& b : idle) {
        EXPECT_FALSE(b->disconnected);
        EXPECT_GE(b->self, 2);
    }
    expectticking(srv, before, "honest play beside 28 peers that never join");
    size_t out = srv.output().size();
    for (auto& b : idle) botdisconnect(*b, 500);
    idle.clear();
    // Every leave is printed; a busy machine may take a few seconds to show the last.
    size_t leaves = 0;
    for (int i = 0; i < 10 && leaves < 28; i++) {
        crowdrun(crowd, 0.5, [](double) {});
        leaves = countof(srv.output().substr(out), " disconnected\n");
    }
    EXPECT_EQ(leaves, 28u) << srv.output().substr(out);
    // Every slot they held is free again: the next newcomer gets the lowest, slot 2.
    auto newcomer = botcreate(false);
    ASSERT_TRUE(botconnect(*newcomer, "127.0.0.1", srv.port, srv.digest));
    ASSERT_EQ(botdownload(*newcomer), 1);
    EXPECT_EQ(newcomer->self, 2);
    botdisconnect(*newcomer, 300);
    crowdquiet(crowd, CROWD_SETTLE_MS);
    EXPECT_EQ(crowdconnected(crowd), 2);
    expectmapsagree(crowd);
    finish(crowd, srv);
}

TEST(Flood, FirstFragmentsOfHugeMessagesHoldAtMostOneMegabyte) {
    ServerProcess srv;
    ASSERT_TRUE(startwithstats(srv, 32));
    Crowd crowd;
    startcrowd(crowd, srv, 2);
    pid_t pid = srv.processid();
    ASSERT_GT(pid, 0);
    auto rogue = botcreate(false);
    rogue->bindhost = "127.0.0.7";
    ASSERT_TRUE(botconnect(*rogue, "127.0.0.1", srv.port, srv.digest));
    ASSERT_EQ(botdownload(*rogue), 1);
    crowdrun(crowd, 2.0, [&](double) { botservice(*rogue); });
    long base = rsskb(pid);
    ASSERT_GT(base, 0);
    // Reliable and unreliable fragmented messages of 8 MB each: ENet sends their fragments a
    // window at a time; the rogue stops servicing before the rest could ever go.
    std::vector<uint8_t> huge(8 << 20, 0x5A);
    for (int i = 0; i < 6; i++) {
        huge[0] = static_cast<uint8_t>(i);
        enet_uint32 flags = i < 3 ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
        ENetPacket* p = enet_packet_create(huge.data(), huge.size(), flags);
        ASSERT_EQ(enet_peer_send(rogue->peer, 0, p), 0);
    }
    long most = base;
    crowdrun(crowd, 4.0, [&](double) {
        for (int k = 0; k < 20; k++) botservice(*rogue);
        most = std::max(most, rsskb(pid));
    });
    // Silent now, with its fragments half sent.
    crowdrun(crowd, 3.0, [&](double) { most = std::max(most, rsskb(pid)); });
    printf("huge fragments: server memory %ld kB before, at most %ld kB after (%+ld kB)\n", base, most, most - base);
    EXPECT_LE(most - base, 1024);
    ASSERT_TRUE(srv.running());
    enet_peer_reset(rogue->peer);
    rogue.reset();
    crowdquiet(crowd, 1000);
    EXPECT_EQ(crowdconnected(crowd), 2);
    finish(crowd, srv);
}
