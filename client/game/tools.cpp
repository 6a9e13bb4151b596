// Tool use of the local player and the visible tool effects of the others, with the shot
// test shared by both.
#include "client/game/tools.h"

#include <cmath>
#include <cstring>

#include "client/game/clientgame.h"
#include "client/game/net.h"
#include "client/game/objects.h"
#include "client/game/sound.h"
#include "client/game/world.h"
#include "client/render/renderer.h"
#include "common/protocol/messages.h"

namespace {

// Turns the fire key into tool effects, for the local player through tooluse and for the others
// through othertool. Both keep their pace in the player's tooltimer, a clock time to wait for; for
// the spade and the grenade 0 means idle. The local path also spends blocks, ammunition and
// grenades and reports to the server, while the other path only shows and plays what happens.
// Shots from both end in shottest, which picks body or block, makes the effects and draws the
// tracer.
constexpr float SPADE_DIG = 1.0f;      // s the spade is held before it digs
constexpr float PICK_EVERY = 0.2f;     // s between pickaxe hits
constexpr float BLOCK_ARM = 0.5f;      // s of the arm animation after a build
constexpr float GRENADE_FUSE = 3.0f;
constexpr float BODY_HALF = 0.95f;     // a built cell must be this far from the eye sideways
constexpr float TRACER_RANGE = 128.0f;

// Hit codes of the five body parts in the order they are tested.
constexpr int BODYPARTS[5][2] = {
    {PM_TORSO, HIT_TORSO}, {PM_HEAD, HIT_HEAD}, {PM_ARMS, HIT_LIMB}, {PM_LEG1, HIT_LIMB}, {PM_LEG2, HIT_LIMB}};

// The reach is a cube around the eye, not a sphere: an offset of 2.9 on all three axes still
// passes, 3.0 on one axis fails.
bool withinreach(const float eye[3], const float p[3]) {
    for (int i = 0; i < 3; i++)
        if (!(fabsf(p[i] - eye[i]) < TOOL_REACH)) return false;
    return true;
}

// The sum of the axis distances. shottest measures body and block both this way, so the two can be
// compared, and passes the result on as the tracer's range.
float manhattan(const float a[3], const float b[3]) {
    return fabsf(a[0] - b[0]) + fabsf(a[1] - b[1]) + fabsf(a[2] - b[2]);
}

// Feeds one wheel step of -1 into the input, as if the player had scrolled away from the empty
// tool.
void usedup(ClientGame& g) { g.input.mousewheel = -1; }

// The first call with the key down sets a deadline one second ahead, and later calls wait for it.
// Held from clock 10, the spade digs on the first frame after 11, and the next frame starts a new
// second. Letting go earlier clears the timer in release and no dig is sent.
void spade(ClientGame& g, Player& p) {
    if (p.tooltimer == 0) {
        p.tooltimer = g.clock + SPADE_DIG;
        gamesound(g, "wav/woosh.wav", -2000);
    }
    if (g.clock <= p.tooltimer) return;
    WorldHit hit;
    if (worldray(g, p.eye, p.forward, hit)) {
        float centre[3] = {hit.x + 0.5f, hit.y + 0.5f, hit.z + 0.5f};
        if (withinreach(p.eye, centre)) sendblockaction(g, BLOCK_DIG3, hit.x, hit.y, hit.z);
    }
    // Cleared even when nothing was in reach, so a miss also costs the full second.
    p.tooltimer = 0;
}

void pickaxe(ClientGame& g, Player& p) {
    if (!(g.clock > p.tooltimer)) return;
    // Set before the ray is cast, so swings into the air are paced like hits.
    p.tooltimer = g.clock + PICK_EVERY;
    WorldHit hit;
    float point[3];
    // The comma operator fills point before the reach test reads it, and only after the ray has
    // met a voxel.
    if (worldray(g, p.eye, p.forward, hit) && (hitpoint(hit, point), withinreach(p.eye, point))) {
        debrisburst(g, point, 0.25f, hit.color, 2);
        // Only a hit that makes voxdamage return nonzero is sent as a dig and earns a block, up to
        // SPAWN_BLOCKS.
        if (voxdamage(*g.world, hit.x, hit.y, hit.z, g.clock)) {
            sendblockaction(g, BLOCK_DIG, hit.x, hit.y, hit.z);
            if (p.blocks < SPAWN_BLOCKS) p.blocks++;
        }
        gamesoundat(g, "wav/hitground.wav", -300, point);
    } else {
        gamesound(g, "wav/woosh.wav", -2000);
    }
}

void block(ClientGame& g, Player& p) {
    WorldHit hit;
    int cell[3];
    // hit is valid for buildtarget only because a ray that met nothing ends the test first.
    if (!worldray(g, p.eye, p.forward, hit) || !buildtarget(g, hit, cell)) return;
    gamesound(g, "wav/switch.wav", -300);
    sendblockaction(g, BLOCK_BUILD, cell[0], cell[1], cell[2]);
    if (--p.blocks <= 0) usedup(g);
    // The pause goes into toolready, not tooltimer, so it belongs to the client state and not to
    // the player record.
    g.toolready = g.clock + BLOCK_ARM;
}

void gun(ClientGame& g, Player& p) {
    if (!(g.clock > p.tooltimer)) return;
    const Weapon& w = playergun(g, p);
    p.tooltimer = g.clock + w.shotdelay;
    // The sideways kick follows the tick counter: its low nine bits give a size from -255.5 to
    // 255.5, and bit nine flips the sign every 512 ticks.
    float sign = (g.ticks & 1023) > 511 ? 1.0f : -1.0f;
    float scale = 1;
    // Standing still gives 1, walking 2, and walking in the air 4. Crouching halves the value only
    // on the ground, so a crouched player at rest gets 0.5 and a crouched walker 1.
    if ((p.key_forward || p.key_back || p.key_left || p.key_right) && !p.key_sneak) scale *= 2;
    if (p.airborne) scale *= 2;
    else if (p.key_crouch) scale *= 0.5f;
    g.recoilpitch = w.recoil * scale;
    g.recoilyaw = sign * (float((g.ticks & 511)) - 255.5f) * w.recoilh * scale;
    // The gun counts as used up only when both clip and reserve are empty; an empty clip with
    // rounds in reserve keeps it in hand.
    if (--p.clip <= 0 && p.reserve == 0) usedup(g);
    gamesound(g, w.firesound, -1000);
    // Without the gunsight the shots spread four times as wide.
    float spread = w.spread * (g.gunsight ? 1.0f : 4.0f);
    float aim[3];
    // A random value of 0 shifts the axis by -spread and 32767 by +spread. The sum is not
    // normalised again.
    for (int i = 0; i < 3; i++) aim[i] = p.forward[i] + (float(gamerand(g.rand)) / 16383.5f - 1) * spread;
    WorldHit hit;
    // The return value can be ignored because worldray resets hit, and shottest looks at
    // hit.found.
    worldray(g, p.eye, aim, hit);
    shottest(g, g.local, aim, hit);
}

void grenadeexplodesinhand(ClientGame& g, Player& p) {
    g.toolready = g.clock + 0.5f;
    if (--p.grenades <= 0) usedup(g);
    // A fuse of 0 tells the server that the grenade goes off now, in the hand.
    sendgrenade(g, 0.0f);
    gamesoundat(g, "wav/explode.wav", 0, p.eye);
    debrisburst(g, p.eye, 1.5f, 0x7F606060, 12);
    debrisburst(g, p.eye, 1.0f, 0x7F404040, 8);
    debrisburst(g, p.eye, 0.5f, 0x7F663300, 4);
    // Back to idle, so a key that is still held pulls a new pin on the next call.
    p.tooltimer = 0;
}

void grenade(ClientGame& g, Player& p) {
    if (p.tooltimer == 0) {
        p.tooltimer = g.clock + GRENADE_FUSE;
        g.grenadepinned = g.clock;
        gamesound(g, "wav/pin.wav", -300);
    }
    // Cannot be true in the call that pulled the pin, as the deadline was just set three seconds
    // ahead.
    if (p.tooltimer != 0 && g.clock > p.tooltimer) grenadeexplodesinhand(g, p);
}

// Runs on each tool step without the fire key. A grenade with its pin pulled is thrown, and a
// spade stroke is dropped. The pickaxe and the gun keep their timers, so tapping the key does not
// beat their delay.
void release(ClientGame& g, Player& p) {
    if (g.selectedtool == TOOL_GRENADE && p.tooltimer != 0) {
        // With a full object list nothing is thrown, spent or sent, and the timer below is still
        // cleared.
        if (g.objectcount < MAXOBJECTS && grenadecreate(g, g.local, p.tooltimer)) {
            gamesound(g, "wav/woosh.wav", -1000);
            g.toolready = g.clock + 0.5f;
            if (--p.grenades <= 0) usedup(g);
            // Sends what is left of the fuse: a pin pulled at clock 10 and released at 11.2 leaves
            // 1.8 s.
            sendgrenade(g, float(p.tooltimer - g.clock));
        }
        p.tooltimer = 0;
    } else if (g.selectedtool == TOOL_SPADE) {
        p.tooltimer = 0;
    }
}

}  // namespace

const Weapon& playergun(const ClientGame& g, const Player& p) { return g.weapons[p.weapon == 1 ? 1 : 0]; }

void hitpoint(const WorldHit& hit, float out[3]) {
    out[0] = hit.x + 0.5f;
    out[1] = hit.y + 0.5f;
    out[2] = hit.z + 0.5f;
    static constexpr int axis[6] = {0, 0, 1, 1, 2, 2};
    static constexpr float offset[6] = {-0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f};
    // Faces come in pairs per axis, low side first. For cell x 10, face 0 gives x 9.9 and face 1
    // gives 11.1, while the other two axes stay at the voxel's centre. Any other face number
    // leaves the centre on all three.
    if (hit.face >= 0 && hit.face < 6) {
        const int cell[3] = {hit.x, hit.y, hit.z};
        int a = axis[hit.face];
        out[a] = float(cell[a]) + offset[hit.face];
    }
}

int buildtarget(const ClientGame& g, const WorldHit& hit, int cell[3]) {
    static constexpr int step[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    // Without a valid face there is no neighbouring cell to build in, and step must not be
    // indexed.
    if (hit.face < 0 || hit.face > 5) return 0;
    const int* s = step[hit.face];
    cell[0] = hit.x + s[0];
    cell[1] = hit.y + s[1];
    cell[2] = hit.z + s[2];
    // z below 0 is above the world: the server refuses it, so no block is spent on it.
    if (cell[2] >= 62 || cell[2] < 0 || cell[0] < 0 || cell[0] >= MAP_SIZE || cell[1] < 0 || cell[1] >= MAP_SIZE)
        return 0;
    const Player& p = g.players[g.local];
    float centre[3] = {cell[0] + 0.5f, cell[1] + 0.5f, cell[2] + 0.5f};
    if (!withinreach(p.eye, centre)) return 0;
    float d[3] = {p.eye[0] - centre[0], p.eye[1] - centre[1], p.eye[2] - centre[2]};
    // z grows downward, so the body lies at negative d[2]: down to -2.75 when standing and -1.85
    // when crouched.
    float feet = -1.85f - 0.9f * float(1 - (p.key_crouch ? 1 : 0));
    // Being clear on one axis is enough. Straight below a standing eye at z 40.6, cell 43 has its
    // centre 2.9 lower, which clears the 2.75 of the body and is still within the reach of 3; cell
    // 42, at 1.9, would lie in the body.
    return d[0] >= BODY_HALF || d[0] <= -BODY_HALF || d[1] >= BODY_HALF || d[1] <= -BODY_HALF ||
           d[2] >= BODY_HALF || d[2] <= feet;
}

void tooluse(ClientGame& g) {
    Player& p = g.players[g.local];
    if (!p.key_fire) {
        release(g, p);
        return;
    }
    switch (g.selectedtool) {
    case TOOL_SPADE: spade(g, p); break;
    case TOOL_PICKAXE: pickaxe(g, p); break;
    case TOOL_BLOCK: block(g, p); break;
    case TOOL_WEAPON: gun(g, p); break;
    case TOOL_GRENADE: grenade(g, p); break;
    }
}

// Mirrors the timing of the local tools from the replicated key and tool. Blocks, clip and
// grenades are not counted here.
void othertool(ClientGame& g, int slot) {
    Player& p = g.players[slot];
    switch (p.tool) {
    case TOOL_SPADE:
        if (p.key_fire && p.tooltimer == 0) p.tooltimer = g.clock + SPADE_DIG;
        else if (p.tooltimer != 0 && g.clock > p.tooltimer) p.tooltimer = 0;
        break;
    case TOOL_PICKAXE:
        if (p.key_fire && g.clock > p.tooltimer) {
            p.tooltimer = g.clock + PICK_EVERY;
            WorldHit hit;
            float point[3];
            if (worldray(g, p.eye, p.forward, hit) && (hitpoint(hit, point), withinreach(p.eye, point))) {
                debrisburst(g, point, 0.25f, hit.color, 2);
                gamesoundat(g, "wav/hitground.wav", -300, point);
            }
        }
        break;
    case TOOL_BLOCK:
        // Pushed forward on each call while the key is held, so it runs out half a second after
        // the release.
        if (p.key_fire) p.tooltimer = g.clock + BLOCK_ARM;
        break;
    case TOOL_WEAPON:
        if (p.key_fire && g.clock > p.tooltimer) {
            p.tooltimer = g.clock + playergun(g, p).shotdelay;
            gamesoundat(g, playergun(g, p).firesound, -1000, p.eye);
            WorldHit hit;
            worldray(g, p.eye, p.forward, hit);
            // Other players' shots go straight along their view, without the random spread of gun.
            shottest(g, slot, p.forward, hit);
        }
        break;
    case TOOL_GRENADE:
        if (p.key_fire && p.tooltimer == 0) {
            p.tooltimer = g.clock + GRENADE_FUSE;
            gamesoundat(g, "wav/pin.wav", -300, p.eye);
        } else if (!p.key_fire || g.clock > p.tooltimer) {
            p.tooltimer = 0;
        }
        break;
    }
}

void shottest(ClientGame& g, int shooter, const float aim[3], const WorldHit& hit) {
    const Player& s = g.players[shooter];
    float blockpoint[3] = {};
    float blockdist = 0;
    if (hit.found) {
        hitpoint(hit, blockpoint);
        blockdist = manhattan(s.eye, blockpoint);
    }
    int victim = -1, part = 0;
    float bodypoint[3] = {};
    for (int i = 0; i < MAXPLAYERS && victim < 0; i++) {
        Player& t = g.players[i];
        // The local player and the shooter are passed over, so neither can become the victim here.
        if (i == g.local || !t.ingame || !t.alive || i == shooter) continue;
        // Local shots consider only players marked aimedat. For other shooters the target must be
        // on screen and pass a test at a point one unit below its eye.
        if (shooter == g.local) {
            if (!t.aimedat) continue;
        } else if (!t.onscreen || !worldplayerhit(g, shooter, t.eye[0], t.eye[1], t.eye[2] + 1)) {
            continue;
        }
        // The first box that is hit decides the part, so a ray through both torso and head counts
        // as a torso hit.
        for (const auto& bp : BODYPARTS)
            if (raymodelbox(aim, t.models[bp[0]], bodypoint, s.eye)) {
                victim = i;
                part = bp[1];
                break;
            }
    }
    float range = TRACER_RANGE;
    float bodydist = victim >= 0 ? manhattan(s.eye, bodypoint) : 0;
    // At equal distance the body wins over the block. A body farther away than the block is
    // shielded by it, and the shot falls through to the block branch.
    if (victim >= 0 && (!hit.found || bodydist <= blockdist)) {
        gamesoundat(g, "wav/hitplayer.wav", 0, bodypoint);
        debrisburst(g, bodypoint, 0.25f, 0xFF7F0000, 4);
        range = bodydist;
        // Only the local player's own hits are reported and marked; the sound and particles appear
        // for every shooter.
        if (shooter == g.local) {
            sendhit(g, part, victim);
            g.hitmarkertime = g.clock;
        }
    } else if (hit.found) {
        gamesoundat(g, "wav/hitground.wav", 0, blockpoint);
        debrisburst(g, blockpoint, 0.25f, hit.color, 4);
        range = blockdist;
        // The test of the shooter comes first, so shots of other players never reach voxdamage
        // here.
        if (shooter == g.local && voxdamage(*g.world, hit.x, hit.y, hit.z, g.clock))
            sendblockaction(g, BLOCK_DIG, hit.x, hit.y, hit.z);
    }
    // Runs for each shot: the tracer ends at the body or block, or goes the full 128 when nothing
    // was met.
    tracercreate(g, shooter, aim, range);
}
