// Bots against the real server: connect, download, join, and wait for what arrives.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "serverprocess.h"
#include "tools/bot/bot.h"

// ENet for the whole test program.
class EnetEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(enet_initialize(), 0); }
    void TearDown() override { enet_deinitialize(); }
};

// A bot that connected and finished its download (nullptr when it did not).
inline std::unique_ptr<Bot> downloadedbot(ServerProcess& srv, bool keepmap = true, int waitms = 2500) {
    auto b = botcreate(keepmap);
    b->log = true;
    if (!botconnect(*b, "127.0.0.1", srv.port, srv.digest)) return nullptr;
    if (botdownload(*b, waitms) != 1) {
        botdisconnect(*b, 0);
        return nullptr;
    }
    return b;
}

// A downloaded bot that joined and saw its own spawn.
inline std::unique_ptr<Bot> joinedbot(ServerProcess& srv, int team, const char* name = "bot", int weapon = 0) {
    auto b = downloadedbot(srv);
    if (!b) return nullptr;
    botjoin(*b, team, weapon, name);
    if (!botwait(*b, 3000, [](Bot& x) { return x.spawned; })) return nullptr;
    return b;
}

// Services every bot for ms milliseconds.
inline void pump(std::initializer_list<Bot*> bots, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        for (Bot* b : bots) botservice(*b);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Services the bots until `arrived` holds (at most 5 s: a server under the sanitizers on a
// busy machine can take a while), then `settle` ms more, so that what the same tick sent to
// the others, and anything sent that should not have been, has arrived too.
inline void pumpuntil(std::initializer_list<Bot*> bots, const std::function<bool()>& arrived, int settle = 300) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!arrived() && std::chrono::steady_clock::now() < end) pump(bots, 10);
    pump(bots, settle);
}

// Moves a joined bot to (x, y) by position reports of at most 2 units, which the server
// accepts one by one, servicing the others meanwhile.
inline void walkto(Bot& b, float x, float y, std::initializer_list<Bot*> others = {}) {
    Player& me = b.players[b.self];
    for (int i = 0; i < 400; i++) {
        float dx = x - me.pos[0], dy = y - me.pos[1];
        if (std::fabs(dx) < 0.01f && std::fabs(dy) < 0.01f) break;
        me.pos[0] += std::fmax(std::fmin(dx, 1.5f), -1.5f);
        me.pos[1] += std::fmax(std::fmin(dy, 1.5f), -1.5f);
        me.eye[0] = me.pos[0], me.eye[1] = me.pos[1];
        botsend(b, MsgPositionClient{{me.pos[0], me.pos[1], me.pos[2]}});
        botservice(b);
        for (Bot* o : others) botservice(*o);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
