// Faults: loss and delay between the server's host and the bots' host, a bot frozen past
// the time-out, and 31 bots joining at the same moment.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "robusttest.h"
#include "testnet.h"

namespace {

// A bot program running as its own process, so that it can be frozen.
struct BotProcess {
    pid_t pid = -1;
    bool start(const ServerProcess& srv, const char* behaviour, int seconds) {
        char digest[16], port[16], secs[16];
        snprintf(digest, sizeof digest, "%08x", srv.digest);
        snprintf(port, sizeof port, "%d", srv.port);
        snprintf(secs, sizeof secs, "%d", seconds);
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(BOT_PROGRAM, "bot", "--port", port, "--digest", digest, "--behaviour", behaviour, "--seconds", secs,
                  "--name", "frozen", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid > 0;
    }
    ~BotProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace

TEST(Fault, LossAndDelayBetweenServerAndBots) {
    TestNet net;
    if (!net.create()) GTEST_SKIP() << "network fault test skipped: " << net.why;
    ServerProcess srv;
    ASSERT_TRUE(net.loss(5, srv.port));
    ASSERT_TRUE(net.delay(100, 30));
    ASSERT_TRUE(net.enter(net.srvns));
    bool started = startwithstats(srv, 32);
    ASSERT_TRUE(net.enter(net.botns));
    ASSERT_TRUE(started) << srv.output();

    Crowd crowd;
    crowd.host = net.srvaddr;
    crowd.port = srv.port;
    crowd.digest = srv.digest;
    crowd.waitms = 20000;
    auto joinstart = std::chrono::steady_clock::now();
    // A join over this link may fail on a loaded machine (its download outlasts the server's
    // time-out); a few more tries are allowed, and the count is printed.
    int joined = 0;
    for (int tries = 0; tries < 6 && joined < 4; tries++) joined += crowdstart(crowd, 1, 0);
    printf("4 joins over the faulty link took %.1f s, %d failed\n",
           std::chrono::duration<double>(std::chrono::steady_clock::now() - joinstart).count(), crowd.failed_joins);
    ASSERT_EQ(joined, 4);
    size_t from = readtickstats(statspath(srv)).size();
    crowdrun(crowd, 20.0, [](double) {});
    uint32_t rtt = crowd.members[0].bot->peer->roundTripTime;
    crowdquiet(crowd, CROWD_SETTLE_MS);
    auto lines = readtickstats(statspath(srv));
    printf("loss 5%%, delay 100+-30 ms: round trip %u ms; %s\n", rtt, tickline(ticksummary(lines, std::min(from, lines.size()))).c_str());
    // Each direction is delayed by 70 to 130 ms.
    EXPECT_GE(rtt, 140u);
    EXPECT_TRUE(srv.running());
    EXPECT_EQ(crowdconnected(crowd), 4);
    // A newcomer's download over this link can outlast its waits on a loaded machine; one
    // more newcomer then tries. Maps that differ fail at once.
    std::string report;
    int agree = crowdmapsagree(crowd, report);
    if (agree < 0) agree = crowdmapsagree(crowd, report);
    EXPECT_EQ(agree, 1) << report;
    crowdstop(crowd);
    net.home();
    srv.type("quit\r");
    EXPECT_EQ(srv.wait(5000), 0);
}

TEST(Fault, FrozenBotIsDroppedByTimeoutAndItsSlotFreed) {
    ServerProcess srv;
    ASSERT_TRUE(startwithstats(srv, 32));
    Crowd crowd;
    startcrowd(crowd, srv, 1);
    BotProcess frozen;
    size_t mark = srv.output().size();
    ASSERT_TRUE(frozen.start(srv, "walk", 120));
    ASSERT_TRUE(srv.waitfor("connected", 10000, mark) || srv.waitfor("\n", 10000, mark));
    crowdrun(crowd, 3.0, [](double) {});
    int slot = -1;
    for (int p = 0; p < MAXPLAYERS; p++)
        if (p != crowd.members[0].bot->self && crowd.members[0].bot->players[p].ingame) slot = p;
    ASSERT_EQ(slot, 1) << "the bot process did not join";
    kill(frozen.pid, SIGSTOP);
    mark = srv.output().size();
    std::string gone = "Player 1 disconnected";
    auto start = std::chrono::steady_clock::now();
    bool dropped = false;
    crowdrun(crowd, 40.0, [&](double) {
        if (!dropped && srv.output().find(gone, mark) != std::string::npos) {
            dropped = true;
            printf("frozen bot dropped after %.1f s\n",
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    });
    EXPECT_TRUE(dropped || srv.output().find(gone, mark) != std::string::npos) << srv.output().substr(mark);
    EXPECT_FALSE(crowd.members[0].bot->players[1].ingame);
    kill(frozen.pid, SIGCONT);
    // The freed slot goes to the next newcomer.
    auto newcomer = crowdjoinone(crowd, 1);
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(newcomer->self, 1);
    botdisconnect(*newcomer, 300);
    EXPECT_EQ(crowdconnected(crowd), 1);
    finish(crowd, srv);
}

// 31 newcomers at the same moment: ENet's send pass walks each peer's whole queue for every
// datagram, so handing it 31 maps at once stalled single ticks for seconds and dropped
// peers by time-out; the server now takes on one newcomer per tick and hands the downloads
// over in slices between ticks.
TEST(Fault, ThirtyOneJoinAtOnceWhilePlayersPlay) {
    ServerProcess srv;
    ASSERT_TRUE(startwithstats(srv, 32));
    Crowd crowd;
    startcrowd(crowd, srv, 1);
    crowdrun(crowd, 2.0, [](double) {});
    size_t from = readtickstats(statspath(srv)).size();
    // 31 threads, each with its own bot, connect and download at the same moment.
    std::vector<std::unique_ptr<Bot>> joiners(31);
    std::atomic<int> ready{0}, done{0};
    std::atomic<bool> stop{false};
    std::vector<int> results(31, -2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 31; i++)
        threads.emplace_back([&, i] {
            auto b = botcreate(true);
            ready++;
            while (ready < 31) std::this_thread::yield();
            // Every download finishes within the server's time-out however long the queue.
            if (botconnect(*b, "127.0.0.1", srv.port, srv.digest, 30000)) results[i] = botdownload(*b, 30000);
            done++;
            // Downloaded, it keeps answering like a client on its joining screen.
            while (!stop && results[i] == 1) {
                botservice(*b);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            joiners[i] = std::move(b);
        });
    auto start = std::chrono::steady_clock::now();
    auto last = start;
    while (done < 31 && std::chrono::steady_clock::now() - start < std::chrono::seconds(90)) {
        auto now = std::chrono::steady_clock::now();
        crowdstep(crowd, std::chrono::duration<float>(now - last).count());
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    printf("31 downloads took %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    crowdrun(crowd, 2.0, [](double) {});
    stop = true;
    for (auto& t : threads) t.join();
    auto lines = readtickstats(statspath(srv));
    printf("31 joining at once: %s\n", tickline(ticksummary(lines, std::min(from, lines.size()))).c_str());
    uint32_t want = botmapdigest(*crowd.members[0].bot);
    for (int i = 0; i < 31; i++) {
        EXPECT_EQ(results[i], 1) << "joiner " << i;
        if (results[i] == 1) {
            EXPECT_EQ(botmapdigest(*joiners[i]), want) << "joiner " << i;
        }
    }
    EXPECT_EQ(crowdconnected(crowd), 1);
    EXPECT_EQ(countof(srv.output(), " disconnected\n"), 0u);
    for (auto& b : joiners)
        if (b) botdisconnect(*b, 200);
    finish(crowd, srv);
}
