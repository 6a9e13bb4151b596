// Roles, goals and team balance of the play behaviour (see roles.h).
#include "tools/bot/roles.h"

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

// The bot's place among its team's players by slot (0 for the lowest slot).
int teamrank(const Bot& b, const Player& me) {
    int rank = 0;
    for (int q = 0; q < b.self; q++) rank += b.players[q].ingame && b.players[q].team == me.team;
    return rank;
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
    static const char* const NAMES[BOT_ROLES] = {"attack", "defend", "carry", "hunt", "retreat"};
    return r >= 0 && r < BOT_ROLES ? NAMES[r] : "?";
}

BotRole rolechoose(const Bot& b, const Player& me, int goal[3]) {
    const int t = me.team == 1 ? 1 : 0, e = 1 - t;
    const ObjectTable& o = b.objects;
    if (o.intel_carrier[t] == b.self || me.has_intel) {
        objectgoal(b, t + 2, goal);
        return ROLE_CARRY;
    }
    const Weapon& w = weaponfor(me.weapon);
    const BotSkill& k = botskill(b.skill);
    bool low = me.health < k.retreathealth || me.clip + me.reserve < w.clipsize / 2;
    if (low) {
        objectgoal(b, t + 2, goal);
        return ROLE_RETREAT;
    }
    int carrier = o.intel_carrier[e];
    bool defender = teamrank(b, me) % 4 == 3;
    if (carrier >= 0 && carrier < MAXPLAYERS && b.players[carrier].alive && (defender || teamrank(b, me) % 2 == 1)) {
        playergoal(b, carrier, goal);
        return ROLE_HUNT;
    }
    if (defender) {
        objectgoal(b, t, goal);
        goal[0] += (b.self % 3) - 1;
        goal[1] += (b.self / 3 % 3) - 1;
        goal[2] = -1;
        return ROLE_DEFEND;
    }
    if (o.intel_carrier[t] >= 0) {
        // A team mate carries the Intel: meet him at the own base.
        objectgoal(b, t + 2, goal);
        goal[2] = -1;
        return ROLE_DEFEND;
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
