// Hostile peers: thousands of messages of every type with random bytes and lengths while
// honest bots play; the server keeps running and every honest map stays the server's map.
#include <random>

#include "e2ehelpers.h"

TEST(Hostile, RandomMessagesOfEveryTypeBreakNothing) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(16));
    auto honest1 = joinedbot(srv, 0, "honest1");
    auto honest2 = joinedbot(srv, 1, "honest2");
    ASSERT_TRUE(honest1 && honest2);
    honest1->behaviour = BOT_DIG;
    honest2->behaviour = BOT_BUILD;
    std::vector<std::unique_ptr<Bot>> hostile;
    for (int i = 0; i < 3; i++) {
        // From their own address: a kick for too many block actions bans only that one.
        auto h = botcreate(false);
        h->bindhost = "127.0.0.3";
        ASSERT_TRUE(botconnect(*h, "127.0.0.1", srv.port, srv.digest));
        ASSERT_EQ(botdownload(*h), 1);
        hostile.push_back(std::move(h));
    }
    botjoin(*hostile[0], 0, 0, "joined");  // one hostile peer plays, the others never join
    std::mt19937 rng(12345);
    auto start = std::chrono::steady_clock::now();
    auto last = start;
    int sent = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
        for (auto& h : hostile) {
            for (int k = 0; k < 40; k++) {
                // Empty ones too: the sender drops them, since ENet's range coder would crash
                // it; the server meets empty messages in process and in the fuzz target.
                size_t len = rng() % 25;
                if (rng() % 200 == 0) len = 2000;  // bigger than any client message
                std::vector<uint8_t> m(len);
                for (auto& byte : m) byte = static_cast<uint8_t>(rng());
                if (len) m[0] = static_cast<uint8_t>((m[0] & 0xF0) | (sent % 16));
                botsendraw(*h, m.data(), len, rng() & 1 ? DELIVERY_RELIABLE : DELIVERY_UNSEQUENCED);
                sent++;
            }
            botservice(*h);
        }
        auto now = std::chrono::steady_clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        for (Bot* b : {honest1.get(), honest2.get()}) {
            botservice(*b);
            botstep(*b, dt);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(sent, 5000);
    for (auto& h : hostile) botdisconnect(*h, 200);
    pump({honest1.get(), honest2.get()}, 500);
    EXPECT_TRUE(srv.running());
    auto newcomer = downloadedbot(srv);
    ASSERT_TRUE(newcomer);
    pump({honest1.get(), honest2.get(), newcomer.get()}, 300);
    EXPECT_EQ(botmapdigest(*honest1), botmapdigest(*newcomer));
    EXPECT_EQ(botmapdigest(*honest2), botmapdigest(*newcomer));
    srv.type("quit\r");
    EXPECT_EQ(srv.wait(5000), 0);
}
