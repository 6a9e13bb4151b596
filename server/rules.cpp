// Game rules of the server: spawns, damage, kills, Intel and bases, object settling.
#include "server/rules.h"

#include <cmath>
#include <cstdio>

#include "common/protocol/playerinit.h"
#include "common/protocol/weapons.h"
#include "server/netsend.h"
#include "common/world/physics.h"
#include "common/world/query.h"
#include "common/world/raycast.h"

// Changes a ServerState in place and reports the results through sendmsg. playerpass drives most
// of it: for each joined slot, playerstep either waits for the respawn or moves the player,
// applies fall damage and then tests contact with the base and the enemy Intel. Objects 0 and 1
// are the Intels of teams 0 and 1, objects 2 and 3 their bases. intel_carrier is indexed by the
// carrier's team, not by the team owning the Intel. A death runs from hurtplayer through
// killplayer to dropintel, so a carried Intel never stays with a dead player.
constexpr float CONTACT = 2.0f;        // half size of the base and Intel contact box
constexpr float CONTACT_DROP = 2.25f;  // the box centre lies this far above the object voxel
constexpr int CAPTURE_SCORE = 10;
constexpr int RESPAWN_SECONDS = 5;

void pickspawn(ServerState& s, int team, int& x, int& y, int& z) {
    int basex = team == 0 ? 0 : 384;
    // When all 16 tries fail, the last column tried is kept, even with z at 63.
    for (int i = 0; i < 16; i++) {
        x = (gamerand(s.rand) & 127) + basex;
        y = (gamerand(s.rand) & 255) + 128;
        z = coltop(s.world->map, x, y);
        if (z < 63) break;
    }
}

void placeobjects(ServerState& s) {
    static constexpr int side[4] = {0, 1, 0, 1};
    for (int k = 0; k < 4; k++) {
        int* o = s.objects.pos[k];
        pickspawn(s, side[k], o[0], o[1], o[2]);
    }
    s.objects.team_score[0] = s.objects.team_score[1] = 0;
    s.objects.intel_carrier[0] = s.objects.intel_carrier[1] = -1;
}

MsgKill killplayer(ServerState& s, int k, int v) {
    Player& victim = s.players[v];
    // A kill by the world (k is -1), a teammate or the victim itself scores nothing, since the
    // killer must be on another team.
    if (k >= 0 && s.players[k].team != victim.team) s.players[k].score += 1;
    victim.alive = 0;
    victim.respawn_time = s.now + RESPAWN_SECONDS;
    if (k >= 0)
        logevent(s.log, "kill: slot %d (%s) killed slot %d (%s)", k, s.players[k].name, v, victim.name);
    else
        logevent(s.log, "kill: slot %d (%s) died", v, victim.name);
    // dropintel sends its own message, so in hurtplayer the peers hear of the drop before the
    // kill.
    dropintel(s, v);
    return MsgKill{v, k};
}

void hurtplayer(ServerState& s, int v, int a, int amount) {
    Player& victim = s.players[v];
    // A second hit after the fatal one must not score or drop anything again.
    if (!victim.alive) return;
    victim.health -= amount;
    if (victim.health <= 0) {
        MsgKill kill = killplayer(s, a, v);
        sendmsg(s, TO_ALL_PEERS, -1, kill);
        return;
    }
    sendmsg(s, TO_ONE, v, MsgHitServer{a >= 0 ? 1 : 0, victim.health});
}

// Map coordinates of a float position, kept inside the map so that a wild reported position
// can never index outside it.
static int clampcoord(float f, int hi) {
    // The negated comparison also catches NaN, for which f < 0 would be false; converting NaN to
    // int is undefined.
    if (!(f >= 0.0f)) return 0;
    if (f >= static_cast<float>(hi)) return hi;
    return static_cast<int>(f);
}

void dropintel(ServerState& s, int p) {
    Player& pl = s.players[p];
    // The team indexes intel_carrier below, so a player not yet on a team has to leave here.
    if (pl.team != 0 && pl.team != 1) return;
    if (s.objects.intel_carrier[pl.team] != p) return;
    int e = 1 - pl.team;
    int x = clampcoord(pl.pos[0], MAP_SIZE - 1), y = clampcoord(pl.pos[1], MAP_SIZE - 1);
    int z = colfloor(s.world->map, x, y, clampcoord(pl.pos[2], MAP_DEPTH - 1));
    s.objects.pos[e][0] = x;
    s.objects.pos[e][1] = y;
    s.objects.pos[e][2] = z;
    s.objects.intel_carrier[pl.team] = -1;
    sendmsg(s, TO_ALL_PEERS, -1, MsgEventIntelDropped{p, x, y, z});
}

void respawnplayer(ServerState& s, int p, bool named) {
    Player& pl = s.players[p];
    int x, y, z;
    pickspawn(s, pl.team, x, y, z);
    playerspawn(s.world->map, pl, x, y, nullptr);
    MsgSpawn m{};
    m.player = p;
    m.x = x;
    m.y = y;
    m.weapon = pl.weapon;
    m.named = named ? 1 : 0;
    if (named) snprintf(m.name, sizeof m.name, "%s", pl.name);
    sendmsg(s, TO_ALL_PEERS, -1, m);
}

// True when p's eye lies strictly inside the 4 x 4 x 4 box around object k.
static bool touches(const ServerState& s, const Player& p, int k) {
    const int* o = s.objects.pos[k];
    float dx = p.eye[0] - (static_cast<float>(o[0]) + 0.5f);
    float dy = p.eye[1] - (static_cast<float>(o[1]) + 0.5f);
    // For an object at z 40 the centre is 37.75, so the eye must lie between 35.75 and 39.75.
    float dz = p.eye[2] - (static_cast<float>(o[2]) - CONTACT_DROP);
    return dx > -CONTACT && dx < CONTACT && dy > -CONTACT && dy < CONTACT && dz > -CONTACT && dz < CONTACT;
}

static void capture(ServerState& s, int p) {
    Player& pl = s.players[p];
    int t = pl.team, e = 1 - t;
    pl.score += CAPTURE_SCORE;
    logevent(s.log, "capture by slot %d (%s) for %s: %d of %d", p, pl.name, teamname(t), s.objects.team_score[t] + 1,
             s.objects.cap_limit);
    // With cap_limit 10 and a score of 9 this capture wins. The score is not raised then, because
    // placeobjects zeroes both scores and both carriers.
    if (s.objects.team_score[t] + 1 >= s.objects.cap_limit) {
        logevent(s.log, "win: %s", teamname(t));
        placeobjects(s);
        MsgEventWinningCapture m{};
        m.player = p;
        for (int k = 0; k < 4; k++) {
            m.object[k][0] = s.objects.pos[k][0];
            m.object[k][1] = s.objects.pos[k][1];
        }
        sendmsg(s, TO_ALL_PEERS, -1, m);
        for (int q = 0; q < MAXPLAYERS; q++) {
            // Dead players are left out and keep their own respawn time.
            if (!s.players[q].alive || !joined(s.players[q])) continue;
            respawnplayer(s, q);
            flushhost(s);
        }
        return;
    }
    int* o = s.objects.pos[e];
    // o points into the object table, so the captured Intel moves straight to a new column on its
    // own side.
    pickspawn(s, e, o[0], o[1], o[2]);
    s.objects.team_score[t] += 1;
    s.objects.intel_carrier[t] = -1;
    sendmsg(s, TO_ALL_PEERS, -1, MsgEventCapture{p, o[0], o[1]});
}

static bool needsrefill(const Player& p) {
    const Weapon& w = weaponfor(p.weapon);
    return p.blocks < SPAWN_BLOCKS || p.clip < w.clipsize || p.reserve < w.reserve || p.health < SPAWN_HEALTH;
}

static void onesecond(ServerState& s, int p) {
    Player& pl = s.players[p];
    if (pl.block_actions > 0) pl.block_actions -= 3;
    MsgPositionServer m{p, {pl.pos[0], pl.pos[1], pl.pos[2]}};
    for (int q = 0; q < MAXPLAYERS; q++) {
        if (q == p || !joined(s.players[q])) continue;
        sendmsg(s, TO_ONE, q, m);
        flushhost(s);
    }
}

static void playerstep(ServerState& s, int p) {
    Player& pl = s.players[p];
    if (!pl.alive) {
        // The comparison is strict: a death at second 100 sets 105, and the player returns in
        // second 106.
        if (s.now > pl.respawn_time) respawnplayer(s, p);
        return;
    }
    int fall = playermove(s.world->map, pl, s.tick_delta, s.game_time);
    if (fall > 0) {
        hurtplayer(s, p, -1, fall);
        // A player killed by the fall must not go on to touch a base or take an Intel.
        if (!pl.alive) return;
    }
    if (s.second_flag) onesecond(s, p);
    int t = pl.team;
    if (touches(s, pl, t + 2)) {
        // A carrier at its base captures and gets no refill in that tick.
        if (s.objects.intel_carrier[t] == p) {
            capture(s, p);
        } else if (needsrefill(pl)) {
            playerrefill(pl);
            sendmsg(s, TO_ONE, p, MsgEventRefill{});
        }
    }
    // Slots run in ascending order, so if two teammates touch the Intel in one tick, the lower
    // slot takes it.
    if (s.objects.intel_carrier[t] == -1 && touches(s, pl, 1 - t)) {
        s.objects.intel_carrier[t] = p;
        sendmsg(s, TO_ALL_PEERS, -1, MsgEventIntelTaken{p});
    }
}

void playerpass(ServerState& s) {
    for (int p = 0; p < MAXPLAYERS; p++)
        if (joined(s.players[p])) playerstep(s, p);
}

void objectsettle(ServerState& s) {
    const VoxelMap& m = s.world->map;
    for (int k = 0; k < 4; k++) {
        int* o = s.objects.pos[k];
        bool moved = false;
        // z grows downwards, so o[2] - 1 is the voxel above. An object at 40 with 39 and 38 solid
        // and 37 empty rises to 38, and the second loop then leaves it there.
        while (o[2] > 0 && voxsolidraw(m, o[0], o[1], o[2] - 1)) {
            o[2] -= 1;
            moved = true;
        }
        while (o[2] < 63 && !voxsolidraw(m, o[0], o[1], o[2])) {
            o[2] += 1;
            moved = true;
        }
        if (moved) sendmsg(s, TO_ALL_PEERS, -1, MsgEventObjectHeight{k, o[2]});
    }
}
