// The 3D part of a frame: the world, then other players posed from their state, the world
// objects and the particles, then the HUD.
#include "client/game/draw.h"

#include <cmath>
#include <cstring>

#include "client/game/clientgame.h"
#include "client/game/control.h"
#include "client/game/players.h"
#include "client/render/renderer.h"

namespace {

constexpr float DRAW_RANGE2 = 16384.0f;   // squared horizontal distance drawn (128 units)

void setv(float out[3], float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// s must lie in 0 to 255, or it would spill into the neighbouring channel.
uint32_t grey(int s) { return uint32_t(s) << 16 | uint32_t(s) << 8 | uint32_t(s); }

// The held block takes the builder's colour scaled by the light.
uint32_t tintedcolor(int color, int s) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // 127 is neutral light: a channel of 200 stays 200 at s = 127, becomes 100 at 64, and
        // reaches 401 at 255, which is cut to 255 so that it cannot run into the next channel.
        int c = ((color >> shift) & 255) * s / 127;
        out |= uint32_t(c > 255 ? 255 : c) << shift;
    }
    return out;
}

float animangle(int tool, float t) {
    // t is negative and rises to 0 as the swing ends, since the caller passes clock minus
    // tooltimer. At t = -0.4 the spade is at -0.6 and the pickaxe at -1.2.
    switch (tool) {
    case TOOL_SPADE: return -t - 1;
    case TOOL_PICKAXE: return 3 * t;
    case TOOL_BLOCK: return t;
    case TOOL_WEAPON: return -0.5f * t;
    default: return 0.5f * (t + 3);
    }
}

// Poses the body parts of a live player at its eye and draws them with the held item.
void poseplayer(ClientGame& g, Player& p, int s) {
    RenderState& r = *g.render;
    // A level heading made by turning strafe a quarter circle, flipped if its y sign disagrees
    // with the view. Torso and legs use it to stay upright while head and arms follow the full
    // pitch.
    float h[2] = {p.strafe[1], -p.strafe[0]};
    if ((h[1] >= 0) != (p.forward[1] >= 0)) h[0] = -h[0], h[1] = -h[1];
    bool crouched = p.key_crouch != 0;
    ModelInstance& head = p.models[PM_HEAD];
    ModelInstance& torso = p.models[PM_TORSO];
    ModelInstance& arms = p.models[PM_ARMS];
    float rx = -0.1f * p.strafe[0], ry = -0.1f * p.strafe[1];
    for (ModelInstance* m : {&head, &torso, &arms, &p.models[PM_LEG1], &p.models[PM_LEG2], &p.models[PM_INTEL]}) {
        m->xaxis[0] = rx;
        m->xaxis[1] = ry;
    }
    setv(head.pos, p.eye[0], p.eye[1], p.eye[2] + 0.3f);
    for (int i = 0; i < 3; i++) {
        head.yaxis[i] = 0.1f * p.forward[i];
        head.zaxis[i] = 0.1f * p.down[i];
    }
    memcpy(torso.pos, head.pos, sizeof torso.pos);
    torso.yaxis[0] = 0.1f * h[0];
    torso.yaxis[1] = 0.1f * h[1];
    setv(arms.pos, head.pos[0], head.pos[1], p.eye[2] + (crouched ? 0.4f : 0.5f));
    memcpy(arms.yaxis, head.yaxis, sizeof arms.yaxis);
    memcpy(arms.zaxis, head.zaxis, sizeof arms.zaxis);
    // The tool swing below rotates the arms in place, so the z left by an earlier frame is
    // replaced from the head, which is not rotated. The legs take theirs from the torso for the
    // same reason.
    arms.xaxis[2] = head.xaxis[2];
    for (int leg = 0; leg < 2; leg++) {
        ModelInstance& l = p.models[PM_LEG1 + leg];
        float side = leg == 0 ? -0.25f : 0.25f;
        setv(l.pos, p.eye[0] + side * p.strafe[0], p.eye[1] + side * p.strafe[1], p.eye[2] + (crouched ? 0.7f : 1.1f));
        if (crouched) {
            // Crouched legs shift back against the heading, and the smaller z offset above brings
            // them closer to the eye.
            l.pos[0] -= 0.3f * h[0];
            l.pos[1] -= 0.3f * h[1];
        }
        memcpy(l.yaxis, torso.yaxis, sizeof l.yaxis);
        memcpy(l.zaxis, torso.zaxis, sizeof l.zaxis);
        l.xaxis[2] = torso.xaxis[2];
    }
    if (p.has_intel) {
        ModelInstance& in = p.models[PM_INTEL];
        setv(in.pos, p.eye[0] - 0.3f * h[0], p.eye[1] - 0.3f * h[1], p.eye[2] + (crouched ? 0.5f : 1.0f));
        memcpy(in.yaxis, torso.yaxis, sizeof in.yaxis);
        memcpy(in.zaxis, torso.zaxis, sizeof in.zaxis);
        in.xaxis[2] = torso.xaxis[2];
        drawmodel(r, in, true, nullptr);
    }
    if (fabsf(p.vel[0]) > 0.01f || fabsf(p.vel[1]) > 0.01f) {
        float ph = float(g.ticks & 511) - 255.5f, k = crouched ? 0.028f : 0.016f;
        // Speed along the view swings the legs forwards and back, and speed along strafe swings
        // them sideways. A standing player skips this and keeps straight legs.
        float a = ph * (p.forward[0] * p.vel[0] + p.forward[1] * p.vel[1]) * k;
        float b = ph * (p.strafe[0] * p.vel[0] + p.strafe[1] * p.vel[1]) * k;
        // The sign flips whenever the ramp restarts, which joins the ramps without a jump: tick
        // 511 gives 255.5 * -1 and tick 512 gives -255.5 * 1, both -255.5. The two legs use
        // opposite signs.
        float sgn = (g.ticks & 1023) > 511 ? 1.0f : -1.0f;
        ModelInstance& l1 = p.models[PM_LEG1];
        ModelInstance& l2 = p.models[PM_LEG2];
        anglestobasis(l1.xaxis, l1.yaxis, l1.zaxis, 0, sgn * a, -sgn * b);
        anglestobasis(l2.xaxis, l2.yaxis, l2.zaxis, 0, -sgn * a, sgn * b);
    }
    if (g.clock < p.tooltimer)
        anglestobasis(arms.xaxis, arms.yaxis, arms.zaxis, 0, animangle(p.tool, float(g.clock - p.tooltimer)), 0);
    ModelInstance& held = p.models[PM_HELD];
    // Copied after the swing, so the held item moves with the arms, at 0.65 of their scale.
    memcpy(held.pos, arms.pos, sizeof held.pos);
    for (int i = 0; i < 3; i++) {
        held.xaxis[i] = arms.xaxis[i] * 0.65f;
        held.yaxis[i] = arms.yaxis[i] * 0.65f;
        held.zaxis[i] = arms.zaxis[i] * 0.65f;
    }
    for (ModelInstance* m : {&head, &torso, &arms, &p.models[PM_LEG1], &p.models[PM_LEG2]}) drawmodel(r, *m, true, nullptr);
    // The tint is changed only after the body parts are drawn; drawplayers restores the default
    // afterwards.
    if (p.tool == TOOL_BLOCK) r.modeltint = tintedcolor(p.color, s);
    drawmodel(r, held, true, nullptr);
}

}  // namespace

int shadebelow(const ClientGame& g, const float p[3]) {
    const VoxelMap& m = g.world->map;
    // x and y wrap round the map edges through the mask, while z is clamped to the column. A point
    // above the map therefore starts its search at layer 0.
    int x = int(p[0]) & (MAP_SIZE - 1), y = int(p[1]) & (MAP_SIZE - 1);
    int z = int(p[2]);
    if (z < 0) z = 0;
    if (z > MAP_DEPTH - 1) z = MAP_DEPTH - 1;
    int top = colfloor(m, x, y, z);
    const uint32_t* c = voxsurface(const_cast<VoxelMap&>(m), x, y, top);
    return c ? int(*c >> 24) : 127;
}

void drawplayers(ClientGame& g) {
    RenderState& r = *g.render;
    const Player& me = g.players[g.local];
    for (int i = 0; i < MAXPLAYERS; i++) {
        Player& p = g.players[i];
        if (!p.ingame || i == g.local) continue;
        float dx = p.eye[0] - me.eye[0], dy = p.eye[1] - me.eye[1];
        if (dx * dx + dy * dy > DRAW_RANGE2) {
            // Out of range clears all three flags; a player in range but off the screen keeps
            // nearby at 1.
            p.nearby = p.onscreen = p.aimedat = 0;
            continue;
        }
        p.nearby = 1;
        float centre[3] = {p.eye[0], p.eye[1], p.eye[2] + 1};
        int x0, y0, x1, y1;
        projectbox(r, centre, x0, y0, x1, y1);
        if (x1 < 0 || y1 < 0 || x0 >= g.xres || y0 >= g.yres) {
            p.onscreen = p.aimedat = 0;
            continue;
        }
        p.onscreen = 1;
        int cx = g.xres / 2, cy = g.yres / 2;
        // Aimed at means that the screen centre lies strictly inside the projected box. It is a
        // box test, not a check for walls in between.
        p.aimedat = x0 < cx && cx < x1 && y0 < cy && cy < y1;
        int s = shadebelow(g, p.eye);
        r.modeltint = grey(s);
        if (!p.alive) {
            float h[2] = {p.strafe[1], -p.strafe[0]};
            if ((h[1] >= 0) != (p.forward[1] >= 0)) h[0] = -h[0], h[1] = -h[1];
            ModelInstance& d = p.models[PM_DEAD];
            // The body of a dead player is one model at the eye, turned to the same level heading
            // that poseplayer uses.
            memcpy(d.pos, p.eye, sizeof d.pos);
            d.xaxis[0] = -0.1f * p.strafe[0];
            d.xaxis[1] = -0.1f * p.strafe[1];
            d.yaxis[0] = 0.1f * h[0];
            d.yaxis[1] = 0.1f * h[1];
            drawmodel(r, d, true, nullptr);
        } else {
            poseplayer(g, p, s);
        }
        r.modeltint = MODELTINT_DEFAULT;
    }
}

void drawobjects(ClientGame& g) {
    RenderState& r = *g.render;
    const Player& me = g.players[g.local];
    r.modeltint = MODELTINT_DEFAULT;
    for (int i = g.objectcount - 1; i >= 0; i--) {
        const ModelInstance& o = g.objects[i];
        if (o.kind <= OBJ_CARRIED || !o.model) continue;
        float dx = o.pos[0] - me.eye[0], dy = o.pos[1] - me.eye[1];
        // The cheap distance test comes first, so far objects skip the view test.
        if (dx * dx + dy * dy > DRAW_RANGE2 || !modelinview(r, o)) continue;
        drawmodel(r, o, true, nullptr);
    }
}

void drawparticles(ClientGame& g) {
    for (int i = 0; i < g.particlecount; i++) {
        // The particles form a ring: when particlefirst is the last slot, i = 1 wraps to slot 0.
        const Particle& p = g.particles[(g.particlefirst + i) % MAXPARTICLES];
        // The size shrinks with the time left: 2 s gives (2 + 0.5) * 0.2 = 0.5, and at expiry 0.1
        // remains.
        drawparticle(*g.render, p.pos, (float(p.expiry - g.clock) + 0.5f) * 0.2f, p.color);
    }
}

bool drawframe(ClientGame& g, uint8_t* pixels, int pitch) {
    RenderState& r = *g.render;
    // The frame must be bound first because everything below draws into it; on refusal nothing is
    // drawn and the frame counter stays put.
    if (!voxsetframebuffer(r, pixels, pitch, g.xres, g.yres)) return false;
    const Player& me = g.players[g.local];
    // The sight doubles the focal length, which magnifies the view two times.
    int focal = g.gunsight ? g.xres : g.xres / 2;
    float view[3] = {me.eye[0], me.eye[1], me.eye[2]};
    // Only the drawing position is moved; me.eye stays as it is for the distance tests and the
    // reshading.
    if (!me.alive && !g.joining) deathview(g, me.eye, view);
    setviewcamera(r, view, me.strafe, me.down, me.forward, g.xres / 2, g.yres / 2, focal);
    r.rayspacing = g.rayspacing;
    renderworld(r, g.world->map);
    g.framecounter++;
    // The second argument runs from -16 to 15 and starts again every 32 frames.
    mapreshade(g.world->map, (g.framecounter & 31) - 16, me.eye[0], me.eye[1], me.forward[0], me.forward[1]);
    drawplayers(g);
    drawobjects(g);
    drawparticles(g);
    drawhud(g);
    return true;
}

void drawprogress(ClientGame& g, uint8_t* pixels, int pitch, int packets) {
    RenderState& r = *g.render;
    if (!voxsetframebuffer(r, pixels, pitch, g.xres, g.yres)) return;
    // The line grows one pixel per map row from 256 left of the centre, so 512 rows end 256 to the
    // right of it.
    int x = g.xres / 2 - 256, y = g.yres / 2;
    drawscreenline(r, x, y, x + packets, y);
    drawtext(r, g.xres / 2 - 72, g.yres / 2 - 10, "Downloading Map (Esc to Quit)", 0xFFFFFFFF);
}
