// The client's world objects and particles: the map objects, grenades with bounce and
// explosion, tracers, falling pieces of the map and the debris particle ring.
#include "client/game/objects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/game/clientgame.h"
#include "client/game/sound.h"
#include "client/game/world.h"
#include "client/render/renderer.h"

namespace {

constexpr float PARTICLE_LIFE = 0.5f;
constexpr float GRENADE_SCALE = 0.05f;
constexpr float GRENADE_BOUNCE = 0.36f;   // speed kept at each bounce
constexpr float GRENADE_HURT = 16.0f;     // an explosion this close (every axis) is heard as a hit
constexpr float TRACER_SPEED = 256.0f;    // units per second along each axis of the aim
constexpr float PIECE_LIFE = 5.0f;
constexpr float PIECE_BOUNCE_COST = 2.0f; // s of life lost at each bounce
constexpr float PI = 3.14159265358979f;

// Clears all three axes with one memset, which relies on xaxis, yaxis and zaxis lying one after
// another in ModelInstance.
void setaxes(ModelInstance& m, float s) {
    memset(m.xaxis, 0, sizeof(float) * 9);
    m.xaxis[0] = m.yaxis[1] = m.zaxis[2] = s;
}

ModelInstance* objectappend(ClientGame& g) {
    if (g.objectcount >= MAXOBJECTS) return nullptr;
    ModelInstance& m = g.objects[g.objectcount++];
    memset(&m, 0, sizeof m);
    return &m;
}

void explosion(ClientGame& g, const ModelInstance& o) {
    if (int(o.pos[2]) >= 63) {
        gamesoundat(g, "wav/waterexplode.wav", 0, o.pos);
        debrisburst(g, o.pos, 1.5f, 0x7F99CCFF, 12);
        debrisburst(g, o.pos, 1.0f, 0x7F6699CC, 8);
        debrisburst(g, o.pos, 0.5f, 0x7F336699, 4);
    } else {
        gamesoundat(g, "wav/explode.wav", 0, o.pos);
        debrisburst(g, o.pos, 1.5f, 0x7F606060, 12);
        debrisburst(g, o.pos, 1.0f, 0x7F404040, 8);
        debrisburst(g, o.pos, 0.5f, 0x7F663300, 4);
    }
    const Player& me = g.players[g.local];
    const Player& thrower = g.players[o.kind & 31];
    // The hit sound is for a living local player, and for a grenade of their own or of the other
    // team.
    if (!me.alive || !(o.kind == g.local || thrower.team != me.team)) return;
    // Tested per axis, so the range is a box: an offset of (15, 15, 15) passes, while 16 on a
    // single axis does not.
    for (int i = 0; i < 3; i++)
        if (!(fabsf(o.pos[i] - me.eye[i]) < GRENADE_HURT)) return;
    if (worldlineclear(g, me.eye, o.pos)) gamesound(g, "wav/hitplayer.wav", 0);
}

void grenadefly(ClientGame& g, ModelInstance& o) {
    // A velocity of 1 is 32 units per second: at a frame time of 0.02 s the step is 0.64. Gravity
    // adds to vel[2] because z grows downward.
    float step = g.frametime * 32;
    o.vel[2] += g.frametime;
    float old[3] = {o.pos[0], o.pos[1], o.pos[2]};
    for (int i = 0; i < 3; i++) o.pos[i] += o.vel[i] * step;
    if (fabsf(o.vel[0]) > 0.1f || fabsf(o.vel[1]) > 0.1f)
        anglestobasis(o.xaxis, o.yaxis, o.zaxis, 0, -0.5f * step * o.vel[1], -0.5f * step * o.vel[0]);
    int x = int(floorf(o.pos[0])), y = int(floorf(o.pos[1])), z = int(floorf(o.pos[2]));
    if (!worldsolid(g, x, y, z)) return;
    int ox = int(floorf(old[0])), oy = int(floorf(old[1])), oz = int(floorf(old[2]));
    // Finds the face that was hit. An axis is reversed if it alone changed cell, or if the cell
    // beside the hit one, with that axis at its old value, is open. Going from (5, 5, 9) into
    // solid (6, 5, 10) with (6, 5, 9) open reverses z.
    if (z != oz && ((x == ox && y == oy) || !worldsolid(g, x, y, oz))) o.vel[2] = -o.vel[2];
    else if (x != ox && ((y == oy && z == oz) || !worldsolid(g, ox, y, z))) o.vel[0] = -o.vel[0];
    else if (y != oy && ((x == ox && z == oz) || !worldsolid(g, x, oy, z))) o.vel[1] = -o.vel[1];
    // Goes back to the last position so that the grenade does not stay inside the solid voxel.
    memcpy(o.pos, old, sizeof old);
    for (float& v : o.vel) v *= GRENADE_BOUNCE;
}

// Bursts the voxels of a spent piece that lie in air (or off the map) into particles.
void piecedebris(ClientGame& g, const ModelInstance& o) {
    const KV6Model* m = o.model;
    if (!m) return;
    // The voxels are stored column by column in the order of these loops, so v must advance past
    // each one, drawn or not.
    const KV6Voxel* v = m->voxels;
    for (int x = 0; x < m->xsiz; x++)
        for (int y = 0; y < m->ysiz; y++)
            for (int k = m->ylen[x * m->ysiz + y]; k > 0; k--, v++) {
                float dx = float(x) - m->xpiv, dy = float(y) - m->ypiv, dz = float(v->z) - m->zpiv;
                float p[3];
                for (int i = 0; i < 3; i++) p[i] = o.pos[i] + dx * o.xaxis[i] + dy * o.yaxis[i] + dz * o.zaxis[i];
                p[0] += 0.5f;
                p[1] += 0.5f;
                int px = int(p[0]), py = int(p[1]);
                // The signs are tested on the floats because int() cuts toward zero and would turn
                // -0.5 into column 0.
                bool inside = p[0] >= 0 && p[1] >= 0 && px < MAP_SIZE && py < MAP_SIZE;
                if (!inside || !worldsolid(g, px, py, int(p[2]))) debrisburst(g, p, 0.125f, v->color, 2);
            }
}

// Returns true when the object was removed.
bool pieceupdate(ClientGame& g, int i) {
    ModelInstance& o = g.objects[i];
    if (g.clock > o.timer) {
        gamesoundat(g, "wav/bounce.wav", -300, o.pos);
        piecedebris(g, o);
        // A piece owns its model, unlike the objects that share one from g.models. It is freed
        // before objectremove, which may put another object into this slot.
        free(o.model);
        objectremove(g, i);
        return true;
    }
    if (worldpiecestep(g, o.pos, o.vel)) {
        randomaxis(g, o.spin);
        gamesoundat(g, "wav/bounce.wav", -300, o.pos);
        // With 5 s at the start, two bounces leave 1 s in all, and a third ends the piece at its
        // next update.
        o.timer -= PIECE_BOUNCE_COST;
    }
    rotateaboutaxis(o.spin, o.xaxis, g.frametime);
    rotateaboutaxis(o.spin, o.yaxis, g.frametime);
    rotateaboutaxis(o.spin, o.zaxis, g.frametime);
    return false;
}

}  // namespace

void randomaxis(ClientGame& g, float axis[3]) {
    // A draw of 0 gives -1 and one of 32767 gives 1. x and y lie on a unit circle whatever z is,
    // so the axis is not of unit length in general.
    axis[2] = float(gamerand(g.rand)) / 16383.5f - 1;
    float a = (float(gamerand(g.rand)) / 16383.5f - 1) * PI;
    axis[0] = cosf(a);
    axis[1] = sinf(a);
}

void objectsinit(ClientGame& g) {
    static constexpr int models[4] = {MODEL_INTEL_B, MODEL_INTEL_G, MODEL_CP_B, MODEL_CP_G};
    for (int i = 0; i < 4; i++) {
        ModelInstance& m = g.objects[i];
        memset(&m, 0, sizeof m);
        m.kind = OBJ_RESTING;
        setaxes(m, i < 2 ? 0.2f : 0.3f);
        m.model = g.models[models[i]];
    }
    // Drops whatever lies past slot 3 without freeing it, so piecesfree has to come first when
    // there are pieces.
    g.objectcount = 4;
}

void objectplace(ClientGame& g, int i, float x, float y, float z) {
    ModelInstance& m = g.objects[i];
    m.kind = OBJ_RESTING;
    m.pos[0] = x + 0.5f;
    m.pos[1] = y + 0.5f;
    m.pos[2] = z;
}

int grenadecreate(ClientGame& g, int p, double explodeat) {
    ModelInstance* m = objectappend(g);
    if (!m) return 0;
    const Player& pl = g.players[p];
    m->model = g.models[MODEL_GRENADE];
    m->timer = explodeat;
    m->kind = p;
    memcpy(m->pos, pl.eye, sizeof m->pos);
    setaxes(*m, GRENADE_SCALE);
    // The throw adds the aim to the player's own velocity, so a grenade thrown at a run flies
    // faster.
    for (int i = 0; i < 3; i++) m->vel[i] = pl.vel[i] + pl.forward[i];
    return 1;
}

int tracercreate(ClientGame& g, int shooter, const float aim[3], float range) {
    ModelInstance* m = objectappend(g);
    if (!m) return 0;
    const Player& p = g.players[shooter];
    m->model = g.models[MODEL_TRACER];
    m->kind = OBJ_TRACER;
    for (int i = 0; i < 3; i++) {
        m->pos[i] = p.eye[i] + 10 * p.forward[i];
        m->yaxis[i] = 0.1f * p.forward[i];
        m->zaxis[i] = 0.1f * p.down[i];
        m->vel[i] = aim[i];
    }
    m->xaxis[0] = -0.1f * p.strafe[0];
    m->xaxis[1] = -0.1f * p.strafe[1];
    // A tracer's timer is the distance left, not a time. It is measured as the sum over the axes,
    // the way objectupdate counts it down: aiming along x with a range of 100 leaves 92.
    m->timer = range - 8 * (fabsf(p.forward[0]) + fabsf(p.forward[1]) + fabsf(p.forward[2]));
    return 1;
}

void debrisburst(ClientGame& g, const float pos[3], float speed, uint32_t color, int n) {
    for (int k = 0; k < n; k++) {
        int slot;
        if (g.particlecount < MAXPARTICLES) {
            slot = (g.particlefirst + g.particlecount++) % MAXPARTICLES;
        } else {
            // When the ring is full the new particle takes the first slot, and the start moves on
            // so that it becomes the last.
            slot = g.particlefirst;
            g.particlefirst = (g.particlefirst + 1) % MAXPARTICLES;
        }
        Particle& p = g.particles[slot];
        float z = float(gamerand(g.rand)) / 16383.5f - 1;
        float a = (float(gamerand(g.rand)) / 16383.5f - 1) * PI;
        p.vel[0] = speed * cosf(a);
        p.vel[1] = speed * sinf(a);
        p.vel[2] = speed * z;
        memcpy(p.pos, pos, sizeof p.pos);
        p.expiry = g.clock + PARTICLE_LIFE;
        p.color = color;
    }
}

void objectremove(ClientGame& g, int i) {
    if (i < 0 || i >= g.objectcount) return;
    // The last object fills the gap, so a loop that removes slot i must look at i again before
    // moving on. The model is not freed here.
    g.objects[i] = g.objects[--g.objectcount];
}

void piecesfree(ClientGame& g) {
    for (int i = 4; i < g.objectcount;) {
        if (g.objects[i].kind != OBJ_PIECE) {
            i++;
            continue;
        }
        free(g.objects[i].model);
        objectremove(g, i);
    }
}

void objectupdate(ClientGame& g) {
    for (int i = 4; i < g.objectcount;) {
        ModelInstance& o = g.objects[i];
        if (o.kind >= 0) {
            if (g.clock > o.timer) {
                explosion(g, o);
                objectremove(g, i);
                continue;
            }
            grenadefly(g, o);
        } else if (o.kind == OBJ_TRACER) {
            float step = g.frametime * TRACER_SPEED;
            for (int k = 0; k < 3; k++) {
                o.pos[k] += o.vel[k] * step;
                o.timer -= fabsf(o.vel[k] * step);
            }
            if (o.timer <= 0) {
                objectremove(g, i);
                continue;
            }
        } else if (o.kind == OBJ_PIECE) {
            if (pieceupdate(g, i)) continue;
        }
        i++;
    }
}

void particleupdate(ClientGame& g) {
    for (int i = 0; i < g.particlecount;) {
        int j = (g.particlefirst + i) % MAXPARTICLES;
        Particle& p = g.particles[j];
        if (g.clock > p.expiry) {
            // The first particle fills the gap and the ring's start moves on, so index i now means
            // the next slot. With first 10 and i 3, slot 13 takes slot 10's particle, already
            // moved this frame, and i leads to slot 14.
            p = g.particles[g.particlefirst];
            g.particlefirst = (g.particlefirst + 1) % MAXPARTICLES;
            g.particlecount--;
            continue;
        }
        p.vel[2] += g.frametime;
        float old[3] = {p.pos[0], p.pos[1], p.pos[2]};
        for (int k = 0; k < 3; k++) p.pos[k] += p.vel[k] * g.frametime * 32;
        int x = int(floorf(p.pos[0])), y = int(floorf(p.pos[1])), z = int(floorf(p.pos[2]));
        if (worldsolid(g, x, y, z)) {
            // Reverses the first axis, in the order z, x, y, that changed cell; unlike the
            // grenade's bounce, neighbouring cells are not looked at.
            if (z != int(floorf(old[2]))) p.vel[2] = -p.vel[2];
            else if (x != int(floorf(old[0]))) p.vel[0] = -p.vel[0];
            else if (y != int(floorf(old[1]))) p.vel[1] = -p.vel[1];
            memcpy(p.pos, old, sizeof old);
            for (float& v : p.vel) v *= 0.5f;
        }
        i++;
    }
}

void intelsturn(ClientGame& g) {
    for (int i = OBJ_BLUE_INTEL; i <= OBJ_GREEN_INTEL; i++) {
        ModelInstance& m = g.objects[i];
        anglestobasis(m.xaxis, m.yaxis, m.zaxis, g.frametime, 0, 0);
    }
}

void newpieces(ClientGame& g) {
    World& w = *g.world;
    piecerecheck(w);
    PieceFinder& f = *g.pieces;
    for (int i = f.npending - 1; i >= 0; i--) {
        PieceRecord& r = f.pending[i];
        if (r.handled) continue;
        // Marked before the checks below, so a piece that finds the object list full is not tried
        // again by this loop.
        r.handled = 1;
        if (g.objectcount >= MAXOBJECTS) continue;
        // Works in the free slot past the end. The count goes up at the end of the loop body, so a
        // piece given up on the way leaves no object behind.
        ModelInstance& o = g.objects[g.objectcount];
        memset(&o, 0, sizeof o);
        if (!pieceremove(w, i, &o)) continue;
        if (!o.model) continue;  // removed from the map, but no memory for its model
        gamesoundat(g, "wav/debris.wav", -300, o.pos);
        o.kind = OBJ_PIECE;
        o.timer = g.clock + PIECE_LIFE;
        memset(o.vel, 0, sizeof o.vel);
        randomaxis(g, o.spin);
        g.objectcount++;
    }
    pieceedgefix(w);
}
