// The play behaviour's frame: senses, role, path, walking, digging and building on the way,
// the fight, and the client's sends (keys on change, view ten times a second, position once a
// second). See play.h.
#include "tools/bot/play.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/protocol/weapons.h"
#include "common/world/physics.h"
#include "common/world/query.h"
#include "common/world/raycast.h"
#include "tools/bot/combat.h"
#include "tools/bot/roles.h"

namespace {

constexpr float FACING_EVERY = 0.1f;      // seconds between view reports, as a client
constexpr float POSITION_EVERY = 1.0f;    // seconds between position reports
constexpr float TOOL_DELAY = 0.5f;        // a new tool acts after this, as on a client
constexpr float SPADE_HOLD = 1.0f;        // the spade digs after fire is held this long
constexpr float PICKAXE_HITS = 0.45f;     // the pickaxe's third hit, 0.2 s after the second
constexpr float BUILD_EVERY = 0.5f;       // the block tool's rate
constexpr float REPLAN_EVERY = 3.0f;      // goals move: plans are renewed this often
constexpr float STUCK_AFTER = 3.5f;       // seconds without reaching a step
constexpr float WORK_ANSWER = 1.5f;       // seconds to wait for the server's edit
constexpr float WALK_TURN = 5.0f;         // radians a second the view turns while walking
constexpr int BLOCK_ACTION_LIMIT = 7;     // the server kicks past 10 within its decay of 3/s
constexpr float SIMULATE_DISTANCE = 160.0f;
constexpr size_t LOOKAHEAD = 4;           // steps ahead the walk heads for and may skip to
constexpr float DODGE_DISTANCE = 13.0f;   // an enemy grenade landing this near is run from (a
                                          // blast does 4096 / distance squared: 24 here)
constexpr float NO_WORK_SECONDS = 10.0f;  // plans leave out a kind of work that failed for this long
constexpr float CARRIER_DANGER_RADIUS = 24.0f;  // the carrier's way home keeps this far off enemies
constexpr float FEET_BELOW = 2.25f;       // a standing player's feet below its pos
constexpr float PI = 3.14159265f;

// With BOT_TRACE set, each bot writes what it does in the match to stderr, with its place:
// role changes, pick-ups, drops, captures, deaths, hits taken as the carrier, steps it got
// stuck on and its first long time without progress.
bool tracing() {
    static const bool on = getenv("BOT_TRACE") != nullptr;
    return on;
}

void trace(Bot& b, const char* format, ...) {
    if (!tracing()) return;
    const Player& me = b.players[b.self & 31];
    char text[200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "trace %7.1f %-6s t%d at %3.0f %3.0f %2.0f: %s\n", gameclockread(b.clock), b.name, me.team, me.pos[0],
            me.pos[1], me.pos[2], text);
}

float wrapangle(float a) {
    while (a > PI) a -= 2 * PI;
    while (a < -PI) a += 2 * PI;
    return a;
}

float horizontal(const float a[3], float x, float y) {
    float dx = x - a[0], dy = y - a[1];
    return std::sqrt(dx * dx + dy * dy);
}

// The others move between their reports by their relayed keys and view, as on a client.
void simulateothers(Bot& b, float dt, float now) {
    const Player& me = b.players[b.self];
    for (int q = 0; q < MAXPLAYERS; q++) {
        Player& p = b.players[q];
        if (q == b.self || !p.ingame || !p.alive) continue;
        if (horizontal(me.pos, p.pos[0], p.pos[1]) > SIMULATE_DISTANCE) continue;
        playermove(b.world->map, p, dt, now);
    }
}

void sendkeys(Bot& b, BotPlay& s, Player& me) {
    int keys[4] = {me.key_forward, me.key_back, me.key_left, me.key_right};
    bool changed = false;
    for (int i = 0; i < 4; i++) changed = changed || keys[i] != s.walk_sent[i];
    if (changed) {
        botsend(b, MsgWalkKeysClient{keys[0], keys[1], keys[2], keys[3]});
        for (int i = 0; i < 4; i++) s.walk_sent[i] = keys[i];
    }
}

void sendactions(Bot& b, BotPlay& s, Player& me, bool jump) {
    if (jump || me.key_fire != s.fire_sent || me.key_crouch != s.crouch_sent) {
        botsend(b, MsgActionKeysClient{me.key_fire, jump ? 1 : 0, me.key_crouch, 0});
        s.fire_sent = me.key_fire;
        s.crouch_sent = me.key_crouch;
    }
}

// Walk keys for a wanted direction of motion (dx, dy) in the frame of the view.
void walktowards(Player& me, float dx, float dy) {
    float l = std::sqrt(dx * dx + dy * dy);
    me.key_forward = me.key_back = me.key_left = me.key_right = 0;
    if (l < 1e-4f) return;
    dx /= l, dy /= l;
    float h = std::sqrt(me.forward[0] * me.forward[0] + me.forward[1] * me.forward[1]);
    if (h < 1e-4f) return;
    float fx = me.forward[0] / h, fy = me.forward[1] / h;
    float ahead = dx * fx + dy * fy, right = dx * me.strafe[0] + dy * me.strafe[1];
    me.key_forward = ahead > 0.38f;
    me.key_back = ahead < -0.38f;
    me.key_right = right > 0.38f;
    me.key_left = right < -0.38f;
}

void turntowards(BotPlay& s, Player& me, float yaw, float pitch, float dt) {
    float turn = WALK_TURN * dt;
    float dy = wrapangle(yaw - s.yaw), dp = pitch - s.pitch;
    playface(s, me, s.yaw + std::max(-turn, std::min(turn, dy)), s.pitch + std::max(-turn, std::min(turn, dp)));
}

void progress(BotPlay& s, float now) {
    s.progress_at = now;
    s.stall_since = now;
}

// The place the player stands on: under the centre of its feet, or, for a player standing on
// an edge with its centre over a hole, under a corner of its box. False when there is none.
bool standing(const VoxelMap& m, const Player& me, int& x, int& y, int& floor) {
    static const float CORNERS[5][2] = {{0, 0}, {-0.4f, -0.4f}, {0.4f, -0.4f}, {-0.4f, 0.4f}, {0.4f, 0.4f}};
    for (const auto& c : CORNERS) {
        float at[3] = {me.pos[0] + c[0], me.pos[1] + c[1], me.pos[2]};
        floor = navfloor(m, at);
        if (floor < 0) continue;
        x = static_cast<int>(at[0]), y = static_cast<int>(at[1]);
        return true;
    }
    return false;
}

void plan(Bot& b, BotPlay& s, Player& me, float now) {
    const VoxelMap& m = b.world->map;
    s.replan_at = now + REPLAN_EVERY;
    int x, y, floor;
    if (!standing(m, me, x, y, floor)) {
        s.replan_at = now + 0.2f;  // in the air: plan once it lands
        return;
    }
    NavRules rules;
    rules.health = me.health;
    // The Intel and the bases are touched only from their own column; others are met near by.
    rules.range = s.role == ROLE_ATTACK || s.role == ROLE_CARRY || s.role == ROLE_RETREAT ? 0 : 1;
    rules.build = !s.nobuild && me.blocks > 0 && now >= s.nobuild_until;
    rules.dig = now >= s.nodig_until;
    rules.blocks = me.blocks;
    if (s.role == ROLE_CARRY) {
        // The carrier's way home keeps off the enemies it saw lately.
        for (int q = 0; q < MAXPLAYERS && rules.dangers < 32; q++) {
            if (s.seen_time[q] == 0.0f || now - s.seen_time[q] > 8.0f) continue;
            for (int i = 0; i < 3; i++) rules.danger[rules.dangers][i] = s.seen_pos[q][i];
            rules.dangers++;
        }
        rules.dangercost = 0.15f;
        rules.dangerradius = CARRIER_DANGER_RADIUS;
    }
    const int* goal = now < s.detour_until ? s.detour : s.goal;
    NavPath path;
    bool found = navplan(m, x, y, floor, goal[0], goal[1], goal[2], rules, path, s.scratch);
    if ((!found || path.partial) && rules.dangers) {
        // Keeping off the enemies can make the search too wide (no way, or only a part of it
        // within the planner's bound): then the plain way home.
        rules.dangers = 0;
        NavPath plain;
        if (navplan(m, x, y, floor, goal[0], goal[1], goal[2], rules, plain, s.scratch)) found = true, path = std::move(plain);
    }
    if (found) {
        s.path = std::move(path);
        s.next = s.path.steps.size() > 1 ? 1 : 0;
        s.work_tries = 0;
        s.work_sent = false;
        s.work_at = 0.0f;
        return;
    }
    // No way at all: wander to a random place near by for a while, then try again.
    s.path.steps.clear();
    s.failures++;
    s.detour_until = now + 3.0f;
    s.detour[0] = std::max(1, std::min(MAP_SIZE - 2, x + gamerand(b.rand) % 17 - 8));
    s.detour[1] = std::max(1, std::min(MAP_SIZE - 2, y + gamerand(b.rand) % 17 - 8));
    s.detour[2] = -1;
    s.replan_at = now + 0.5f;
}

// Drives to a point without sliding past it: the player glides about a quarter of its speed
// in units a second after the keys let go, so the bot steers where it would come to rest.
// False once it rests there.
bool arrive(const Player& me, float x, float y, float& dx, float& dy) {
    float rest[2] = {me.pos[0] + me.vel[0] * 32.0f / 4.0f, me.pos[1] + me.vel[1] * 32.0f / 4.0f};
    dx = x - rest[0], dy = y - rest[1];
    if (dx * dx + dy * dy > 0.12f * 0.12f) return true;
    dx = dy = 0.0f;
    return horizontal(me.pos, x, y) > 0.25f;
}

bool reached(const VoxelMap& m, const Player& me, const NavStep& step, float radius) {
    if (horizontal(me.pos, step.x + 0.5f, step.y + 0.5f) > radius) return false;
    if (me.airborne) {
        // Over a plain step the bot may still be in the air (the end of a drop, a step-up): it
        // is passed there, or the bot would turn back to it after landing beyond, but only
        // with its feet at most a level above the step's floor, so a fall to another level
        // passes nothing. A jump's landing and work count only on the ground.
        if (step.move != NAV_WALK && step.move != NAV_STEP && step.move != NAV_DROP) return false;
        float above = step.z - (me.pos[2] + FEET_BELOW);
        return above > -0.5f && above < 1.2f;
    }
    int floor = navfloor(m, me.pos);
    return floor < 0 || std::abs(floor - step.z) <= 1;
}

// True when the work of a step is already done in the map (by this bot or anybody).
bool workdone(const VoxelMap& m, const NavStep& step) {
    if (step.move == NAV_DIG) return navdigdone(m, step);
    if (step.move == NAV_BUILD) return voxsolidraw(m, step.work[0], step.work[1], step.work[2]) != 0;
    return true;
}

// Looks at the voxel and reports what a client's ray from the eye along the view meets.
bool aimat(BotPlay& s, Player& me, const float point[3], VoxelMap& m, int cell[3], int& face) {
    float dx = point[0] - me.eye[0], dy = point[1] - me.eye[1], dz = point[2] - me.eye[2];
    float yaw = std::atan2(dy, dx), pitch = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
    playface(s, me, yaw, pitch);
    uint32_t* slot;
    return voxraycast(m, me.forward, me.eye, cell, &slot, &face) != 0;
}

bool withinreach(const Player& me, const int c[3]) {
    for (int i = 0; i < 3; i++)
        if (std::fabs(c[i] + 0.5f - me.eye[i]) >= 3.0f) return false;
    return true;
}

// The cell in front of a voxel's face, where a block built on that face goes.
void infront(const int cell[3], int face, int out[3]) {
    static const int OFFSET[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int i = 0; i < 3; i++) out[i] = cell[i] + (face >= 0 && face < 6 ? OFFSET[face][i] : 0);
}

// The solid voxels of a dig step's passage (the three levels the spade clears), top first.
int passagesolids(const VoxelMap& m, const NavStep& step, int solids[3][3]) {
    int n = 0;
    for (int dz = -1; dz <= 1; dz++) {
        int z = step.work[2] + dz;
        if (z < 0 || !voxsolidraw(m, step.work[0], step.work[1], z)) continue;
        solids[n][0] = step.work[0], solids[n][1] = step.work[1], solids[n][2] = z;
        n++;
    }
    return n;
}

// Digs the step's passage. Three solid levels take the spade: hold fire for a second, then
// the dig of the three voxels about the one the view meets. One or two take the pickaxe, which
// is quicker for them (three hits 0.2 s apart remove a voxel) and gives a block for each.
// Returns false when the step should be given up.
bool dig(Bot& b, BotPlay& s, Player& me, const NavStep& step, float now) {
    VoxelMap& m = b.world->map;
    int solids[3][3];
    int n = passagesolids(m, step, solids);
    const bool pick = n > 0 && n < 3;
    playsettool(b, s, me, pick ? TOOL_PICKAXE : TOOL_SPADE, now);
    float point[3] = {step.work[0] + 0.5f, step.work[1] + 0.5f, step.work[2] + 0.5f};
    if (pick)
        for (int i = 0; i < 3; i++) point[i] = solids[0][i] + 0.5f;
    // A voxel of another column is aimed at on its face towards the eye: from an eye well
    // below or above its level (as in water), a ray to its centre meets the voxel over or
    // under it first.
    for (int i = 0; i < 2; i++)
        if (static_cast<int>(std::floor(me.eye[i])) != static_cast<int>(point[i])) point[i] += me.eye[i] < point[i] ? -0.45f : 0.45f;
    int cell[3], face;
    bool hit = aimat(s, me, point, m, cell, face);
    if (now < s.tool_ready) return true;
    if (s.work_sent) {
        // A voxel the pickaxe took is gone as soon as the server's answer is in: on to the next.
        bool gone = pick && !voxsolidraw(m, s.work_cell[0], s.work_cell[1], s.work_cell[2]);
        if (!gone && now - s.work_at < WORK_ANSWER) return true;
        s.work_sent = false;
        s.work_at = 0.0f;
        if (gone) return true;
        return ++s.work_tries < 4;
    }
    me.key_fire = 1;
    if (s.work_at == 0.0f) s.work_at = now;
    if (now - s.work_at < (pick ? PICKAXE_HITS : SPADE_HOLD) || !playblockroom(s)) return true;
    if (hit && withinreach(me, cell) && cell[2] <= 61) {
        playblockaction(b, s, pick ? BLOCK_DIG : BLOCK_DIG3, cell[0], cell[1], cell[2]);
        if (pick && me.blocks < 50) me.blocks += 1;
        for (int i = 0; i < 3; i++) s.work_cell[i] = cell[i];
        s.digs++;
        s.picks += pick;
    }
    me.key_fire = 0;
    s.work_sent = true;
    s.work_at = now;
    return true;
}

// Builds the step's block from a face the view meets, as the client's block tool does.
bool build(Bot& b, BotPlay& s, Player& me, const NavStep& step, float now) {
    if (me.blocks <= 0) {
        s.nobuild = true;
        return false;
    }
    playsettool(b, s, me, TOOL_BLOCK, now);
    const int* t = step.work;
    static const int SIDES[6][3] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}};
    int cell[3], face, front[3];
    bool aimed = false;
    // Each face the block can lean on is tried at its centre and then nearer its edges: from
    // the brink of a gap the view falls steeply, and only the face's far part shows past the
    // top of the block the bot stands on.
    static const float SPOTS[9][2] = {{0, 0}, {0, 0.35f}, {0, -0.35f}, {0.35f, 0}, {-0.35f, 0},
                                      {0.35f, 0.35f}, {-0.35f, 0.35f}, {0.35f, -0.35f}, {-0.35f, -0.35f}};
    for (const auto& d : SIDES) {
        int sx = t[0] + d[0], sy = t[1] + d[1], sz = t[2] + d[2];
        if (sx < 0 || sy < 0 || sx >= MAP_SIZE || sy >= MAP_SIZE || !voxsolidraw(b.world->map, sx, sy, sz)) continue;
        int u = d[0] ? 1 : 0, v = d[2] ? 1 : 2;  // the two axes along the face
        for (const auto& spot : SPOTS) {
            float point[3] = {t[0] + 0.5f + d[0] * 0.55f, t[1] + 0.5f + d[1] * 0.55f, t[2] + 0.5f + d[2] * 0.55f};
            point[u] += spot[0];
            point[v] += spot[1];
            if (!aimat(s, me, point, b.world->map, cell, face)) continue;
            infront(cell, face, front);
            if (front[0] == t[0] && front[1] == t[1] && front[2] == t[2]) {
                aimed = true;
                break;
            }
        }
        if (aimed) break;
    }
    if (now < s.tool_ready) return true;
    if (s.work_sent) {
        if (now - s.work_at < WORK_ANSWER) return true;
        s.work_sent = false;
        return ++s.work_tries < 4;
    }
    if (!playblockroom(s)) return true;
    if (!aimed || !withinreach(me, t)) return ++s.work_tries < 40;  // keep lining up a while
    playblockaction(b, s, BLOCK_BUILD, t[0], t[1], t[2]);
    me.blocks -= 1;
    s.builds++;
    s.work_sent = true;
    s.work_at = now;
    s.tool_ready = now + BUILD_EVERY;
    return true;
}

// Work that does not get done (the server refused it, or the bot cannot line up for it) is
// left out of the plans for a while, so the way round is taken instead.
void leaveout(BotPlay& s, const NavStep& step, float now) {
    if (step.move == NAV_BUILD) s.nobuild_until = now + NO_WORK_SECONDS;
    if (step.move == NAV_DIG) s.nodig_until = now + NO_WORK_SECONDS;
}

// True when a body walking straight from pos to the centre of the place `to` finds, under each
// of its corners all the way, a standing place within the levels [top, bottom] (z grows
// down), and the floor it stands on (the highest under its corners) never rises by more than
// the one level a step-up climbs nor falls by more than `drop` levels at once (the path's own
// deepest drop). So the shortcut never cuts the corner of a pillar or a hole, never meets a
// wall it would have to jump, and never falls harder than the path does.
bool smoothway(const VoxelMap& m, const float pos[3], const NavStep& to, int top, int bottom, int from, int drop) {
    const float HALF = 0.4f;
    float tx = to.x + 0.5f, ty = to.y + 0.5f;
    float length = horizontal(pos, tx, ty);
    int samples = static_cast<int>(length / 0.3f) + 1;
    int level = from;
    for (int i = 1; i <= samples; i++) {
        float t = i / static_cast<float>(samples);
        float x = pos[0] + (tx - pos[0]) * t, y = pos[1] + (ty - pos[1]) * t;
        int standing = bottom + 1;
        for (float ox : {-HALF, HALF})
            for (float oy : {-HALF, HALF}) {
                // The corner's standing place nearest the level stood on so far.
                int cx = static_cast<int>(x + ox), cy = static_cast<int>(y + oy), found = -1;
                for (int d = 0; found < 0 && d <= bottom - top; d++) {
                    if (level - d >= top && navplace(m, cx, cy, level - d) == 1) found = level - d;
                    else if (level + d <= bottom && navplace(m, cx, cy, level + d) == 1) found = level + d;
                }
                if (found < 0) return false;
                standing = std::min(standing, found);
            }
        if (standing < level - 1 || standing > level + drop) return false;
        level = standing;
    }
    return level == to.z;
}

// Follows the path: the motion wanted this frame (dx, dy), a jump, a crouch; the view turns
// along the way unless the bot fights.
void follow(Bot& b, BotPlay& s, Player& me, bool fighting, float now, float dt, float& dx, float& dy, bool& jump) {
    const VoxelMap& m = b.world->map;
    dx = dy = 0.0f;
    if (now >= s.replan_at || s.path.steps.empty()) plan(b, s, me, now);
    if (s.path.steps.empty()) return;
    if (s.next == 0 || s.next >= s.path.steps.size()) {
        progress(s, now);  // at the goal, or at the end of a part of the way: plan on at once
        s.path.steps.clear();
        s.replan_at = std::min(s.replan_at, now + (s.path.partial ? 0.0f : 0.5f));
        return;
    }
    // Steps reached (and work found done) are passed, so the walk goes on in the same frame;
    // a bot that cut a corner may stand on one of the next few steps already.
    for (bool passed = true; passed;) {
        passed = false;
        for (size_t k = s.next; k < s.path.steps.size() && k < s.next + LOOKAHEAD; k++) {
            const NavStep& at = s.path.steps[k];
            if ((at.move == NAV_DIG || at.move == NAV_BUILD) && !workdone(m, at)) break;
            if (!reached(m, me, at, at.move == NAV_BUILD || at.move == NAV_DIG ? 0.45f : 0.55f)) continue;
            s.next = k + 1;
            s.work_tries = 0;
            s.work_sent = false;
            s.work_at = 0.0f;
            progress(s, now);
            passed = true;
            break;
        }
        if (s.next >= s.path.steps.size()) return;
    }
    NavStep& step = s.path.steps[s.next];
    const NavStep& prev = s.path.steps[s.next - 1];
    bool work = (step.move == NAV_DIG || step.move == NAV_BUILD) && !workdone(m, step);
    if (now - s.progress_at > STUCK_AFTER) {
        // No step reached for a while: plan anew; after two such plans, wander a moment.
        s.failures++;
        trace(b, "stuck on a %s step to %d %d %d as %s", step.move == NAV_DIG ? "dig" : step.move == NAV_BUILD ? "build" : "walk",
              step.x, step.y, step.z, rolename(s.role));
        if (work) leaveout(s, step, now);
        progress(s, now);
        s.stall_since = now - STUCK_AFTER;
        if (s.failures >= 2) {
            s.failures = 0;
            s.detour_until = now + 2.5f;
            int x = static_cast<int>(me.pos[0]), y = static_cast<int>(me.pos[1]);
            s.detour[0] = std::max(1, std::min(MAP_SIZE - 2, x + gamerand(b.rand) % 13 - 6));
            s.detour[1] = std::max(1, std::min(MAP_SIZE - 2, y + gamerand(b.rand) % 13 - 6));
            s.detour[2] = -1;
        }
        plan(b, s, me, now);
        return;
    }
    if (work) {
        // Work from the centre of the place before, standing still; a bridge block from the
        // very edge, and so a stair's support, whence the side face it is built on is seen.
        float edge = step.move == NAV_BUILD && step.work[2] == prev.z ? 0.8f : 0.0f;
        float wx = prev.x + 0.5f + (step.work[0] - prev.x) * edge, wy = prev.y + 0.5f + (step.work[1] - prev.y) * edge;
        if (arrive(me, wx, wy, dx, dy)) {
            // still on the way
        } else if (!fighting) {
            bool going = step.move == NAV_DIG ? dig(b, s, me, step, now) : build(b, s, me, step, now);
            if (!going) {
                leaveout(s, step, now);
                plan(b, s, me, now);
            }
            return;
        }
    } else {
        // Along plain walking (steps up and drops included) the bot heads for a step a few
        // ahead, which smooths the zigzag of grid steps, up and down the levels the path
        // itself crosses; jumps and work are met one by one.
        const NavStep* aim = &step;
        int from = navfloor(m, me.pos);
        if (from < 0) from = prev.z;
        int top = std::min({from, prev.z, step.z}), bottom = std::max({from, prev.z, step.z});
        int drop = std::max(1, step.z - prev.z);
        for (size_t k = s.next + 1; k < s.path.steps.size() && k < s.next + LOOKAHEAD; k++) {
            const NavStep& ahead = s.path.steps[k];
            if (step.move == NAV_JUMP || ahead.move == NAV_JUMP || ahead.move == NAV_DIG || ahead.move == NAV_BUILD) break;
            top = std::min(top, ahead.z), bottom = std::max(bottom, ahead.z);
            drop = std::max(drop, ahead.z - s.path.steps[k - 1].z);
            if (!smoothway(m, me.pos, ahead, top, bottom, from, drop)) break;
            aim = &ahead;
        }
        dx = aim->x + 0.5f - me.pos[0], dy = aim->y + 0.5f - me.pos[1];
        // A jump that landed on the edge of the place above (its feet at the place's level)
        // walks on: a second jump there only loses the speed to the air and the landing.
        if (step.move == NAV_JUMP && !me.airborne && std::sqrt(dx * dx + dy * dy) < 1.3f &&
            std::lround(me.pos[2] + FEET_BELOW) != step.z)
            jump = true;
    }
    if (!fighting) {
        if (me.tool != TOOL_WEAPON && !work) playsettool(b, s, me, TOOL_WEAPON, now);
        if (work) {
            // Lining up for work: the view turns towards it, the keys steer to the spot.
            turntowards(s, me, std::atan2(step.work[1] - prev.y + 0.0f, step.work[0] - prev.x + 0.0f), 0.0f, dt);
        } else if (dx * dx + dy * dy > 0.01f) {
            float heading = std::atan2(dy, dx);
            turntowards(s, me, heading, 0.0f, dt);
            // Walk straight ahead once facing the way; the server moves the player by the
            // view it last heard of, so keys across a turning view would drift apart.
            if (std::fabs(wrapangle(heading - s.yaw)) > 1.2f) dx = dy = 0.0f;
            else dx = me.forward[0], dy = me.forward[1];
        }
    }
}

// Crouches where only a crouched player fits, and stands again where there is room.
void crouching(const VoxelMap& m, BotPlay& s, Player& me) {
    bool need = false;
    if (s.next < s.path.steps.size()) need = s.path.steps[s.next].crouch || (s.next > 0 && s.path.steps[s.next - 1].crouch);
    if (need && !s.crouch_sent) {
        playercrouch(me);
    } else if (!need && s.crouch_sent) {
        if (playeruncrouch(m, me)) me.key_crouch = 0;
    } else {
        me.key_crouch = s.crouch_sent;
    }
}

void teamcheck(Bot& b, BotPlay& s, Player& me, float now) {
    if (now < s.next_team_check) return;
    s.next_team_check = now + 12.0f;
    if (!roleteamswitch(b, me)) return;
    botsend(b, MsgTeamChange{0, 1 - me.team});
    s.next_team_check = now + 20.0f;  // the others learn the new team at the respawn
}

}  // namespace

void playface(BotPlay& s, Player& me, float yaw, float pitch) {
    s.yaw = wrapangle(yaw);
    s.pitch = std::max(-1.5f, std::min(1.5f, pitch));  // a client stops just short of straight down
    float c = std::cos(s.pitch);
    const float forward[3] = {c * std::cos(s.yaw), c * std::sin(s.yaw), std::sin(s.pitch)};
    playerview(me, forward);
    s.facing_dirty = true;
}

void playsettool(Bot& b, BotPlay& s, Player& me, int tool, float now) {
    if (me.tool == tool) return;
    me.tool = tool;
    s.tool = tool;
    s.tool_ready = now + TOOL_DELAY;
    s.reload_end = 0.0f;  // a change of tool abandons a reload
    s.work_at = 0.0f;
    botsend(b, MsgToolClient{tool});
}

bool playblockroom(const BotPlay& s) { return s.block_actions < BLOCK_ACTION_LIMIT; }

void playblockaction(Bot& b, BotPlay& s, int action, int x, int y, int z) {
    s.block_actions++;
    botsend(b, MsgBlockClient{action, x, y, z});
}

void playsendfacing(Bot& b, BotPlay& s, Player& me, float now) {
    MsgFacingClient m{};
    for (int i = 0; i < 3; i++) m.forward[i] = me.forward[i];
    botsend(b, m);
    s.facing_dirty = false;
    s.next_facing = now + FACING_EVERY;
}

void botplaynote(Bot& b, const uint8_t* data, size_t len) {
    if (!b.play || !len || b.self < 0) return;
    BotPlay& s = *b.play;
    switch (data[0] & 15) {
    case MSG_POSITION: {
        MsgPositionServer m{};
        if (msgdecode(data, len, m) && m.player == b.self) s.corrections++;
        return;
    }
    case MSG_KILL: {
        MsgKill m{};
        if (!msgdecode(data, len, m)) return;
        if (m.killer == b.self && m.victim != b.self && b.players[m.victim & 31].team != b.players[b.self].team) s.kills++;
        if (m.victim == b.self)
            trace(b, "died as %s%s, killer %d", rolename(s.role), b.players[b.self].has_intel ? " with the Intel" : "", m.killer);
        if (m.victim == s.target) s.target = -1;
        s.seen_time[m.victim & 31] = 0.0f;
        return;
    }
    case MSG_GRENADE: {
        MsgGrenadeServer m{};
        if (!msgdecode(data, len, m)) return;
        const Player& me = b.players[b.self];
        const Player& thrower = b.players[m.player & 31];
        float land[3];
        if ((m.player & 31) == b.self || thrower.team == me.team || !me.alive) return;
        if (!combatgrenadelanding(b.world->map, thrower, land)) return;
        land[2] -= 0.5f;  // the air just over the landing: the blast there reaches the eye it sees
        if (!combatclear(b.world->map, me.eye, land)) return;
        float dx = me.eye[0] - land[0], dy = me.eye[1] - land[1], dz = me.eye[2] - land[2];
        if (dx * dx + dy * dy + dz * dz > DODGE_DISTANCE * DODGE_DISTANCE) return;
        for (int i = 0; i < 3; i++) s.dodge_from[i] = land[i];
        s.dodge_fuse = std::max(0.1f, std::min(3.0f, m.fuse));
        return;
    }
    case MSG_SPAWN: {
        MsgSpawn m{};
        if (!msgdecode(data, len, m) || m.player != b.self) return;
        trace(b, "spawn");
        // The server's spawn clears keys, tool and stock: so does the bot.
        for (int& k : s.walk_sent) k = 0;
        s.fire_sent = s.crouch_sent = 0;
        s.tool = TOOL_WEAPON;
        s.reload_end = 0.0f;
        s.path.steps.clear();
        s.replan_at = 0.0f;
        s.target = -1;
        s.grenade_ready = false;
        s.nobuild = false;
        s.nobuild_until = s.nodig_until = 0.0f;
        s.dodge_fuse = s.dodge_until = 0.0f;
        s.last_health = 100;
        s.gathered = 0.0f;
        s.yaw = spawnteam(m) == 0 ? 0.0f : PI;
        s.pitch = 0.0f;
        return;
    }
    case MSG_EVENT: {
        const int event = eventsubtype(data, len);
        s.taken += event == EVENT_INTEL_TAKEN;
        MsgEventWinningCapture win{};
        const bool winning = event == EVENT_CAPTURE && eventwinning(data, len) && msgdecode(data, len, win);
        if (winning) {
            int team = b.players[win.player & 31].team;
            if (team == 0 || team == 1) s.wins[team]++;
        }
        if (tracing()) {
            MsgEventIntelTaken taken{};
            MsgEventIntelDropped dropped{};
            MsgEventCapture capture{};
            if (event == EVENT_INTEL_TAKEN && msgdecode(data, len, taken) && taken.player == b.self) trace(b, "took the Intel");
            if (event == EVENT_INTEL_DROPPED && msgdecode(data, len, dropped) && dropped.player == b.self)
                trace(b, "dropped the Intel at %d %d %d", dropped.x, dropped.y, dropped.z);
            if (winning && win.player == b.self) trace(b, "winning capture");
            if (event == EVENT_CAPTURE && !winning && msgdecode(data, len, capture) && capture.player == b.self)
                trace(b, "captured");
        }
        return;
    }
    case MSG_BLOCK: {
        MsgBlockServer m{};
        if (!msgdecode(data, len, m)) return;
        for (size_t i = s.next; i < s.path.steps.size(); i++) {
            const NavStep& st = s.path.steps[i];
            if (std::abs(st.x - m.x) <= 2 && std::abs(st.y - m.y) <= 2) {
                s.replan_at = 0.0f;  // the path may be cut: plan again in the next frame
                return;
            }
        }
        return;
    }
    default: return;
    }
}

size_t playechoedits(Bot& b, size_t seen) {
    for (; seen < b.outbox.size(); seen++) {
        const std::vector<uint8_t>& m = b.outbox[seen].bytes;
        MsgBlockClient req{};
        if ((m[0] & 15) != MSG_BLOCK || !msgdecode(m.data(), m.size(), req)) continue;
        uint8_t buf[MSG_MAX];
        botapply(b, buf, msgencode(buf, MsgBlockServer{req.action, req.x, req.y, req.z, b.self}));
    }
    return seen;
}

void botplaytick(Bot& b, float dt, float now) {
    if (!b.play) b.play = std::make_shared<BotPlay>();
    if (b.self < 0 || !b.spawned || !b.keepmap) return;
    BotPlay& s = *b.play;
    Player& me = b.players[b.self];
    if (s.stall_since == 0.0f) s.stall_since = now, s.progress_at = now;
    simulateothers(b, dt, now);
    if (!me.alive) {
        s.stall_since = now;
        s.progress_at = now;
        return;
    }
    // The time since the last frame passed with the keys and view the server already has, so
    // the physics runs first, in steps of at most a 60th of a second as the server ticks; a
    // slow frame (a long plan) then moves the player as the server does.
    int substeps = std::max(1, static_cast<int>(std::ceil(dt * 60.0f - 0.01f)));
    for (int i = 0; i < substeps; i++) playermove(b.world->map, me, dt / substeps, now);
    if (now >= s.block_second + 1.0f) {
        s.block_second = now;
        s.block_actions = std::max(0, s.block_actions - 3);
    }
    teamcheck(b, s, me, now);
    combatreload(s, me, now);

    int goal[3];
    BotRole was = s.role;
    s.role = rolechoose(b, me, goal, s.gathered);
    if (s.role != was) trace(b, "%s -> %s, goal %d %d %d", rolename(was), rolename(s.role), goal[0], goal[1], goal[2]);
    if (s.role == ROLE_GATHER) s.gathered += dt;
    if (std::abs(goal[0] - s.goal[0]) > 2 || std::abs(goal[1] - s.goal[1]) > 2) s.replan_at = std::min(s.replan_at, now);
    for (int i = 0; i < 3; i++) s.goal[i] = goal[i];

    me.key_fire = 0;
    // A carrier at a dig or a bridge keeps at the work: stopping to fight there is how it dies.
    bool working = s.role == ROLE_CARRY && s.next > 0 && s.next < s.path.steps.size() &&
                   !workdone(b.world->map, s.path.steps[s.next]);
    bool fighting = false;
    const int health = s.last_health;
    if (working) combatlook(b, s, me, now);
    else fighting = combatstep(b, s, me, dt, now);
    if (me.health < health && s.role == ROLE_CARRY)
        trace(b, "hit as carry: health %d, %s %d", me.health, working ? "working, not fighting" : "target", s.target);
    if (fighting) progress(s, now);
    float dx, dy;
    bool jump = false;
    follow(b, s, me, fighting, now, dt, dx, dy, jump);
    if (s.dodge_fuse > 0.0f) s.dodge_until = now + s.dodge_fuse, s.dodge_fuse = 0.0f;
    if (now < s.dodge_until) {
        // Away from where the grenade lies, whatever the view: the keys strafe or back off.
        float ax = me.pos[0] - s.dodge_from[0], ay = me.pos[1] - s.dodge_from[1];
        if (ax * ax + ay * ay < DODGE_DISTANCE * DODGE_DISTANCE) {
            if (ax * ax + ay * ay < 0.01f) ax = std::cos(s.yaw + PI / 2), ay = std::sin(s.yaw + PI / 2);
            dx = ax, dy = ay, jump = false;
        }
    }
    crouching(b.world->map, s, me);
    walktowards(me, dx, dy);
    if (jump) me.key_jump = 1;
    sendkeys(b, s, me);
    sendactions(b, s, me, jump);
    if (s.facing_dirty && now >= s.next_facing) playsendfacing(b, s, me, now);
    if (now >= s.next_position) {
        s.next_position = now + POSITION_EVERY;
        MsgPositionClient m{};
        for (int i = 0; i < 3; i++) m.pos[i] = me.pos[i];
        botsend(b, m);
    }
    s.longest_stall = std::max(s.longest_stall, now - s.stall_since);
}

void botplaystep(Bot& b, float dt) { botplaytick(b, dt, gameclockread(b.clock)); }
