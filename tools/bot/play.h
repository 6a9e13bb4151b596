// The play behaviour: a bot that plays a whole match through the client's messages and rules.
// Each frame it senses (the players it can see), picks a role and a goal (roles.h), plans a
// path over its own map copy (nav.h), walks, digs and builds along it, fights (combat.h), and
// sends its keys, view and position like a client. Everything it knows came from the server.
#pragma once
#include "common/protocol/player.h"
#include "tools/bot/bot.h"
#include "tools/bot/nav.h"

enum BotRole { ROLE_ATTACK, ROLE_DEFEND, ROLE_CARRY, ROLE_HUNT, ROLE_RETREAT, ROLE_ESCORT, ROLE_GATHER, BOT_ROLES };

struct BotPlay {
    // What the bot knows of the others: when and where each was last seen.
    float seen_time[MAXPLAYERS] = {};
    float seen_pos[MAXPLAYERS][3] = {};

    // The view, as angles: yaw about z from +x, pitch positive looking down.
    float yaw = 0.0f, pitch = 0.0f;

    // Navigation.
    NavPath path;
    NavScratch scratch;
    size_t next = 0;                 // index of the step being walked to
    int goal[3] = {-1, -1, -1};
    float replan_at = 0.0f;          // a new plan is due at this time
    float progress_at = 0.0f;        // last time a step was reached or the goal came closer
    float best_distance = 1e9f;      // closest the bot came to the goal on this plan
    int failures = 0;                // plans given up without progress (unstuck logic)
    float detour_until = 0.0f;       // walking to a random nearby place until then
    int detour[3] = {};
    int work_tries = 0;              // dig or build attempts on the current step
    float work_at = 0.0f;            // when the current dig or build was started or sent
    bool work_sent = false;
    int work_cell[3] = {};           // the voxel of the last dig sent
    bool nobuild = false;            // out of blocks: plans without building
    float nobuild_until = 0.0f;      // a build or dig that failed: plans without that work
    float nodig_until = 0.0f;        // until then

    // Keys, tool and view last sent, and the client's send rhythm.
    int walk_sent[4] = {};
    int fire_sent = 0, crouch_sent = 0;
    int tool = TOOL_WEAPON;          // tool selected (and sent)
    float tool_ready = 0.0f;         // a tool may act from this time (0.5 s after a change)
    float next_facing = 0.0f, next_position = 0.0f;
    bool facing_dirty = false;
    int block_actions = 0;           // the server's counter as this bot keeps it
    float block_second = 0.0f;

    // Combat.
    int target = -1;
    float target_since = 0.0f;       // first sight of the current target
    float next_shot = 0.0f;
    float reload_end = 0.0f;
    int burst = 0;                   // shots in the current burst
    float burst_rest = 0.0f;         // no shot before this time (between bursts)
    float aim_error[2] = {};         // yaw, pitch offsets of the aim, radians
    float aim_error_at = 0.0f;       // next time the error is drawn anew
    float recoil = 0.0f;             // view kick still to recover, radians up
    float next_grenade = 0.0f;
    float grenade_pitch = 0.0f, grenade_yaw = 0.0f, grenade_fuse = 0.0f;
    bool grenade_ready = false;      // the grenade tool is out for a throw
    // An enemy grenade seen to land near: the bot runs from the place until it goes off.
    float dodge_from[3] = {};
    float dodge_fuse = 0.0f;         // seconds to the blast, as the throw was heard of
    float dodge_until = 0.0f;

    // Role and team.
    BotRole role = ROLE_ATTACK;
    float next_team_check = 10.0f;
    float gathered = 0.0f;           // seconds spent waiting for team mates in this life
    int last_health = 100;
    float hurt_at = -100.0f;         // last time the bot's health fell

    // Figures for the tests and the bench.
    int corrections = 0;             // position corrections received
    int wins[2] = {};                // winning captures seen, by team
    int taken = 0;                   // Intel pick-ups seen (either team)
    int shots = 0, hits = 0, grenades = 0, digs = 0, picks = 0, builds = 0, kills = 0;  // picks: digs by pickaxe
    float stall_since = 0.0f;        // last time the bot moved on (a step, the goal, a fight)
    float longest_stall = 0.0f;
};

// One frame of play at game time now (tests call it with their own times).
void botplaytick(Bot& b, float dt, float now);
// The same at the bot's game clock.
void botplaystep(Bot& b, float dt);
// Applies what play must learn from a server message (corrections, kills); botapply calls it.
void botplaynote(Bot& b, const uint8_t* data, size_t len);

// Without a server (tests, the walk bench): the block edits in the bot's outbox from message
// `seen` on come back as the server's answers and change its map. Returns the outbox's size.
size_t playechoedits(Bot& b, size_t seen);

// Helpers the parts of play share.
void playface(BotPlay& s, Player& me, float yaw, float pitch);
void playsettool(Bot& b, BotPlay& s, Player& me, int tool, float now);
void playblockaction(Bot& b, BotPlay& s, int action, int x, int y, int z);
bool playblockroom(const BotPlay& s);   // one more block action stays well below the kick
void playsendfacing(Bot& b, BotPlay& s, Player& me, float now);
