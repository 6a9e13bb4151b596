// A client game on a small flat map with the local player in game, and a loopback ENet
// "server" that receives what the client sends, so tests see the real packets.
#pragma once
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "client/game/clientgame.h"
#include "client/game/handlers.h"
#include "client/game/objects.h"
#include "client/game/palette.h"
#include "common/protocol/messages.h"
#include "common/protocol/playerinit.h"
#include "common/world/map.h"
#include "common/world/pieces.h"

using Packet = std::vector<uint8_t>;

constexpr int GROUND = 40;  // top solid level of the flat test map

class ClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enet_initialize(); }

    void SetUp() override {
        g = std::make_unique<ClientGame>();
        g->world = worldcreate(&g->rand);
        g->pieces = piecefindercreate();
        g->world->pieces = g->pieces.get();
        std::vector<uint8_t> heights(MAP_SIZE * MAP_SIZE, GROUND);
        mapfromheights(*g->world, heights.data(), 0x806040);
        memset(keys, 0, sizeof keys);
        g->input.keydown = keys;
        objectsinit(*g);
        buildpalette(*g);
        g->local = 0;
        g->joining = 0;
        addplayer(0, 0, "me");
        standat(0, 256, 256);
        connect();
    }

    void TearDown() override {
        if (g->host) enet_host_destroy(g->host);
        if (listener) enet_host_destroy(listener);
    }

    // A live player of the team standing on the ground at column (x, y), looking along +x.
    void addplayer(int slot, int team, const char* name) {
        playerinit(g->players[slot], slot, 0, team, TOOL_WEAPON, DEFAULT_BLOCK_COLOR, 0, name, g->models);
    }
    void standat(int slot, float x, float y) {
        Player& p = g->players[slot];
        p.pos[0] = p.eye[0] = x + 0.5f;
        p.pos[1] = p.eye[1] = y + 0.5f;
        p.pos[2] = p.eye[2] = GROUND - 2.4f;
        const float f[3] = {1, 0, 0}, s[3] = {0, 1, 0}, d[3] = {0, 0, 1};
        memcpy(p.forward, f, sizeof f);
        memcpy(p.strafe, s, sizeof s);
        memcpy(p.down, d, sizeof d);
    }
    void look(int slot, float x, float y, float z) {
        Player& p = g->players[slot];
        float l = sqrtf(x * x + y * y + z * z);
        p.forward[0] = x / l;
        p.forward[1] = y / l;
        p.forward[2] = z / l;
    }

    void receive(const Packet& m) { handlemessage(*g, m.data(), m.size()); }
    template <typename Msg>
    Packet encode(const Msg& m) {
        uint8_t buf[MSG_MAX];
        size_t n = msgencode(buf, m);
        return Packet(buf, buf + n);
    }

    // Everything the client queued since the last call, in order.
    std::vector<Packet> sent() {
        std::vector<Packet> out;
        enet_host_flush(g->host);
        ENetEvent e;
        for (int idle = 0; idle < 3;) {
            if (enet_host_service(listener, &e, 10) > 0) {
                if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    out.emplace_back(e.packet->data, e.packet->data + e.packet->dataLength);
                    enet_packet_destroy(e.packet);
                }
                idle = 0;
            } else {
                enet_host_service(g->host, &e, 0);
                idle++;
            }
        }
        return out;
    }
    std::vector<Packet> sentof(int type) {
        std::vector<Packet> out;
        for (Packet& p : sent())
            if (!p.empty() && (p[0] & 15) == type) out.push_back(p);
        return out;
    }

    Player& me() { return g->players[g->local]; }

    std::unique_ptr<ClientGame> g;
    uint8_t keys[256];
    ENetHost* listener = nullptr;
    ENetPeer* serverside = nullptr;  // the client as the listener sees it

    // Sends a message from the listener to the client, reliably, and lets it leave.
    void fromserver(const Packet& m) {
        enet_peer_send(serverside, 0, enet_packet_create(m.data(), m.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(listener);
    }

private:
    void connect() {
        ENetAddress a{};
        enet_address_set_host(&a, "127.0.0.1");
        a.port = 0;
        listener = enet_host_create(&a, 1, 1, 0, 0);
        ASSERT_NE(listener, nullptr);
        g->host = enet_host_create(nullptr, 1, 1, 0, 0);
        ENetAddress to = listener->address;
        enet_address_set_host(&to, "127.0.0.1");
        g->server = enet_host_connect(g->host, &to, 1, 0);
        ENetEvent e;
        bool up = false, accepted = false;
        for (int i = 0; i < 200 && !(up && accepted); i++) {
            if (enet_host_service(g->host, &e, 5) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) up = true;
            if (enet_host_service(listener, &e, 5) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) {
                accepted = true;
                serverside = e.peer;
            }
        }
        ASSERT_TRUE(up && accepted);
    }
};
