// Player and falling-piece physics. Every world test of the player goes through voxsolidf,
// whose side walls keep players inside the map; falling pieces use voxsolid (wrapping).
#include "common/world/physics.h"

#include <cmath>

#include "common/protocol/modeltable.h"
#include "common/protocol/playerinit.h"
#include "common/world/query.h"

namespace {

constexpr float JUMP_VELOCITY = -0.36f;     // vel.z given by a jump (units per 1/32 s, up)
constexpr float AIR_CONTROL = 0.1f;         // acceleration factor while airborne
constexpr float CROUCH_CONTROL = 0.3f;
constexpr float SNEAK_CONTROL = 0.5f;
constexpr float DIAGONAL = 0.70710677f;     // forward/back combined with left/right
constexpr float VELOCITY_SCALE = 32;        // vel is in units per 1/32 s
constexpr float WATER_Z = 61.0f;            // landing below this level means wading
constexpr float HARD_LANDING = 0.24f;       // vertical speeds of a landing: halve, sound, damage
constexpr float DAMAGE_LANDING = 0.48f;

// The player's box. z grows downwards; the box is placed by its reference height, pos.z plus
// an offset, and spans from the bottom (below the reference) up to the head level (above it).
constexpr float HALF_WIDTH = 0.45f;         // box half width in x and y
constexpr float LEVEL_STEP = 0.9f;          // spacing of the sampled levels
constexpr float REFERENCE_STANDING = 0.9f;  // pos.z to the reference height
constexpr float REFERENCE_CROUCHED = 0.45f;
constexpr float BOTTOM_STANDING = 1.35f;    // reference height to the box bottom
constexpr float BOTTOM_CROUCHED = 0.9f;
constexpr float SIDE_HEAD = 1.36f;          // a side move samples up to this far above the reference
// A step-up samples the same side one block higher: from CLIMB_BOTTOM below the reference up
// to CLIMB_HEAD above it, then lifts the box by CLIMB_HEIGHT and probes its head at
// CLIMB_HEAD_PROBE above the reference.
constexpr float CLIMB_BOTTOM = 0.35f;
constexpr float CLIMB_HEAD = 2.36f;
constexpr float CLIMB_HEIGHT = 1.0f;
constexpr float CLIMB_HEAD_PROBE = 1.35f;
constexpr float CLIMB_LOOK_LIMIT = 0.5f;    // forward.z from which a look is too steep to climb
constexpr float STEPUP_TIME = 0.25f;        // seconds the view takes to follow a step-up
constexpr float STEPUP_EYE_RATE = 4;        // eye lag per second left of STEPUP_TIME

// Crouching: pos.z moves by CROUCH_DROP; standing up needs room for the legs STAND_FEET
// below pos.z in the air, or else for the head UNCROUCH_HEAD above it.
constexpr float CROUCH_DROP = 0.9f;
constexpr float STAND_FEET = 2.25f;
constexpr float UNCROUCH_HEAD = 1.35f;

// 1 when any of the four box corners at height z is solid.
int cornerssolid(const VoxelMap& map, float x, float y, float z) {
    return voxsolidf(map, x - HALF_WIDTH, y - HALF_WIDTH, z) || voxsolidf(map, x + HALF_WIDTH, y - HALF_WIDTH, z) ||
           voxsolidf(map, x - HALF_WIDTH, y + HALF_WIDTH, z) || voxsolidf(map, x + HALF_WIDTH, y + HALF_WIDTH, z);
}

// 1 when the levels top, top - 0.9, ... down to bottom are free at both edge points
// (ax, ay) and (bx, by) of the side the box moves towards.
int edgefree(const VoxelMap& map, float ax, float ay, float bx, float by, float top, float bottom) {
    for (float h = top; h >= bottom; h -= LEVEL_STEP)
        if (voxsolidf(map, ax, ay, h) || voxsolidf(map, bx, by, h)) return 0;
    return 1;
}

enum SideMove { SIDE_BLOCKED, SIDE_FREE, SIDE_CLIMB };

// Whether the box at reference height nz may move towards the edge (ax, ay)-(bx, by): freely,
// by climbing one block (only when `climb` allows it) or not at all.
SideMove sidemove(const VoxelMap& map, float ax, float ay, float bx, float by, float nz, float bottom, bool climb) {
    if (edgefree(map, ax, ay, bx, by, nz + bottom, nz - SIDE_HEAD)) return SIDE_FREE;
    if (climb && edgefree(map, ax, ay, bx, by, nz + CLIMB_BOTTOM, nz - CLIMB_HEAD)) return SIDE_CLIMB;
    return SIDE_BLOCKED;
}

// The side moves, x first, then y from the new x; a blocked axis loses its speed. Only one
// step-up per step: after climbing along x, a blocked y keeps its speed for the next step.
// True when the box climbs.
bool movesideways(const VoxelMap& map, Player& p, float f, float nz, float bottom) {
    // Steep downward looks and crouching never climb.
    bool climb = !(p.key_crouch || p.forward[2] >= CLIMB_LOOK_LIMIT);
    float nx = p.pos[0] + p.vel[0] * f;
    float ny = p.pos[1] + p.vel[1] * f;

    float ex = nx + (p.vel[0] < 0 ? -HALF_WIDTH : HALF_WIDTH);
    SideMove alongx = sidemove(map, ex, p.pos[1] - HALF_WIDTH, ex, p.pos[1] + HALF_WIDTH, nz, bottom, climb);
    if (alongx != SIDE_BLOCKED) p.pos[0] = nx;
    else p.vel[0] = 0;
    bool stepup = alongx == SIDE_CLIMB;

    float ey = ny + (p.vel[1] < 0 ? -HALF_WIDTH : HALF_WIDTH);
    SideMove alongy = sidemove(map, p.pos[0] - HALF_WIDTH, ey, p.pos[0] + HALF_WIDTH, ey, nz, bottom, climb && !stepup);
    if (alongy != SIDE_BLOCKED) p.pos[1] = ny;
    else if (!stepup) p.vel[1] = 0;
    return stepup || alongy == SIDE_CLIMB;
}

// The vertical move from reference height nz: a climbing box rises one block and probes its
// head; otherwise it moves by vel.z and probes its leading face (the top when rising, the
// bottom when falling). A probe that meets the ground lands the box (wading below the water
// level); one that meets a ceiling stops it. Either way vel.z becomes 0.
void movevertically(const VoxelMap& map, Player& p, float dt, double now, float nz, float reference, float bottom,
                    bool stepup) {
    float probe;
    if (stepup) {
        p.vel[0] *= 0.5f;
        p.vel[1] *= 0.5f;
        p.lastclimb = now;
        nz -= CLIMB_HEIGHT;
        probe = -CLIMB_HEAD_PROBE;
    } else {
        probe = p.vel[2] < 0 ? -bottom : bottom;
        nz += p.vel[2] * dt * VELOCITY_SCALE;
    }

    p.airborne = 1;
    if (!cornerssolid(map, p.pos[0], p.pos[1], nz + probe)) {
        p.pos[2] = nz - reference;
    } else {
        if (p.vel[2] >= 0) {
            p.wading = p.pos[2] > WATER_Z;
            p.airborne = 0;
        }
        p.vel[2] = 0;
    }
}

}  // namespace

int playermove(const VoxelMap& map, Player& p, float dt, double now) {
    if (p.key_jump) {
        p.key_jump = 0;
        p.vel[2] = JUMP_VELOCITY;
    }
    float a = dt;
    if (p.airborne) a = dt * AIR_CONTROL;
    else if (p.key_crouch) a = dt * CROUCH_CONTROL;
    else if (p.key_sneak) a = dt * SNEAK_CONTROL;
    if ((p.key_forward || p.key_back) && (p.key_left || p.key_right)) a *= DIAGONAL;

    // Walking never pushes vertically: only the horizontal parts of the view vectors count.
    if (p.key_forward) {
        p.vel[0] += p.forward[0] * a;
        p.vel[1] += p.forward[1] * a;
    } else if (p.key_back) {
        p.vel[0] -= p.forward[0] * a;
        p.vel[1] -= p.forward[1] * a;
    }
    if (p.key_left) {
        p.vel[0] -= p.strafe[0] * a;
        p.vel[1] -= p.strafe[1] * a;
    } else if (p.key_right) {
        p.vel[0] += p.strafe[0] * a;
        p.vel[1] += p.strafe[1] * a;
    }

    p.vel[2] = (p.vel[2] + dt) / (dt + 1);  // gravity with air drag
    float d = p.wading ? dt * 6 + 1 : !p.airborne ? dt * 4 + 1 : dt + 1;
    p.vel[0] /= d;
    p.vel[1] /= d;

    float v = p.vel[2];
    playerboxmove(map, p, dt, now);

    // The box stopped vertically: a landing (or a bump of the head, which has v < 0).
    if (p.vel[2] != 0 || !(v > HARD_LANDING)) return 0;
    p.vel[0] *= 0.5f;
    p.vel[1] *= 0.5f;
    if (v <= DAMAGE_LANDING) return -1;
    float damage = 256 * v * v * v;
    if (!(damage < 1e6f)) damage = 1e6f;  // keeps the conversion defined for absurd speeds
    return static_cast<int>(damage) - 27;
}

void playerboxmove(const VoxelMap& map, Player& p, float dt, double now) {
    float reference = p.key_crouch ? REFERENCE_CROUCHED : REFERENCE_STANDING;
    float bottom = p.key_crouch ? BOTTOM_CROUCHED : BOTTOM_STANDING;
    float nz = p.pos[2] + reference;
    bool stepup = movesideways(map, p, dt * VELOCITY_SCALE, nz, bottom);
    movevertically(map, p, dt, now, nz, reference, bottom, stepup);
    playereye(p, now);
}

void playereye(Player& p, double now) {
    for (int i = 0; i < 3; i++) p.eye[i] = p.pos[i];
    float since = float(p.lastclimb - now);
    if (since > -STEPUP_TIME) p.eye[2] += (since + STEPUP_TIME) * STEPUP_EYE_RATE;
}

float viewlength(const float forward[3]) { return std::sqrt(forward[0] * forward[0] + forward[1] * forward[1]); }

int playerview(Player& p, const float forward[3]) {
    float l = viewlength(forward);
    if (!(l > 0) || !std::isfinite(l)) return 0;
    for (int i = 0; i < 3; i++) p.forward[i] = forward[i];
    p.strafe[0] = -forward[1] / l;
    p.strafe[1] = forward[0] / l;
    p.down[0] = -forward[2] * p.strafe[1];
    p.down[1] = forward[2] * p.strafe[0];
    p.down[2] = p.strafe[1] * forward[0] - p.strafe[0] * forward[1];
    return 1;
}

void playercrouch(Player& p) {
    if (p.key_crouch) return;
    p.key_crouch = 1;
    if (!p.airborne) p.pos[2] += CROUCH_DROP;
}

int playercrouchkey(Player& p, int crouch) {
    if (crouch && !p.key_crouch) {
        playercrouch(p);
        return 1;
    }
    if (!crouch && p.key_crouch) {
        p.key_crouch = 0;
        p.pos[2] -= CROUCH_DROP;
        return 1;
    }
    return 0;
}

int playeruncrouch(const VoxelMap& map, Player& p) {
    if (p.airborne && !cornerssolid(map, p.pos[0], p.pos[1], p.pos[2] + STAND_FEET)) return 1;
    if (cornerssolid(map, p.pos[0], p.pos[1], p.pos[2] - UNCROUCH_HEAD)) return 0;
    p.pos[2] -= CROUCH_DROP;
    return 1;
}

namespace {

constexpr float SPAWN_HEIGHT = 2.4f;  // pos.z above the column's top voxel

void set3(float* v, float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

}  // namespace

int playerspawn(const VoxelMap& map, Player& p, int x, int y, KV6Model* const* models) {
    if (x < 0 || x >= MAP_SIZE || y < 0 || y >= MAP_SIZE) return 0;
    // Team 0 faces +x, team 1 faces -x: towards the other side of the map.
    float facing = p.team == 1 ? -1.0f : 1.0f;
    set3(p.forward, facing, 0, 0);
    set3(p.strafe, 0, facing, 0);
    set3(p.down, 0, 0, 1);
    set3(p.pos, x + 0.5f, y + 0.5f, coltop(map, x, y) - SPAWN_HEIGHT);
    set3(p.eye, p.pos[0], p.pos[1], p.pos[2]);
    set3(p.vel, 0, 0, 0);
    p.key_forward = p.key_back = p.key_left = p.key_right = 0;
    p.key_jump = p.key_crouch = p.key_sneak = p.key_fire = 0;
    p.has_intel = p.airborne = p.wading = 0;
    p.lastclimb = p.tooltimer = p.nextstep = 0;
    p.tool = TOOL_WEAPON;
    p.color = DEFAULT_BLOCK_COLOR;
    p.alive = 1;
    playerrefill(p);
    // Standing models: a player who died crouched may still show the crouched ones.
    bool green = p.team == 1;
    KV6Model* torso = models ? models[green ? MODEL_PLAYERTORSO_G : MODEL_PLAYERTORSO_B] : nullptr;
    KV6Model* leg = models ? models[green ? MODEL_PLAYERLEG_G : MODEL_PLAYERLEG_B] : nullptr;
    p.models[PM_TORSO].model = torso;
    p.models[PM_LEG1].model = leg;
    p.models[PM_LEG2].model = leg;
    playertoolmodel(p, TOOL_WEAPON, models);
    return 1;
}

namespace {

// floor() as an int, limited so that points flung far outside the map stay defined.
int floorcell(float v) {
    if (!(v > -1e6f)) return -1000000;
    if (!(v < 1e6f)) return 1000000;
    return static_cast<int>(std::floor(v));
}

}  // namespace

int piecefallstep(const VoxelMap& map, float pos[3], float vel[3], float dt) {
    vel[2] += dt;
    float old[3] = {pos[0], pos[1], pos[2]};
    for (int i = 0; i < 3; i++) pos[i] += vel[i] * dt * VELOCITY_SCALE;
    int ix = floorcell(pos[0]), iy = floorcell(pos[1]), iz = floorcell(pos[2]);
    if (!voxsolid(map, ix, iy, iz)) return 0;
    // Reflect only the component whose cell boundary was crossed, in the order z, x, y.
    if (iz != floorcell(old[2])) vel[2] = -vel[2];
    else if (ix != floorcell(old[0])) vel[0] = -vel[0];
    else if (iy != floorcell(old[1])) vel[1] = -vel[1];
    for (int i = 0; i < 3; i++) {
        pos[i] = old[i];
        vel[i] *= 0.5f;
    }
    return 1;
}
