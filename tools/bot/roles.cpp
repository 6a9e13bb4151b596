// Roles, goals and team balance of the play behaviour (see roles.h).
#include "tools/bot/roles.h"

#include <algorithm>
#include <cmath>

#include "common/protocol/weapons.h"
#include "tools/bot/combat.h"

namespace {

// Players on each team, as the bot knows them.
void teamcounts(const Bot& b, int count[2]) {
    count[0] = count[1] = 0;
    for (int q = 0; q < MAXPLAYERS; q++) {
        const Player& p = b.players[q];
        if (p.ingame && (p.team == 0 || p.team == 1)) count[p.team]++;
    }
}

// A player's place among its team's players by slot (0 for the lowest slot).
int teamrank(const Bot& b, int slot) {
    int rank = 0;
    for (int q = 0; q < slot; q++) rank += b.players[q].ingame && b.players[q].team == b.players[slot].team;
    return rank;
}

// Every fourth player of a team stays to defend: the others attack.
bool isdefender(const Bot& b, int slot) { return teamrank(b, slot) % 4 == 3; }

constexpr float RETREAT_REACH = 48.0f;  // a hurt bot goes home to refill from this near
constexpr float GATHER_RING = 56.0f;    // attackers wait for each other this far from the Intel
constexpr float GATHER_DEPTH = 14.0f;   // ... on a ring this deep
constexpr float GATHER_BEHIND = 250.0f; // team mates this much farther still are waited for
constexpr float ESCORT_AHEAD = 12.0f;   // an escort walks this far ahead of its carrier
constexpr float ESCORT_SIDE = 7.0f;     // ... and this far to its left or right, by rank, so
                                        // that one grenade does not take carrier and escorts
constexpr float HUNT_NEAR = 80.0f;      // every bot this near the enemy carrier hunts it
constexpr float HUNT_ALL_NEAR_BASE = 150.0f;  // ... and all when it is this near its base

float flatdistance(const float a[3], const int b[3]) {
    float dx = a[0] - (b[0] + 0.5f), dy = a[1] - (b[1] + 0.5f);
    return std::sqrt(dx * dx + dy * dy);
}

// An attacker on its way to the enemy Intel waits on a ring short of it while team mates are
// still coming up behind, and none is ahead: the first to arrive holds, the last sets them
// all going, and they meet the defenders together instead of one by one.
bool shouldgather(const Bot& b, const Player& me, const int intel[3]) {
    float d = flatdistance(me.pos, intel);
    if (d < GATHER_RING || d > GATHER_RING + GATHER_DEPTH) return false;
    bool coming = false;
    for (int q = 0; q < MAXPLAYERS; q++) {
        const Player& p = b.players[q];
        if (q == b.self || !p.ingame || !p.alive || p.team != me.team || isdefender(b, q)) continue;
        float pd = flatdistance(p.pos, intel);
        if (pd < d - 4.0f) return false;  // someone went ahead: follow
        coming = coming || (pd > d + 10.0f && pd < d + GATHER_BEHIND);
    }
    return coming;
}

// Escorts walk ahead of the carrier on its way home, where the enemies it meets are, one on
// each side of its way (by the escort's rank in its team).
void escortgoal(const Player& carrier, const int base[3], int rank, int goal[3]) {
    float dx = base[0] + 0.5f - carrier.pos[0], dy = base[1] + 0.5f - carrier.pos[1];
    float l = std::sqrt(dx * dx + dy * dy);
    float ahead = l > ESCORT_AHEAD ? ESCORT_AHEAD / l : 0.0f;
    float side = l > ESCORT_AHEAD ? (rank % 2 ? ESCORT_SIDE : -ESCORT_SIDE) / l : 0.0f;
    goal[0] = std::max(0, std::min(MAP_SIZE - 1, static_cast<int>(carrier.pos[0] + dx * ahead - dy * side)));
    goal[1] = std::max(0, std::min(MAP_SIZE - 1, static_cast<int>(carrier.pos[1] + dy * ahead + dx * side)));
    goal[2] = -1;
}

void objectgoal(const Bot& b, int object, int goal[3]) {
    for (int i = 0; i < 3; i++) goal[i] = b.objects.pos[object][i];
}

void playergoal(const Bot& b, int q, int goal[3]) {
    const Player& p = b.players[q];
    goal[0] = static_cast<int>(p.pos[0]);
    goal[1] = static_cast<int>(p.pos[1]);
    int z = b.keepmap ? navfloor(b.world->map, p.pos) : -1;
    goal[2] = z;
}

}  // namespace

const char* rolename(BotRole r) {
    static const char* const NAMES[BOT_ROLES] = {"attack", "defend", "carry", "hunt", "retreat", "escort", "gather"};
    return r >= 0 && r < BOT_ROLES ? NAMES[r] : "?";
}

BotRole rolechoose(const Bot& b, const Player& me, int goal[3], float gathered) {
    const int t = me.team == 1 ? 1 : 0, e = 1 - t;
    const ObjectTable& o = b.objects;
    if (o.intel_carrier[t] == b.self || me.has_intel) {
        objectgoal(b, t + 2, goal);
        return ROLE_CARRY;
    }
    const Weapon& w = weaponfor(me.weapon);
    const BotSkill& k = botskill(b.skill);
    if (me.clip + me.reserve < w.clipsize / 2) {
        objectgoal(b, t + 2, goal);
        return ROLE_RETREAT;
    }
    // The enemy carrier is hunted by the defender, every other attacker and whoever is near
    // it, hurt or not: stopping it matters more than a refill. When it would score first (it
    // is nearer its base than the own carrier is to the own, or near its base while nobody of
    // the team carries), the whole team but the own carrier hunts it.
    const int rank = teamrank(b, b.self);
    const bool defender = isdefender(b, b.self);
    const int carrier = o.intel_carrier[e], mate = o.intel_carrier[t];
    const bool carried = carrier >= 0 && carrier < MAXPLAYERS && b.players[carrier].alive;
    const bool mated = mate >= 0 && mate < MAXPLAYERS && b.players[mate].alive;
    if (carried) {
        const Player& c = b.players[carrier];
        float home = flatdistance(c.pos, o.pos[e + 2]);
        bool ahead = mated ? home < flatdistance(b.players[mate].pos, o.pos[t + 2]) : home < HUNT_ALL_NEAR_BASE;
        if (defender || rank % 2 == 1 || ahead || std::hypot(me.pos[0] - c.pos[0], me.pos[1] - c.pos[1]) < HUNT_NEAR) {
            playergoal(b, carrier, goal);
            return ROLE_HUNT;
        }
    }
    // Hurt far from home, a bot fights on: a death brings it back to its own side in about
    // five seconds with full stock, sooner than the walk home would.
    if (me.health < k.retreathealth && flatdistance(me.pos, o.pos[t + 2]) < RETREAT_REACH) {
        objectgoal(b, t + 2, goal);
        return ROLE_RETREAT;
    }
    if (defender) {
        objectgoal(b, t, goal);
        goal[0] += (b.self % 3) - 1;
        goal[1] += (b.self / 3 % 3) - 1;
        goal[2] = -1;
        return ROLE_DEFEND;
    }
    if (mated) {
        escortgoal(b.players[mate], o.pos[t + 2], rank, goal);
        return ROLE_ESCORT;
    }
    if (gathered < GATHER_SECONDS && shouldgather(b, me, o.pos[e])) {
        goal[0] = static_cast<int>(me.pos[0]);
        goal[1] = static_cast<int>(me.pos[1]);
        goal[2] = -1;
        return ROLE_GATHER;
    }
    objectgoal(b, e, goal);
    return ROLE_ATTACK;
}
int roleteamtojoin(const Bot& b) {
    int count[2];
    teamcounts(b, count);
    return count[1] < count[0] ? 1 : 0;
}

bool roleteamswitch(const Bot& b, const Player& me) {
    int count[2];
    teamcounts(b, count);
    int t = me.team == 1 ? 1 : 0;
    if (count[t] - count[1 - t] < 2 || me.has_intel) return false;
    for (int q = b.self + 1; q < MAXPLAYERS; q++)
        if (b.players[q].ingame && b.players[q].team == t) return false;
    return true;
}
