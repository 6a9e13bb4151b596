// Fighting by skill: sight, target choice, aim, shots, reloads and grenades (see combat.h).
#include "tools/bot/combat.h"

#include <cmath>

#include "common/protocol/weapons.h"
#include "common/world/query.h"
#include "common/world/raycast.h"

namespace {

constexpr BotSkill SKILLS[4] = {
    // reaction aimerror turnrate lead burst rest recoilfix notice retreat grenades
    {0.9f, 0.070f, 2.5f, 0.0f, 12, 0.60f, 0.2f, 0.9f, 0, false},
    {0.7f, 0.050f, 3.5f, 0.3f, 8, 0.45f, 0.5f, 1.1f, 30, true},
    {0.35f, 0.020f, 7.0f, 0.7f, 5, 0.30f, 0.8f, 1.3f, 40, true},
    {0.2f, 0.009f, 12.0f, 1.0f, 4, 0.20f, 1.0f, 1.5f, 45, true},
};

constexpr float SHOT_LATENCY = 0.1f;        // seconds the aim leads a moving target by
constexpr float MEMORY = 3.0f;              // seconds an enemy out of sight is remembered
constexpr float GRENADE_RANGE_MIN = 8.0f;   // never closer: the blast reaches 16 units
constexpr float GRENADE_RANGE_MAX = 36.0f;
constexpr float GRENADE_EVERY = 6.0f;
constexpr float ERRAND_RANGE = 64.0f;       // an attacker on its way fights only this near
constexpr float HURT_MEMORY = 3.0f;         // ... or for this long after a hit
constexpr float PI = 3.14159265f;

float uniform(GameRand& r) { return gamerand(r) / 16383.5f - 1.0f; }

float wrapangle(float a) {
    while (a > PI) a -= 2 * PI;
    while (a < -PI) a += 2 * PI;
    return a;
}

void anglesto(const float from[3], const float to[3], float& yaw, float& pitch) {
    float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
    yaw = std::atan2(dy, dx);
    pitch = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
}

float distance(const float a[3], const float b[3]) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Entry distance of the ray (origin o, direction d) into the box lo..hi, or -1.
float raybox(const float o[3], const float d[3], const float lo[3], const float hi[3]) {
    float t0 = 0.0f, t1 = 1e9f;
    for (int i = 0; i < 3; i++) {
        if (std::fabs(d[i]) < 1e-9f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return -1.0f;
            continue;
        }
        float a = (lo[i] - o[i]) / d[i], c = (hi[i] - o[i]) / d[i];
        if (a > c) std::swap(a, c);
        t0 = std::max(t0, a);
        t1 = std::min(t1, c);
        if (t0 > t1) return -1.0f;
    }
    return t0;
}

// Lands a grenade thrown from `from` with velocity `start` by its flight under gravity: the
// landing point and the seconds it takes; false when it does not land within 3 s.
bool grenadeflight(const VoxelMap& m, const float from[3], const float start[3], float land[3], float& seconds) {
    float pos[3] = {from[0], from[1], from[2]};
    float vel[3] = {start[0], start[1], start[2]};
    const float dt = 1.0f / 60.0f;
    for (int i = 1; i <= 180; i++) {
        vel[2] += dt;
        for (int k = 0; k < 3; k++) pos[k] += vel[k] * dt * 32.0f;
        int x = static_cast<int>(std::floor(pos[0])), y = static_cast<int>(std::floor(pos[1]));
        int z = static_cast<int>(std::floor(pos[2]));
        if (x < 0 || y < 0 || x >= MAP_SIZE || y >= MAP_SIZE) return false;
        if (z >= 0 && voxsolid(m, x, y, z)) {
            for (int k = 0; k < 3; k++) land[k] = pos[k];
            seconds = i * dt;
            return true;
        }
    }
    return false;
}

// Prepares a throw at the point: the view and the fuse. False when no throw lands near it.
bool planthrow(const VoxelMap& m, BotPlay& s, const Player& me, const float at[3]) {
    float yaw = std::atan2(at[1] - me.eye[1], at[0] - me.eye[0]);
    float best = 4.0f;
    bool found = false;
    for (int i = 0; i <= 24; i++) {
        float pitch = -0.9f + i * 0.05f;
        float land[3], seconds;
        float vel[3] = {me.vel[0] + std::cos(pitch) * std::cos(yaw), me.vel[1] + std::cos(pitch) * std::sin(yaw),
                        me.vel[2] + std::sin(pitch)};
        if (!grenadeflight(m, me.eye, vel, land, seconds)) continue;
        float d = distance(land, at);
        if (d < best) {
            best = d, found = true;
            s.grenade_yaw = yaw, s.grenade_pitch = pitch;
            s.grenade_fuse = std::min(seconds + 0.2f, 2.9f);
        }
    }
    return found;
}

// Enemies of `me` within 5 units of the point, seen just now.
int groupsize(const Bot& b, const BotPlay& s, const Player& me, const float at[3], float now) {
    int n = 0;
    for (int q = 0; q < MAXPLAYERS; q++) {
        const Player& o = b.players[q];
        if (q == b.self || !o.ingame || !o.alive || o.team == me.team || s.seen_time[q] < now - 0.05f) continue;
        n += distance(o.eye, at) < 5.0f;
    }
    return n;
}

void throwgrenade(Bot& b, BotPlay& s, Player& me, float now) {
    playface(s, me, s.grenade_yaw, s.grenade_pitch);
    playsendfacing(b, s, me, now);
    botsend(b, MsgGrenadeClient{s.grenade_fuse});
    me.grenades -= 1;
    s.grenades += 1;
    s.grenade_ready = false;
    s.next_grenade = now + GRENADE_EVERY;
    playsettool(b, s, me, TOOL_WEAPON, now);
}

// Starts a throw at a point when the bot may; true when the grenade is being readied.
bool trygrenade(Bot& b, BotPlay& s, Player& me, const float at[3], float now) {
    if (!botskill(b.skill).grenades || me.grenades <= 0 || now < s.next_grenade) return false;
    float d = distance(me.eye, at);
    if (d < GRENADE_RANGE_MIN || d > GRENADE_RANGE_MAX) return false;
    if (!planthrow(b.world->map, s, me, at)) {
        s.next_grenade = now + 1.0f;
        return false;
    }
    s.grenade_ready = true;
    playsettool(b, s, me, TOOL_GRENADE, now);
    return true;
}

}  // namespace

void combatlook(Bot& b, BotPlay& s, Player& me, float now) {
    const BotSkill& k = botskill(b.skill);
    bool hurt = me.health < s.last_health;
    if (hurt) s.hurt_at = now;
    s.last_health = me.health;
    for (int q = 0; q < MAXPLAYERS; q++) {
        const Player& o = b.players[q];
        if (q == b.self || !o.ingame || !o.alive || o.team == me.team) continue;
        float yaw, pitch;
        anglesto(me.eye, o.eye, yaw, pitch);
        bool inview = std::fabs(wrapangle(yaw - s.yaw)) < k.notice || hurt || q == s.target ||
                      s.seen_time[q] > now - MEMORY;
        if (!inview || !combatsees(b.world->map, me, o)) continue;
        s.seen_time[q] = now;
        for (int i = 0; i < 3; i++) s.seen_pos[q][i] = o.eye[i];
    }
}

namespace {

int picktarget(const Bot& b, const BotPlay& s, const Player& me, float now) {
    // An attacker on its way keeps to its errand: it leaves far enemies alone unless they
    // carry the Intel or it was hit a moment ago, so the attackers reach the enemy Intel
    // together instead of trading shots across the middle of the map.
    const bool errand = (s.role == ROLE_ATTACK || s.role == ROLE_GATHER) && now - s.hurt_at > HURT_MEMORY;
    int best = -1;
    float bestscore = 1e9f;
    for (int q = 0; q < MAXPLAYERS; q++) {
        const Player& o = b.players[q];
        if (q == b.self || !o.ingame || !o.alive || o.team == me.team || s.seen_time[q] < now - 0.01f) continue;
        float d = distance(me.eye, o.eye);
        if (errand && !o.has_intel && d > ERRAND_RANGE) continue;
        float score = d - (o.has_intel ? 40.0f : 0.0f) - (q == s.target ? 8.0f : 0.0f);
        if (score < bestscore) bestscore = score, best = q;
    }
    return best;
}

void shoot(Bot& b, BotPlay& s, Player& me, int q, float now) {
    const Weapon& w = weaponfor(me.weapon);
    const BotSkill& k = botskill(b.skill);
    playsendfacing(b, s, me, now);  // the server checks the hit against this view
    float aim[3];
    for (int i = 0; i < 3; i++) aim[i] = me.forward[i] + uniform(b.rand) * w.spread * 4.0f;
    int part = combatshotpart(b.world->map, me.eye, aim, b.players[q]);
    if (part) {
        botsend(b, MsgHitClient{part, q});
        s.hits += 1;
    }
    s.shots += 1;
    me.clip -= 1;
    s.next_shot = now + w.shotdelay;
    // The kick, of which the skill pulls part back at once; tracking recovers the rest.
    float kick = -w.recoil * (me.key_forward || me.key_back || me.key_left || me.key_right ? 2.0f : 1.0f);
    s.recoil += kick * (1.0f - k.recoilfix);
    playface(s, me, s.yaw, s.pitch - kick * (1.0f - k.recoilfix));
    if (++s.burst >= (me.weapon == 1 ? k.burst : 3)) {
        s.burst = 0;
        s.burst_rest = now + (me.weapon == 1 ? k.burstrest : k.burstrest * 0.5f);
    }
    if (me.clip <= 0 && me.reserve > 0) s.reload_end = now + w.reloadtime;
}

}  // namespace

bool combatgrenadelanding(const VoxelMap& m, const Player& thrower, float land[3]) {
    float vel[3];
    for (int i = 0; i < 3; i++) vel[i] = thrower.vel[i] + thrower.forward[i];
    float seconds;
    return grenadeflight(m, thrower.eye, vel, land, seconds);
}

const BotSkill& botskill(int skill) { return SKILLS[skill < 0 ? 0 : skill > 3 ? 3 : skill]; }

bool combatclear(const VoxelMap& m, const float a[3], const float b[3]) {
    float d = distance(a, b);
    int n = static_cast<int>(d / 0.25f);
    for (int i = 1; i < n; i++) {
        float t = i / static_cast<float>(n);
        float p[3] = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
        int x = static_cast<int>(std::floor(p[0])), y = static_cast<int>(std::floor(p[1]));
        int z = static_cast<int>(std::floor(p[2]));
        if (x < 0 || y < 0 || x >= MAP_SIZE || y >= MAP_SIZE) return false;
        if (z >= 0 && voxsolidraw(m, x, y, z)) return false;
    }
    return true;
}

bool combatsees(const VoxelMap& m, const Player& me, const Player& o) {
    float dx = o.eye[0] - me.eye[0], dy = o.eye[1] - me.eye[1];
    if (dx * dx + dy * dy > SIGHT_DISTANCE * SIGHT_DISTANCE) return false;
    float body[3] = {o.eye[0], o.eye[1], o.eye[2] + 1.0f};
    return combatclear(m, me.eye, o.eye) || combatclear(m, me.eye, body);
}

int combatshotpart(VoxelMap& m, const float eye[3], const float aim[3], const Player& t) {
    float len = std::sqrt(aim[0] * aim[0] + aim[1] * aim[1] + aim[2] * aim[2]);
    if (len == 0.0f) return 0;
    float d[3] = {aim[0] / len, aim[1] / len, aim[2] / len};
    // The body parts as boxes about the eye (z down): torso, head, then arms and legs.
    struct Part {
        int code;
        float half, top, bottom;
    };
    static const Part PARTS[] = {{1, 0.45f, 0.35f, 1.35f}, {2, 0.35f, -0.45f, 0.35f}, {3, 0.40f, 1.35f, 2.25f}};
    float nearest = -1.0f;
    int code = 0;
    for (const Part& p : PARTS) {
        float lo[3] = {t.eye[0] - p.half, t.eye[1] - p.half, t.eye[2] + p.top};
        float hi[3] = {t.eye[0] + p.half, t.eye[1] + p.half, t.eye[2] + p.bottom};
        float e = raybox(eye, d, lo, hi);
        if (e >= 0.0f && (code == 0 || e < nearest)) nearest = e, code = p.code;
    }
    if (!code) return 0;
    int cell[3], face;
    uint32_t* slot;
    if (voxraycast(m, d, eye, cell, &slot, &face)) {
        float hit[3] = {cell[0] + 0.5f, cell[1] + 0.5f, cell[2] + 0.5f};
        float blocks = std::fabs(hit[0] - eye[0]) + std::fabs(hit[1] - eye[1]) + std::fabs(hit[2] - eye[2]);
        float player = (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2])) * nearest;
        if (player > blocks) return 0;
    }
    return code;
}

bool combatstep(Bot& b, BotPlay& s, Player& me, float dt, float now) {
    combatlook(b, s, me, now);
    // The carrier runs: a grenade would cost it a second of tool changes on the way home.
    const bool carrying = s.role == ROLE_CARRY;
    if (s.grenade_ready) {
        if (me.tool == TOOL_GRENADE && now >= s.tool_ready) throwgrenade(b, s, me, now);
        return true;
    }
    int q = picktarget(b, s, me, now);
    if (q != s.target) s.target_since = now, s.target = q;
    if (q < 0) {
        // A grenade behind the cover an enemy just went behind.
        for (int r = 0; r < MAXPLAYERS; r++) {
            float age = now - s.seen_time[r];
            if (carrying || r == b.self || s.seen_time[r] == 0.0f || age < 0.4f || age > MEMORY || !b.players[r].alive)
                continue;
            if (trygrenade(b, s, me, s.seen_pos[r], now)) return true;
        }
        return false;
    }
    const Player& o = b.players[q];
    const BotSkill& k = botskill(b.skill);
    if (!carrying && groupsize(b, s, me, o.eye, now) >= 2 && trygrenade(b, s, me, o.eye, now)) return true;
    if (me.tool != TOOL_WEAPON) playsettool(b, s, me, TOOL_WEAPON, now);

    float point[3] = {o.eye[0], o.eye[1], o.eye[2] + (b.skill >= 3 ? 0.6f : 1.0f)};
    for (int i = 0; i < 2; i++) point[i] += o.vel[i] * 32.0f * SHOT_LATENCY * k.lead;
    float dist = distance(me.eye, point);
    if (now >= s.aim_error_at) {
        s.aim_error_at = now + 0.4f;
        float settle = std::max(0.3f, 1.0f - (now - s.target_since) * 0.5f);
        s.aim_error[0] = (uniform(b.rand) + uniform(b.rand)) * 0.5f * k.aimerror * settle;
        s.aim_error[1] = (uniform(b.rand) + uniform(b.rand)) * 0.5f * k.aimerror * settle;
    }
    float yaw, pitch;
    anglesto(me.eye, point, yaw, pitch);
    float wantyaw = yaw + s.aim_error[0], wantpitch = pitch + s.aim_error[1];
    float turn = k.turnrate * dt;
    float dy = wrapangle(wantyaw - s.yaw), dp = wantpitch - s.pitch;
    playface(s, me, s.yaw + std::max(-turn, std::min(turn, dy)), s.pitch + std::max(-turn, std::min(turn, dp)));

    bool ready = now >= s.target_since + k.reaction && me.tool == TOOL_WEAPON && now >= s.tool_ready &&
                 s.reload_end == 0.0f && me.clip > 0 && now >= s.next_shot && now >= s.burst_rest;
    float tolerance = std::atan2(0.5f, std::max(dist, 1.0f)) + 0.01f;
    bool ontarget = std::fabs(wrapangle(yaw - s.yaw)) < tolerance + k.aimerror &&
                    std::fabs(pitch - s.pitch) < tolerance + k.aimerror;
    if (ready && ontarget) shoot(b, s, me, q, now);
    me.key_fire = now < s.next_shot + 0.05f && s.reload_end == 0.0f;
    return true;
}

void combatreload(BotPlay& s, Player& me, float now) {
    const Weapon& w = weaponfor(me.weapon);
    if (s.reload_end > 0.0f) {
        if (now < s.reload_end) return;
        s.reload_end = 0.0f;
        int total = me.clip + me.reserve;
        me.clip = std::min(total, w.clipsize);
        me.reserve = total - me.clip;
        return;
    }
    bool quiet = true;
    for (int q = 0; q < MAXPLAYERS; q++) quiet = quiet && s.seen_time[q] < now - 1.5f;
    if (quiet && me.clip < w.clipsize && me.reserve > 0 && me.tool == TOOL_WEAPON && now >= s.tool_ready)
        s.reload_end = now + w.reloadtime;
}
