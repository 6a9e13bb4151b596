// A crowd of headless players in one process for the soak, fault and flood runs: each bot
// changes behaviour every few seconds (walk, build, dig, shoot, grenade, chat), now and then
// its weapon or team, and some leave and rejoin as new connections. At the end the crowd goes
// quiet and every long-running bot's map digest is compared with a freshly joined bot's.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/bot/bot.h"

struct CrowdMember {
    std::unique_ptr<Bot> bot;
    int index = 0;              // position in the crowd, fixed for its name and habits
    bool rejoiner = false;      // leaves and comes back now and then
    bool rejoined = false;      // this connection is not the first: not long-running
    float next_switch = 0.0f;   // crowd time of the next behaviour change
    float next_leave = 0.0f;
};

struct Crowd {
    std::string host;
    int port = 0;
    uint32_t digest = 0;
    const char* bindhost = nullptr;  // local address the bots send from
    int waitms = 4000;               // longest wait for each step of a join (slow links wait longer)
    std::vector<CrowdMember> members;
    GameRand rand;
    float time = 0.0f;               // seconds since the crowd started
    int leaves = 0, rejoins = 0, failed_joins = 0, switches = 0;
};

// One bot connected, downloaded and joined (team by index parity); nullptr on failure.
std::unique_ptr<Bot> crowdjoinone(const Crowd& c, int index);

// Joins n bots one after another; every `rejoinevery`-th bot (0: none) is a rejoiner.
// Returns how many joined.
int crowdstart(Crowd& c, int n, int rejoinevery);

// Services every bot and advances behaviours by dt seconds (leaves and rejoins included).
void crowdstep(Crowd& c, float dt);

// Runs the crowd for `seconds` of wall-clock time, calling tick(elapsed) about every second.
template <class Tick>
void crowdrun(Crowd& c, double seconds, Tick tick);

// Every bot idle, then serviced for ms so that what is in flight arrives.
void crowdquiet(Crowd& c, int ms);
// How long a crowd is kept quiet before its maps are compared with a newcomer's: longer than a
// grenade's longest fuse (3 s), so that no grenade thrown before the quiet explodes while the
// newcomer downloads (its map would then have a crater the others have not heard of yet).
constexpr int CROWD_SETTLE_MS = 4000;

// Bots still connected.
int crowdconnected(const Crowd& c);

// Digests of every long-running connected bot's map, then a fresh bot's. Returns 1 when all
// agree, 0 when one differs, -1 when the fresh bot could not download. `report` gets a
// table of slot and digest lines.
int crowdmapsagree(Crowd& c, std::string& report);

// Graceful disconnect of every bot.
void crowdstop(Crowd& c);

#include "crowd.inl"
