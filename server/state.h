// Everything one running server owns, in one plain struct: the world, the 32 player slots,
// the object table, grenades, kick and vote state, the network hosts, the clocks and the
// console. A test can create several servers in one process.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "common/protocol/gameclock.h"
#include "common/protocol/gamerand.h"
#include "common/protocol/joinsequence.h"
#include "common/protocol/objects.h"
#include "common/protocol/player.h"
#include "common/protocol/ports.h"
#include "common/world/map.h"
#include "common/world/pieces.h"
#include "server/bans.h"
#include "server/consoleinput.h"
#include "server/log.h"
#include "server/master.h"
#include "server/tickstats.h"

constexpr int MAXGRENADES = 16;
constexpr float TICK_SECONDS = 1.0f / 60.0f;   // 0.016666668
constexpr int CONSOLE_LINE = 63;               // characters of a console command

// One live server grenade; velocity in units per 1/32 s, explode_time in game time.
struct Grenade {
    float pos[3];
    float vel[3];
    double explode_time;
    int owner;
};

// The messages still waiting for one newcomer, in order, as ENet packets made when they were
// sent: the map rows and the game state as they were when it connected, then whatever was
// addressed to it since. While active, every message to that slot joins the queue, so it
// still arrives after the download. Packets from `next` on are owned here until handed over.
struct JoinQueue {
    bool active = false;
    std::vector<ENetPacket*> packets;
    size_t next = 0;  // first packet not yet handed to ENet
};

// A peer's connect that waits for a tick of its own (see serviceevents): the connect data, and
// the ENet connection it belongs to, since a peer record is reused after a disconnect.
struct WaitingConnect {
    ENetPeer* peer;
    uint32_t data;
    uint32_t connect_id;
};

// What the server sends, captured instead of going to ENet when the server has no game host
// (in-process tests and benchmarks). `slot` is the receiving player.
struct SendTap {
    void* ctx = nullptr;
    void (*sent)(void* ctx, int slot, const uint8_t* data, size_t len, int flags) = nullptr;
};

// Admin logins over chat: the config.ini password (empty: admin commands are off), who is
// logged in, and the wrong tries per address that lock it out for a while.
constexpr int LOGIN_TRIES = 3;             // wrong passwords before an address is locked out
constexpr int LOGIN_LOCK_SECONDS = 30;

struct LoginTries {
    uint32_t host = 0;                     // 0: entry unused
    int wrong = 0;
    int64_t locked_until = 0;              // wall-clock second; no tries while now < this
};

struct AdminState {
    std::string password;
    bool loggedin[MAXPLAYERS] = {};
    LoginTries tries[MAXPLAYERS];          // one per address seen trying, oldest replaced
};

// The --status file: where, when next, and whether the last write failed (said once).
struct StatusFile {
    std::string path;                      // absolute; empty: no status file
    int64_t next_write = 0;
    bool failing = false;
    TickWindow ticks;                      // the last minute of tick durations
};

struct ServerState {
    std::unique_ptr<World> world;
    std::unique_ptr<PieceFinder> pieces;  // the world's detached-piece finder
    GameRand rand;                   // game-wide rand: earth colours, spawns, map generator
    GameClock clock;

    Player players[MAXPLAYERS];
    ObjectTable objects;             // the four objects, carriers, round scores, cap_limit

    Grenade grenades[MAXGRENADES];   // entries 0 .. grenade_count - 1 are live
    int grenade_count = 0;

    // Slots in use, the single-address ban and the kick vote.
    int player_count = 0;
    uint32_t banned_host = 0;        // IPv4 address as ENet stores it, 0 none
    int vote_target = -1;
    int64_t vote_end = 0;
    int vote_count = 0;
    int voters[MAXPLAYERS] = {};
    BanList bans;                    // bans.txt, beside the single last-kick ban
    std::string bans_path = BANS_FILE;  // in the server's folder
    AdminState admin;

    // Start-up answers.
    int max_players = 0;
    char server_info[33] = {};       // byte 0 max players, bytes 1..32 the name
    uint32_t version_digest = 0;
    char map_name[32] = {};          // the map answer ("gen" for a generated map)
    int64_t started = 0;             // wall-clock second the server was ready
    int port = GAME_PORT;
    char master_name[64] = "localhost";  // config.ini master, masterport
    int master_port = MASTER_PORT;

    ENetHost* host = nullptr;        // the game host; none in in-process tests
    MasterState master;              // master host and peer, next update, count-changed flag
    SendTap tap;                     // receives messages when host is none

    // Clocks: game time paces ticks and grenades, wall-clock seconds time everything else.
    double game_time = 0.0;
    double last_tick = -1.0;
    float tick_delta = 0.0f;
    int64_t now = 0;                 // wall-clock seconds read by the current tick
    int64_t current_second = 0;
    int second_flag = 0;

    // Console.
    ConsoleInput input;
    char console_line[CONSOLE_LINE + 1] = {};
    int console_len = 0;
    FILE* out = stdout;
    int quit = 0;                    // set by "quit" and by SIGINT / SIGTERM

    std::unique_ptr<MapRowBuffer> rowbuf;  // the reusable map-row message
    JoinQueue joinqueue[MAXPLAYERS];       // newcomers' downloads waiting for ENet
    int jointurn = 0;                      // newcomer served first by the next slice
    WaitingConnect waiting[MAXPLAYERS];    // connects not yet handled, oldest first
    int waiting_count = 0;
    TickStats stats;                 // tick durations for --stats
    ServerLog log;                   // --log
    StatusFile status;               // --status
};

// A fresh server with an empty world: no slots in use, no grenades, no vote, no hosts; null
// when memory runs out.
std::unique_ptr<ServerState> servercreate();

// "Blue", "Green" or "-" for a player not yet on a team.
inline const char* teamname(int team) { return team == 0 ? "Blue" : team == 1 ? "Green" : "-"; }

// True when slot p is in use and on a team.
inline bool joined(const Player& p) { return p.ingame && (p.team == 0 || p.team == 1); }
