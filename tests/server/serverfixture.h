// An in-process server on a small flat map, with every sent message captured per receiving
// slot, and helpers to open slots, join players and feed them messages.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/protocol/messages.h"
#include "server/handlers.h"
#include "server/join.h"
#include "server/state.h"

constexpr int FLOOR_Z = 40;  // every column's top on the fixture map

struct Sent {
    int slot;
    std::vector<uint8_t> bytes;
    int flags;
};

class ServerFixture : public ::testing::Test {
protected:
    std::unique_ptr<ServerState> s;
    std::vector<Sent> sent;
    char* outbuf = nullptr;
    size_t outlen = 0;

    void SetUp() override {
        s = servercreate();
        static uint8_t heights[MAP_COLUMNS];
        memset(heights, FLOOR_Z, sizeof heights);
        mapfromheights(*s->world, heights, 0x406040);
        s->out = open_memstream(&outbuf, &outlen);
        s->max_players = 32;
        s->now = 1000;
        s->current_second = 1000;
        s->tap.ctx = this;
        s->tap.sent = [](void* ctx, int slot, const uint8_t* data, size_t len, int flags) {
            static_cast<ServerFixture*>(ctx)->sent.push_back(Sent{slot, std::vector<uint8_t>(data, data + len), flags});
        };
        s->objects.cap_limit = 3;
        // Objects far from where the tests put players, unless a test moves them.
        int far[4][3] = {{0, 128, FLOOR_Z}, {511, 128, FLOOR_Z}, {0, 383, FLOOR_Z}, {511, 383, FLOOR_Z}};
        memcpy(s->objects.pos, far, sizeof far);
    }
    void TearDown() override {
        fclose(s->out);
        free(outbuf);
    }

    // What the console printed so far.
    std::string console() {
        fflush(s->out);
        return std::string(outbuf, outlen);
    }

    void send(int p, std::vector<uint8_t> bytes) { handlemessage(*s, p, bytes.data(), bytes.size()); }
    template <class M>
    void sendmsg(int p, const M& m) {
        uint8_t buf[MSG_MAX];
        size_t len = msgencode(buf, m);
        handlemessage(*s, p, buf, len);
    }

    // Opens slot p and joins it to team with weapon; puts the player at (x, y) on the floor.
    void join(int p, int team, float x = 200.0f, float y = 200.0f, int weapon = 0, const char* name = "bot") {
        slotopen(*s, p, nullptr);
        MsgTeamJoin m{};
        m.team = team;
        m.weapon = weapon;
        snprintf(m.name, sizeof m.name, "%s", name);
        sendmsg(p, m);
        place(p, x, y);
    }
    void place(int p, float x, float y) {
        Player& pl = s->players[p];
        pl.pos[0] = pl.eye[0] = x;
        pl.pos[1] = pl.eye[1] = y;
        pl.pos[2] = pl.eye[2] = FLOOR_Z - 2.4f;
    }

    // Messages of a type sent to a slot since the last clear.
    int count(int slot, int type) const {
        int n = 0;
        for (const Sent& m : sent) n += m.slot == slot && (m.bytes[0] & 15) == type;
        return n;
    }
    const Sent* last(int slot, int type) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->slot == slot && (it->bytes[0] & 15) == type) return &*it;
        return nullptr;
    }
    // Server texts (MSG_CHAT kind 0) received by a slot.
    std::vector<std::string> texts(int slot) const {
        std::vector<std::string> out;
        for (const Sent& m : sent)
            if (m.slot == slot && m.bytes[0] == 0x0E) out.emplace_back(reinterpret_cast<const char*>(m.bytes.data() + 1));
        return out;
    }
};
