// A hostile server for the real client (under Xvfb): malformed messages of every type during
// the download and during play, map rows that overflow the column pool, a truncated map, and
// a game state naming impossible slots and places. The client must drop what it cannot use or
// end with a clear message, always with exit code 0 and never a crash.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include <enet/enet.h>

#include "common/protocol/joinsequence.h"
#include "common/protocol/messages.h"
#include "common/world/map.h"
#include "common/world/pieces.h"
#include "tests/client/platform/xserver.h"
#include "tests/e2e/client/driver.h"
#include "tests/support/tempfolder.h"

namespace {

using Packet = std::vector<uint8_t>;

// Map rows of a world: row y's message.
struct Rows {
    GameRand rand;
    std::unique_ptr<World> world = worldcreate(&rand);
    std::unique_ptr<PieceFinder> pieces = piecefindercreate();
    MapRowBuffer buf;

    static bool column(const void* ctx, int x, int y, const uint8_t*& bytes, size_t& len) {
        const VoxelMap& m = *static_cast<const VoxelMap*>(ctx);
        bytes = colptr(m, x, y);
        len = static_cast<size_t>(colbytes(bytes));
        return true;
    }
    Packet row(int y) {
        size_t n = maprowbuild(buf, y, ColumnSource{&world->map, column});
        return Packet(buf.data, buf.data + n);
    }
};

// A flat world, and one whose row 0 holds the biggest columns there are (every other level
// solid, so every solid level is a span with its own colours).
Rows& flatrows() {
    static Rows* r = [] {
        auto* x = new Rows;
        x->world->pieces = x->pieces.get();
        std::vector<uint8_t> heights(MAP_SIZE * MAP_SIZE, DRIVER_FLAT);
        mapfromheights(*x->world, heights.data(), 0x507050);
        return x;
    }();
    return *r;
}
Rows& heavyrows() {
    static Rows* r = [] {
        auto* x = new Rows;
        x->world->pieces = x->pieces.get();
        mapfromsolid(*x->world, [](int, int y, int z) { return z == 63 || (y == 0 && z % 2 == 0); }, 0x705050);
        return x;
    }();
    return *r;
}

template <class M>
Packet encode(const M& m) {
    uint8_t buf[MSG_MAX];
    size_t n = msgencode(buf, m);
    return Packet(buf, buf + n);
}

Packet gamestate(int slot) {
    MsgGameState m{};
    m.player = slot;
    m.cap_limit = 3;
    m.carrier[0] = m.carrier[1] = -1;
    for (int i = 0; i < 4; i++) m.object[i][0] = 100 + 50 * i, m.object[i][1] = 256, m.object[i][2] = DRIVER_FLAT - 1;
    return encode(m);
}

// Random messages of lengths 0 to 40, their types taken in turn from `types`.
std::vector<Packet> garbage(std::mt19937& rng, int n, const std::vector<int>& types) {
    std::vector<Packet> out;
    for (int i = 0; i < n; i++) {
        Packet p(rng() % 41);
        for (auto& b : p) b = static_cast<uint8_t>(rng());
        if (!p.empty()) p[0] = static_cast<uint8_t>((p[0] & 0xF0) | types[i % types.size()]);
        out.push_back(std::move(p));
    }
    return out;
}
const std::vector<int> ALLTYPES = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Those that leave the download going: no map rows, no game state.
const std::vector<int> DOWNLOADSAFE = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14};

// What the hostile server does once the client has connected: sends, waits, and returns when
// the scenario is over. A client still connected then is asked to leave (see `runclient`).
using Script = std::function<void(ENetHost*, ENetPeer*)>;

void send(ENetHost* host, ENetPeer* peer, const Packet& p, bool reliable = true) {
    if (p.empty()) return;  // ENet with the range coder cannot send an empty packet
    ENetPacket* packet = enet_packet_create(p.data(), p.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host);
}

void pump(ENetHost* host, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    ENetEvent ev;
    while (std::chrono::steady_clock::now() < end)
        if (enet_host_service(host, &ev, 5) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
}

// Rows 0..count-1 of `rows`, or `count` copies of row `only`; serviced as they go so the
// client never waits long for the next.
void sendmap(ENetHost* host, ENetPeer* peer, Rows& rows, int count, int only = -1) {
    for (int y = 0; y < count; y++) {
        send(host, peer, rows.row(only >= 0 ? only : y));
        pump(host, (y & 15) == 15 ? 2 : 0);
    }
}

struct Outcome {
    bool ended = false;
    int code = -1;
    std::string log;
};

// Runs the real client against a hostile server driven by `script`. A client that survives the
// script is then disconnected by the server once everything sent has been acknowledged, so
// that its end always follows the faults, however slowly a busy machine runs it (a timed
// key press could come before them). The client gets two minutes to end.
Outcome runclient(const Script& script) {
    Outcome out;
    TempFolder folder("brickmire-hostile");
    if (!folder.ok()) return out;
    const std::string& dir = folder.path();
    std::string clientdir = clientcopy(CLIENT_BIN, dir);
    // A replay without events: it presses nothing, and under a replay the client's messages go
    // to its output instead of a message box that would wait for a click.
    std::ofstream(dir + "/input.txt") << "# no input: the server ends every scenario\n";
    // Port 0: the system picks a free port as the socket is bound, so no other test can take
    // it between a choice and the bind.
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* host = enet_host_create(&address, 4, 1, 0, 0);
    if (!host) return out;
    const int port = host->address.port;
    enet_host_compress_with_range_coder(host);
    host->maximumPacketSize = MAPROW_MAX;
    XServer x;
    if (!x.start(640, 480, false)) {
        enet_host_destroy(host);
        out.log = "Xvfb could not be started";
        return out;
    }
    pid_t client = spawnclient(x, clientdir, "127.0.0.1:" + std::to_string(port), dir + "/client.log",
                               {"BRICKMIRE_INPUT=" + dir + "/input.txt"});
    ENetPeer* peer = nullptr;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        ENetEvent ev;
        if (!peer && enet_host_service(host, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT) {
            peer = ev.peer;
            script(host, peer);
            // Sent once every reliable message before it has been acknowledged, that is after
            // the client has taken them all from the network.
            if (peer->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_later(peer, 0);
        } else if (peer) {
            pump(host, 10);
        }
        if (waitpid(client, &status, WNOHANG) == client) {
            client = -1;
            out.ended = true;
            out.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
    }
    stopprocess(client);
    x.stop();
    enet_host_destroy(host);
    std::ifstream log(dir + "/client.log");
    std::stringstream text;
    text << log.rdbuf();
    out.log = text.str();
    return out;
}

struct Scenario {
    const char* name;
    Script script;
    const char* says;  // a text the client must print, or nullptr
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class HostileServer : public ::testing::TestWithParam<Scenario> {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(enet_initialize(), 0); }
    static void TearDownTestSuite() { enet_deinitialize(); }
};

TEST_P(HostileServer, ClientEndsCleanly) {
    const Scenario& s = GetParam();
    Outcome o = runclient(s.script);
    ASSERT_TRUE(o.ended) << s.name << ": the client did not end\n" << o.log;
    EXPECT_EQ(o.code, 0) << s.name << "\n" << o.log;
    printf("%s: client said: %s\n", s.name, o.log.c_str());
    if (s.says) {
        EXPECT_NE(o.log.find(s.says), std::string::npos) << s.name << "\n" << o.log;
    }
    EXPECT_EQ(o.log.find("runtime error"), std::string::npos) << o.log;
    EXPECT_EQ(o.log.find("AddressSanitizer"), std::string::npos) << o.log;
}

std::mt19937 rng(777);

const Scenario SCENARIOS[] = {
    {"pool_overflow",
     // Every row as big as the heavy row 0.
     [](ENetHost* h, ENetPeer* p) { sendmap(h, p, heavyrows(), MAP_SIZE, 0); },
     "too large for the column pool"},
    {"truncated_map",
     [](ENetHost* h, ENetPeer* p) {
         sendmap(h, p, flatrows(), 100);
         send(h, p, gamestate(0));
     },
     "malformed"},
    {"garbage_in_download",
     [](ENetHost* h, ENetPeer* p) {
         for (const Packet& g : garbage(rng, 400, ALLTYPES)) send(h, p, g);
         pump(h, 3000);
     },
     nullptr},
    {"garbage_in_play",
     [](ENetHost* h, ENetPeer* p) {
         for (const Packet& g : garbage(rng, 400, DOWNLOADSAFE)) send(h, p, g);
         sendmap(h, p, flatrows(), MAP_SIZE);
         send(h, p, gamestate(0));
         pump(h, 1500);
         for (int round = 0; round < 20; round++) {
             for (const Packet& g : garbage(rng, 100, ALLTYPES)) send(h, p, g, rng() & 1);
             pump(h, 100);
         }
         // Among the garbage are spawns of the client's own slot, which make it a player with
         // the team screen still open; the server's disconnect that follows shows that the
         // client still reads the network and ends.
     },
     "Server disconnect"},
    {"impossible_slots",
     [](ENetHost* h, ENetPeer* p) {
         sendmap(h, p, flatrows(), MAP_SIZE);
         MsgGameState m{};
         m.player = 31;
         m.cap_limit = 255;
         m.carrier[0] = 30, m.carrier[1] = 29;
         for (int i = 0; i < 4; i++) m.object[i][0] = 600, m.object[i][1] = 9000, m.object[i][2] = 200;
         send(h, p, encode(m));
         Packet raw = gamestate(0);
         for (size_t i = 1; i < raw.size(); i++) raw[i] = 0xFF;
         send(h, p, raw);
         pump(h, 3000);
     },
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Client, HostileServer, ::testing::ValuesIn(SCENARIOS),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

}  // namespace
