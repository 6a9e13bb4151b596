// Speed and size figures of the server: a tick with 32 joined players walking, building and
// shooting (in process, no sockets); ticks over loopback with 31 bots, also while a newcomer
// downloads the map; connect-to-game-state time for a full map; bytes per join and per player
// second; resident memory of the real server program with 32 bots. Prints one line per figure.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/protocol/digest.h"
#include "server/handlers.h"
#include "server/join.h"
#include "server/loop.h"
#include "server/startup.h"
#include "server/state.h"
#include "tests/e2e/server/serverprocess.h"
#include "tools/bot/bot.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Column tops 28..43 scattered per column: many exposed side voxels, about 5 MB of map
// (the size the issue calls a full map).
void fullmap(World& w) {
    static uint8_t heights[MAP_COLUMNS];
    for (int i = 0; i < MAP_COLUMNS; i++) {
        // The low four bits of the product depend only on the low four bits of i, so without the
        // shift and xor the heights would repeat every 16 columns. Column 0 gets 28; column 1
        // hashes to a remainder of 10 and gets 38.
        uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
        h ^= h >> 13;
        heights[i] = static_cast<uint8_t>(28 + h % 16);
    }
    mapfromheights(w, heights, 0x508040);
}

size_t mapbytes(const VoxelMap& m) {
    size_t n = 0;
    for (int y = 0; y < MAP_SIZE; y++)
        for (int x = 0; x < MAP_SIZE; x++) n += static_cast<size_t>(colbytes(colptr(m, x, y)));
    return n;
}

void handle(ServerState& s, int p, const uint8_t* data, size_t len) { handlemessage(s, p, data, len); }
// Encodes a message struct and passes the bytes to handlemessage, so the in-process run pays for
// encoding and decoding as well as for the handler, but for no socket.
template <class M>
void handle(ServerState& s, int p, const M& m) {
    uint8_t buf[MSG_MAX];
    handlemessage(s, p, buf, msgencode(buf, m));
}

// ---- in process ----------------------------------------------------------------------

void inprocess() {
    auto s = servercreate();
    fullmap(*s->world);
    s->out = fopen("/dev/null", "w");
    s->max_players = 32;
    s->now = 1000;
    // Static so that the lambda below can reach it without a capture; a lambda with captures would
    // not convert to a plain function pointer.
    static size_t sentbytes = 0;
    s->tap.sent = [](void*, int, const uint8_t*, size_t len, int) { sentbytes += len; };
    s->objects.cap_limit = 3;
    for (int p = 0; p < MAXPLAYERS; p++) {
        slotopen(*s, p, nullptr);
        // A raw join message: the first byte is 0x08 for even slots and 0x18 for odd ones, which
        // splits the players in two halves, followed by the zero-terminated name "b".
        uint8_t join[] = {static_cast<uint8_t>(0x08 | (p & 1) << 4), 'b', 0};
        handle(*s, p, join, sizeof join);
    }
    const int ticks = 3000;
    std::vector<double> t;
    t.reserve(ticks);
    for (int i = 0; i < ticks; i++) {
        // The measured span covers the messages of all players for this tick as well as servertick
        // itself.
        auto start = Clock::now();
        for (int p = 0; p < MAXPLAYERS; p++) {
            Player& pl = s->players[p];
            if (!pl.alive) continue;
            float yaw = 0.01f * static_cast<float>(i + p * 20);
            // The remainders stagger the load: a living player turns every 6 ticks, on the ticks
            // that match its number, so the messages do not all fall on one tick. Walk keys follow
            // once in 60 ticks, and a tool with a block or hit once in 30.
            if (i % 6 == p % 6) handle(*s, p, MsgFacingClient{{std::cos(yaw), std::sin(yaw), 0.1f}});
            if (i % 60 == p) handle(*s, p, MsgWalkKeysClient{1, 0, (i / 60) & 1, 0});
            if (i % 30 == p % 30) {
                // Every third player builds or digs at a cell beside its own position, so the
                // target moves along as it walks. The rest hit the next slot, with 31 wrapping
                // round to 0.
                int x = static_cast<int>(pl.pos[0]) + 1, y = static_cast<int>(pl.pos[1]);
                handle(*s, p, MsgToolClient{p % 3 == 0 ? TOOL_BLOCK : TOOL_WEAPON});
                if (p % 3 == 0)
                    handle(*s, p, MsgBlockClient{(i / 30) & 1, x, y, static_cast<int>(pl.pos[2]) + 1});
                else
                    handle(*s, p, MsgHitClient{1, (p + 1) % 32});
            }
        }
        // Time is simulated: each pass advances the game by a sixtieth of a second however long it
        // really took, and the seconds value passed on rises once per 60 ticks, so i = 119 gives
        // 1001.
        s->game_time += 1.0f / 60.0f;
        s->tick_delta = 1.0f / 60.0f;
        servertick(*s, 1000 + i / 60);
        t.push_back(ms(Clock::now() - start));
    }
    std::sort(t.begin(), t.end());
    double mean = 0;
    for (double v : t) mean += v;
    mean /= ticks;
    printf("server tick in process, 32 players walking, building, shooting: mean %.4f ms, median %.4f ms, 99%% %.4f ms\n",
           mean, t[ticks / 2], t[ticks * 99 / 100]);
    // 3000 ticks at 60 per second are 50 seconds, which for 32 players makes 1600 player seconds.
    printf("server bytes sent in process per player second: %.0f\n",
           static_cast<double>(sentbytes) / (32.0 * ticks / 60.0));
    fclose(s->out);
}

// ---- over loopback --------------------------------------------------------------------

// A server in its own thread, ticking at 60 Hz like the program, recording tick times.
struct LoopServer {
    std::unique_ptr<ServerState> s;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> recording{false};
    std::vector<double> ticks;  // written by the server thread while recording

    // Binds any free port (port 0); s->port names it afterwards.
    bool start(uint32_t digest) {
        s = servercreate();
        fullmap(*s->world);
        s->out = fopen("/dev/null", "w");
        s->max_players = 32;
        s->port = 0;
        s->version_digest = digest;
        s->objects.cap_limit = 3;
        s->current_second = time(nullptr);
        gameclockstart(s->clock);
        // The host is created before the thread starts, so a failed start leaves no thread to
        // join. finish() therefore belongs only after a start() that returned true.
        if (!servercreatehost(*s)) return false;
        // Room for far more ticks than the run records, so that no reallocation falls between two
        // ticks.
        ticks.reserve(100000);
        thread = std::thread([this] {
            while (!stop) {
                s->game_time = gameclockread(s->clock);
                s->tick_delta = float(std::fabs(s->game_time - s->last_tick));
                // Until a full tick has passed since last_tick the loop hands control to
                // serveridle and checks the clock again. That time is not part of the recorded
                // ticks.
                if (s->tick_delta < TICK_SECONDS) {
                    serveridle(*s);
                    continue;
                }
                auto t0 = Clock::now();
                servertick(*s, static_cast<int64_t>(time(nullptr)));
                if (recording) ticks.push_back(ms(Clock::now() - t0));
            }
        });
        return true;
    }
    // The thread must have ended before servershutdown, since both work on the same state. The
    // output file is closed last, after the shutdown that may still write to it.
    void finish() {
        stop = true;
        thread.join();
        servershutdown(*s);
        fclose(s->out);
    }
};

// Takes its own copy because it sorts. An empty set returns early, as the mean would divide by
// zero and back() would have no element. With 300 ticks the 99% figure is element 297.
void printticks(const char* what, std::vector<double> t) {
    if (t.empty()) return;
    std::sort(t.begin(), t.end());
    double mean = 0;
    for (double v : t) mean += v;
    mean /= static_cast<double>(t.size());
    printf("%s: mean %.4f ms, median %.4f ms, 99%% %.4f ms, max %.4f ms over %zu ticks\n", what, mean, t[t.size() / 2],
           t[t.size() * 99 / 100], t.back(), t.size());
}

void loopback() {
    const uint32_t digest = 0x12345678;
    LoopServer srv;
    if (!srv.start(digest)) {
        printf("loopback: cannot create the game host\n");
        return;
    }
    const int port = srv.s->port;
    printf("full map: %zu bytes of columns\n", mapbytes(srv.s->world->map));

    // One newcomer on an empty server: connect to game state.
    {
        auto b = botcreate(true);
        auto t0 = Clock::now();
        // Only a return value of 1 from botdownload counts as success; a failed attempt is still
        // printed, marked FAILED.
        bool ok = botconnect(*b, "127.0.0.1", port, digest) && botdownload(*b) == 1;
        double join = ms(Clock::now() - t0);
        printf("connect to game state, full map over loopback: %.0f ms%s; %llu bytes received (uncompressed messages)\n",
               join, ok ? "" : " (FAILED)", static_cast<unsigned long long>(b->bytes_received));
        botdisconnect(*b, 200);
    }
    enet_uint32 sentbefore = srv.s->host->totalSentData;

    // 31 bots playing; their maps are not kept (memory), so they only walk, chat and shoot.
    std::vector<std::unique_ptr<Bot>> bots;
    // A bot that cannot connect or download is left out, and later figures divide by bots.size()
    // rather than by 31.
    for (int i = 0; i < 31; i++) {
        auto b = botcreate(false);
        if (!botconnect(*b, "127.0.0.1", port, digest) || botdownload(*b) != 1) continue;
        // With all 31 connected, two of the five entries being BOT_WALK gives 13 walkers, and 6
        // bots of each other kind.
        static const BotBehaviour kinds[] = {BOT_WALK, BOT_SHOOT, BOT_CHAT, BOT_WALK, BOT_GRENADE};
        b->behaviour = kinds[i % 5];
        botjoin(*b, i & 1, i % 2, "load");
        bots.push_back(std::move(b));
    }
    // Drives all bots from the calling thread for the given wall time. Each step gets the time
    // really elapsed since the last one, so bot movement keeps pace even when a round takes longer
    // than the 5 ms sleep.
    auto play = [&](double seconds) {
        auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        auto last = Clock::now();
        while (Clock::now() < end) {
            float dt = std::chrono::duration<float>(Clock::now() - last).count();
            last = Clock::now();
            for (auto& b : bots) {
                botservice(*b);
                botstep(*b, dt);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    // One second of play before recording keeps the bots' joining out of the tick and traffic
    // figures.
    play(1.0);
    enet_uint32 sent0 = srv.s->host->totalSentData;
    auto p0 = Clock::now();
    srv.recording = true;
    play(5.0);
    srv.recording = false;
    double secs = std::chrono::duration<double>(Clock::now() - p0).count();
    enet_uint32 sent1 = srv.s->host->totalSentData;
    std::vector<double> playticks = srv.ticks;
    srv.ticks.clear();
    printticks("server tick over loopback with 31 bots", playticks);
    printf("server bytes sent over loopback per player second (compressed, %zu bots): %.0f\n", bots.size(),
           static_cast<double>(sent1 - sent0) / (static_cast<double>(bots.size()) * secs));
    (void)sentbefore;

    // A newcomer downloads while the 31 play: its own thread does the blocking download.
    srv.recording = true;
    std::atomic<bool> done{false};
    // Plain variables suffice here: the newcomer thread writes them, and they are read only after
    // newcomer.join().
    double join = 0;
    unsigned long long received = 0;
    enet_uint32 before = srv.s->host->totalSentData;
    std::thread newcomer([&] {
        auto b = botcreate(false);
        auto t0 = Clock::now();
        if (botconnect(*b, "127.0.0.1", port, digest) && botdownload(*b) == 1) join = ms(Clock::now() - t0);
        received = b->bytes_received;
        // Set before the disconnect, so the main thread can stop playing without waiting for the
        // newcomer to leave.
        done = true;
        botdisconnect(*b, 200);
    });
    while (!done) play(0.05);
    newcomer.join();
    srv.recording = false;
    enet_uint32 after = srv.s->host->totalSentData;
    printticks("server tick over loopback with 31 bots while a newcomer downloads", srv.ticks);
    printf("connect to game state with 31 playing: %.0f ms; bytes per join: %llu in messages, about %u sent compressed\n",
           join, received, after - before);
    // The bots leave while the server thread is still running and can answer them; only then is it
    // stopped.
    for (auto& b : bots) botdisconnect(*b, 100);
    srv.finish();
}

// ---- resident memory of the real program ---------------------------------------------

void memory() {
    ServerProcess srv;
    {
        GameRand r;
        auto w = worldcreate(&r);
        auto pf = piecefindercreate();
        w->pieces = pf.get();
        fullmap(*w);
        // The file name has to match the "--map full" argument below, and the file must exist
        // before the server starts.
        mapwritevxl(w->map, (srv.dir + "/vxl/full.vxl").c_str());
    }
    if (!srv.start({"--map", "full", "--max-players", "32", "--name", "bench", "--master", "n"}) ||
        !srv.waitstarted()) {
        printf("server resident memory: the server did not start\n");
        return;
    }
    // Taken once the server reports itself started and before any bot connects, as the baseline
    // for the second reading.
    long idle = rsskb(srv.processid());
    std::vector<std::unique_ptr<Bot>> bots;
    for (int i = 0; i < 32; i++) {
        auto b = botcreate(false);
        if (!botconnect(*b, "127.0.0.1", srv.port, srv.digest) || botdownload(*b) != 1) continue;
        b->behaviour = BOT_WALK;
        botjoin(*b, i & 1, 0, "mem");
        bots.push_back(std::move(b));
    }
    auto end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
        for (auto& b : bots) {
            botservice(*b);
            botstep(*b, 0.016f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // Read while the bots are still connected, so their share of the server's memory is included.
    long full = rsskb(srv.processid());
    printf("server resident memory: %.1f MB with no players, %.1f MB with %zu bots\n", idle / 1024.0, full / 1024.0,
           bots.size());
    for (auto& b : bots) botdisconnect(*b, 50);
    srv.signal(SIGTERM);
    srv.wait(5000);
}

}  // namespace

int main() {
    // ENet must be initialised before any host is created and released after the last one is gone,
    // so it brackets all three measurements.
    if (enet_initialize() != 0) return 1;
    inprocess();
    loopback();
    memory();
    enet_deinitialize();
    return 0;
}
