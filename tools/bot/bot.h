// A headless player built from the shared code: it connects with a version digest,
// downloads the map into its own world, reads the existing players and the game state,
// joins, applies every server message like a real client and runs a behaviour (idle, walk,
// build, dig, shoot, grenade, chat, vote, or play: a whole match, play.h). Many bots can
// live in one process; the program calls enet_initialize once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <enet/enet.h>

#include "common/protocol/gameclock.h"
#include "common/protocol/gamerand.h"
#include "common/protocol/messages.h"
#include "common/protocol/objects.h"
#include "common/protocol/player.h"
#include "common/world/map.h"
#include "common/world/pieces.h"

enum BotBehaviour { BOT_IDLE, BOT_WALK, BOT_BUILD, BOT_DIG, BOT_SHOOT, BOT_GRENADE, BOT_CHAT, BOT_VOTE, BOT_PLAY, BOT_BEHAVIOURS };

struct BotPlay;  // the state of the play behaviour (play.h)

// One received message, kept when the bot's log is on (tests look at them).
struct BotMessage {
    double time;                // bot game time on arrival
    std::vector<uint8_t> bytes;
};

struct Bot {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool keepmap = true;                  // false: map rows are counted, not stored (load runs)
    const char* bindhost = nullptr;       // local address to send from (tests use 127.0.0.x)
    std::unique_ptr<World> world;
    std::unique_ptr<PieceFinder> pieces;
    GameRand rand;
    GameClock clock;

    Player players[MAXPLAYERS] = {};
    ObjectTable objects;                  // Intels, bases, carriers, captures, limit
    int self = -1;                        // own slot, from the game state
    bool downloaded = false;
    bool spawned = false;                 // own first MSG_SPAWN arrived
    char name[NAMELEN] = {};

    uint64_t counts[16] = {};             // received messages by type
    uint64_t bytes_received = 0;
    int rows = 0;                         // map rows received
    bool log = false;                     // keep every received message in `inbox`
    std::vector<BotMessage> inbox;
    std::vector<BotMessage> outbox;       // every sent message, when the log is on
    bool disconnected = false;

    // Behaviour state.
    BotBehaviour behaviour = BOT_IDLE;
    int target = -1;                      // vote target
    double next_action = 0, next_facing = 0, next_position = 0;  // game times
    float yaw = 0.0f;
    int step = 0;
    int skill = 2;                        // play: 0 gentle .. 3 hard
    std::shared_ptr<BotPlay> play;        // play: navigation, combat and role state

    Bot() = default;
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;
    ~Bot() {
        if (host) enet_host_destroy(host);  // a bot dropped without botdisconnect
    }
};

// A bot with its own world (or none when keepmap is false) and no connection; null when
// memory runs out.
std::unique_ptr<Bot> botcreate(bool keepmap = true);

// Connects to host:port with `digest` as connect data, waiting up to timeoutms for the
// connect event. 1 connected, 0 not (the bot then holds no host; it may try again).
int botconnect(Bot& b, const char* host, int port, uint32_t digest, int timeoutms = 2500);

// Downloads: rows, existing players, game state, with waits of up to 2500 ms each.
// 1 when the game state arrived (the map is validated and finished), 0 on a time-out,
// -1 on a disconnect or a map that does not validate.
int botdownload(Bot& b, int waitms = 2500);

// Sends the join (team, weapon, name).
void botjoin(Bot& b, int team, int weapon, const char* name);

// Handles every waiting event without blocking; returns the number of messages handled.
int botservice(Bot& b);

// Applies one server message to the bot's players, objects and map.
void botapply(Bot& b, const uint8_t* data, size_t len);

// Waits up to ms, servicing, until pred(b) holds. True when it held.
template <class Pred>
bool botwait(Bot& b, int ms, Pred pred);

// One step of the own player's physics and behaviour, dt seconds.
void botstep(Bot& b, float dt);

// Sending.
void botsendraw(Bot& b, const uint8_t* data, size_t len, int flags);
template <class M>
void botsend(Bot& b, const M& m) {
    uint8_t buf[MSG_MAX];
    size_t len = msgencode(buf, m);
    botsendraw(b, buf, len, M::delivery);
}
void botchat(Bot& b, int kind, const char* text);

// Graceful disconnect (waits up to ms for the confirmation), then the host is destroyed.
void botdisconnect(Bot& b, int ms = 1000);

// Digest of the map's solidity (every column's solid runs), equal for equal shapes
// whatever the colours.
uint32_t botmapdigest(const Bot& b);

// The last received message of a type (and MSG_EVENT sub-type, -1 any), or nullptr.
const BotMessage* botlast(const Bot& b, int type, int subtype = -1);
// The number of logged messages of a type.
int botcount(const Bot& b, int type);

// Behaviour names for flags and reports.
const char* botbehaviourname(BotBehaviour k);
int botbehaviourfind(const char* name);

#include "tools/bot/botwait.inl"
