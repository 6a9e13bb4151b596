// What a bot does once joined: its own physics and position reports, and one behaviour.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/world/physics.h"
#include "common/world/query.h"
#include "common/world/raycast.h"
#include "tools/bot/bot.h"
#include "tools/bot/play.h"

// Drives one bot for a step of dt seconds. botstep picks the function for the bot's behaviour,
// which changes the bot's own Player entry and sends the matching messages; then it moves that
// player through the physics and reports view and position when due. The behaviours share
// next_action as their timer and step as a counter whose meaning depends on the behaviour.
// BOT_PLAY is handed over whole to botplaystep.
constexpr float POSITION_EVERY = 1.0f;   // seconds between position reports
constexpr float FACING_EVERY = 0.1f;     // seconds between view reports
constexpr float TURN_RATE = 0.4f;        // radians per second while walking

// Indexed by the BotBehaviour value, so the order must follow that enum; botbehaviourfind returns
// the same index.
static const char* const NAMES[BOT_BEHAVIOURS] = {"idle", "walk", "build", "dig", "shoot", "grenade", "chat", "vote", "play"};

const char* botbehaviourname(BotBehaviour k) { return k >= 0 && k < BOT_BEHAVIOURS ? NAMES[k] : "?"; }

int botbehaviourfind(const char* name) {
    for (int i = 0; i < BOT_BEHAVIOURS; i++)
        if (!strcmp(name, NAMES[i])) return i;
    return -1;
}

static void sendfacing(Bot& b, Player& me) {
    MsgFacingClient m{};
    for (int i = 0; i < 3; i++) m.forward[i] = me.forward[i];
    botsend(b, m);
}

static void face(Player& me, float fx, float fy, float fz) {
    float l = std::sqrt(fx * fx + fy * fy + fz * fz);
    // Without a direction the old view stays, which also avoids dividing by zero.
    if (l == 0.0f) return;
    me.forward[0] = fx / l, me.forward[1] = fy / l, me.forward[2] = fz / l;
    playerview(me, me.forward);
}

static void settool(Bot& b, Player& me, int tool) {
    // Sending only on a change lets the behaviours call this on every step.
    if (me.tool == tool) return;
    me.tool = tool;
    botsend(b, MsgToolClient{tool});
}

// The nearest live enemy whose eye the bot's eye sees, or -1.
static int visibleenemy(const Bot& b, const Player& me) {
    int best = -1;
    float bestd = 1e30f;
    for (int q = 0; q < MAXPLAYERS; q++) {
        const Player& o = b.players[q];
        if (q == b.self || !o.ingame || !o.alive || o.team == me.team) continue;
        float dx = o.eye[0] - me.eye[0], dy = o.eye[1] - me.eye[1], dz = o.eye[2] - me.eye[2];
        float d = dx * dx + dy * dy + dz * dz;
        // Distances stay squared, so the range limit of 127 is squared too. On a tie the lower
        // slot wins.
        if (d > 127.0f * 127.0f || d >= bestd) continue;
        // The ray ends at the point shoot aims at, one unit of z past the eye. Without a map the
        // line of sight is not tested, and distance alone decides.
        if (b.keepmap && !voxlineclear(b.world->map, me.eye[0], me.eye[1], me.eye[2], o.eye[0], o.eye[1], o.eye[2] + 1.0f))
            continue;
        best = q, bestd = d;
    }
    return best;
}

// Top of the column next to the bot along +x (or -x), or -1 without a map.
static int neighbourtop(const Bot& b, const Player& me, int dx, int& x, int& y) {
    // x and y are set even when -1 is returned, so callers must test the result before using them.
    x = static_cast<int>(me.pos[0]) + dx;
    y = static_cast<int>(me.pos[1]);
    if (!b.keepmap || x < 0 || x >= MAP_SIZE || y < 0 || y >= MAP_SIZE) return -1;
    return coltop(b.world->map, x, y);
}

static void build(Bot& b, Player& me, double now) {
    settool(b, me, 2);
    if (now < b.next_action) return;
    b.next_action = now + 0.6f;
    int x, y, top = neighbourtop(b, me, 1, x, y);
    // Covers both a missing map (-1) and a column reaching z 0, where top - 1 would be negative.
    // Smaller z is higher, so top - 1 is the cell on top of the column.
    if (top < 1) return;
    botsend(b, MsgBlockClient{0, x, y, top - 1});
}

static void dig(Bot& b, Player& me, double now) {
    if (now < b.next_action) return;
    b.next_action = now + 0.6f;
    // Alternates on the counter: an even step uses tool 1 on the +x side, an odd one tool 0 on the
    // -x side. The counter moves on even if there is nothing to dig.
    bool spade = (b.step++ & 1) != 0;
    settool(b, me, spade ? 0 : 1);
    int x, y, top = neighbourtop(b, me, spade ? -1 : 1, x, y);
    if (top < 0 || top > 61) return;
    botsend(b, MsgBlockClient{spade ? 2 : 1, x, y, top});
}

static void shoot(Bot& b, Player& me, double now) {
    settool(b, me, 3);
    if (now < b.next_action) return;
    int q = visibleenemy(b, me);
    // No delay is set here, so the search repeats on the next step and aiming starts as soon as an
    // enemy comes into view.
    if (q < 0) return;
    const Player& o = b.players[q];
    face(me, o.eye[0] - me.eye[0], o.eye[1] - me.eye[1], o.eye[2] + 1.0f - me.eye[2]);
    if (b.step == 0) {
        // Aim first; the hit goes a moment later so the server has the new view.
        sendfacing(b, me);
        b.step = 1;
        b.next_action = now + 0.1f;
        return;
    }
    b.step = 0;
    b.next_action = now + 0.5f;
    botsend(b, MsgHitClient{1, q});
}

static void grenade(Bot& b, Player& me, double now) {
    settool(b, me, 4);
    if (now < b.next_action) return;
    b.next_action = now + 3.0f;
    if (me.grenades <= 0) return;
    // The bot counts down its own supply, and the test above stops it at zero.
    me.grenades -= 1;
    botsend(b, MsgGrenadeClient{2.0f});
}

static void chat(Bot& b, double now) {
    if (now < b.next_action) return;
    b.next_action = now + 2.0f;
    char text[64];
    snprintf(text, sizeof text, "hello %d from %s", b.step, b.name);
    // The counter numbers the message and picks the second argument: 0 sends "hello 0" with 1,
    // then 1 sends "hello 1" with 2.
    botchat(b, (b.step++ & 1) ? 2 : 1, text);
}

static void vote(Bot& b, double now) {
    if (now < b.next_action || b.target < 0) return;
    b.next_action = now + 1.0f;
    // The first call sees 0 and starts the vote; the second raises the counter from 1 to 2 and so
    // answers yes; later calls send nothing.
    if (b.step++ == 0) {
        char text[32];
        snprintf(text, sizeof text, "/votekick %d", b.target);
        botchat(b, 1, text);
    } else if (b.step == 2) {
        botchat(b, 1, "/y");
    }
}

static void walk(Bot& b, Player& me, float dt) {
    // The key message goes out once and not on each step, as key_forward remembers it.
    if (!me.key_forward) {
        me.key_forward = 1;
        botsend(b, MsgWalkKeysClient{1, 0, 0, 0});
    }
    // At 0.4 radians per second the bot walks a full circle in about 15.7 s.
    b.yaw += TURN_RATE * dt;
    face(me, std::cos(b.yaw), std::sin(b.yaw), 0.0f);
}

void botstep(Bot& b, float dt) {
    if (b.behaviour == BOT_PLAY) {
        botplaystep(b, dt);
        return;
    }
    if (b.self < 0 || !b.spawned) return;
    Player& me = b.players[b.self];
    double now = gameclockread(b.clock);
    if (!me.alive) return;
    switch (b.behaviour) {
    case BOT_WALK: walk(b, me, dt); break;
    case BOT_BUILD: build(b, me, now); break;
    case BOT_DIG: dig(b, me, now); break;
    case BOT_SHOOT: shoot(b, me, now); break;
    case BOT_GRENADE: grenade(b, me, now); break;
    case BOT_CHAT: chat(b, now); break;
    case BOT_VOTE: vote(b, now); break;
    default: break;
    }
    // Runs after the behaviour, so the move uses the new keys and view and the reports below carry
    // its result. Without a map the bot stays put but still reports its position.
    if (b.keepmap) playermove(b.world->map, me, dt, now);
    if (now >= b.next_facing && b.behaviour == BOT_WALK) {
        b.next_facing = now + FACING_EVERY;
        sendfacing(b, me);
    }
    if (now >= b.next_position) {
        // Counting from now and not from the missed time sends one report after a long pause, not
        // a burst.
        b.next_position = now + POSITION_EVERY;
        MsgPositionClient m{};
        for (int i = 0; i < 3; i++) m.pos[i] = me.pos[i];
        botsend(b, m);
    }
}
