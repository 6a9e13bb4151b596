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
constexpr float HALF_WIDTH = 0.45f;         // box half width in x and y
constexpr float LEVEL_STEP = 0.9f;          // spacing of the sampled levels
constexpr float STEPUP_TIME = 0.25f;        // seconds the view takes to follow a step-up
constexpr float WATER_Z = 61.0f;            // landing below this level means wading
constexpr float HARD_LANDING = 0.24f;       // vertical speeds of a landing: halve, sound, damage
constexpr float DAMAGE_LANDING = 0.48f;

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
    float f = dt * 32;
    float nx = p.pos[0] + p.vel[0] * f;
    float ny = p.pos[1] + p.vel[1] * f;
    float o = p.key_crouch ? 0.45f : 0.9f;  // pos.z to the reference height
    float m = p.key_crouch ? 0.9f : 1.35f;  // reference height to the box bottom
    float nz = p.pos[2] + o;
    // Steep downward looks and crouching never climb.
    bool noclimb = p.key_crouch || p.forward[2] >= 0.5f;
    bool stepup = false;

    float sx = p.vel[0] < 0 ? -HALF_WIDTH : HALF_WIDTH;
    float ex = nx + sx;
    if (edgefree(map, ex, p.pos[1] - HALF_WIDTH, ex, p.pos[1] + HALF_WIDTH, nz + m, nz - 1.36f)) {
        p.pos[0] = nx;
    } else if (!noclimb &&
               edgefree(map, ex, p.pos[1] - HALF_WIDTH, ex, p.pos[1] + HALF_WIDTH, nz + 0.35f, nz - 2.36f)) {
        p.pos[0] = nx;
        stepup = true;
    } else {
        p.vel[0] = 0;
    }

    float sy = p.vel[1] < 0 ? -HALF_WIDTH : HALF_WIDTH;
    float ey = ny + sy;
    if (edgefree(map, p.pos[0] - HALF_WIDTH, ey, p.pos[0] + HALF_WIDTH, ey, nz + m, nz - 1.36f)) {
        p.pos[1] = ny;
    } else if (stepup) {
        // Already climbing from the x move: the y move waits for the next step.
    } else if (!noclimb &&
               edgefree(map, p.pos[0] - HALF_WIDTH, ey, p.pos[0] + HALF_WIDTH, ey, nz + 0.35f, nz - 2.36f)) {
        p.pos[1] = ny;
        stepup = true;
    } else {
        p.vel[1] = 0;
    }

    float probe;
    if (stepup) {
        p.vel[0] *= 0.5f;
        p.vel[1] *= 0.5f;
        p.lastclimb = now;
        nz -= 1;
        probe = -1.35f;  // the head after rising one block
    } else {
        probe = p.vel[2] < 0 ? -m : m;  // moving up tests the top of the box, down the bottom
        nz += p.vel[2] * dt * 32;
    }

    p.airborne = 1;
    if (!cornerssolid(map, p.pos[0], p.pos[1], nz + probe)) {
        p.pos[2] = nz - o;
    } else {
        if (p.vel[2] >= 0) {
            p.wading = p.pos[2] > WATER_Z;
            p.airborne = 0;
        }
        p.vel[2] = 0;
    }

    for (int i = 0; i < 3; i++) p.eye[i] = p.pos[i];
    float since = float(p.lastclimb - now);
    if (since > -STEPUP_TIME) p.eye[2] += (since + STEPUP_TIME) * 4;
}

void playercrouch(Player& p) {
    if (p.key_crouch) return;
    p.key_crouch = 1;
    if (!p.airborne) p.pos[2] += 0.9f;
}

int playeruncrouch(const VoxelMap& map, Player& p) {
    if (p.airborne && !cornerssolid(map, p.pos[0], p.pos[1], p.pos[2] + 2.25f)) return 1;
    if (cornerssolid(map, p.pos[0], p.pos[1], p.pos[2] - 1.35f)) return 0;
    p.pos[2] -= 0.9f;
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
    for (int i = 0; i < 3; i++) pos[i] += vel[i] * dt * 32;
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
