// The HUD over the 3D view: crosshair or gunsight, carried Intel, first-person item, palette,
// counters, health, team mate name, map view or corner minimap, selection screens, controls
// help, score board, chat entry and the text feed.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/game/clientgame.h"
#include "client/game/control.h"
#include "client/game/draw.h"
#include "client/game/feed.h"
#include "client/game/input.h"
#include "client/game/minimap.h"
#include "client/game/net.h"
#include "client/game/tools.h"
#include "client/render/renderer.h"
#include "common/protocol/messages.h"

namespace {

constexpr int FIX = 65536;                 // 16.16 fixed point of drawimage
constexpr uint32_t WHITE = 0xFFFFFFFF, RED = 0xFF0000, BLUE = 0x0000FF, GREEN = 0x00FF00;
// Pixels of one big glyph; the glyphs follow one another in g.knumb.
constexpr int GLYPH_W = 24, GLYPH_H = 32;

// Our signals beside the classic HUD.
constexpr float HITMARKER_TIME = 0.3f;     // s the hit marker shows after an own shot hits
constexpr float DAMAGEFLASH_TIME = 0.4f;   // s the red edge fades over after damage
constexpr int DAMAGEFLASH_EDGE = 12;       // pixels of the red edge
constexpr int DAMAGEFLASH_ALPHA = 160;     // its opacity when it starts (of 255)
constexpr float RESPAWN_SECONDS = 5.0f;    // the server respawns the dead after this long
constexpr uint32_t HITMARKER = 0xFFFFFFFF;
constexpr uint32_t OWNROW = 0xA0000000;      // a dark bar behind the own score row
constexpr uint32_t SOLIDPIXEL = 0xFFFFFFFF;  // one white pixel, tinted and stretched into boxes

// The turning angle of a model that spins at one radian a second: the game time taken modulo
// a full turn first, so the turn stays smooth when the time has grown past a float's precision.
float spinangle(double clock) { return float(std::fmod(clock, 2 * M_PI)); }

// Draws w by h pixels so that the image point (hotx, hoty) lands on screen pixel (x, y). Callers
// use whole screen pixels and plain scales; the conversion to fixed point happens only here.
void image(ClientGame& g, int x, int y, const uint32_t* px, int w, int h, float hotx, float hoty, uint32_t colour,
           float scalex = 1, float scaley = 1) {
    // An image without pixels is skipped, so callers need not check for it.
    if (!px) return;
    drawimage(*g.render, x * FIX, y * FIX, px, w * 4, w, h, int(hotx * FIX), int(hoty * FIX), int(scalex * FIX),
              int(scaley * FIX), colour);
}

void image(ClientGame& g, int x, int y, const Image& im, float hotx, float hoty) {
    image(g, x, y, im.pixels, im.width, im.height, hotx, hoty, WHITE);
}

// A box of colour (alpha in the top byte blends it over the frame).
void fillbox(ClientGame& g, int x, int y, int w, int h, uint32_t colour) {
    if (w > 0 && h > 0) image(g, x, y, &SOLIDPIXEL, 1, 1, 0, 0, colour, float(w), float(h));
}

// A line of text centred on x.
void centredtext(ClientGame& g, int x, int y, const char* text, uint32_t colour) {
    // A character is 6 pixels wide, so half the text is 3 pixels per character.
    drawtext(*g.render, x - 3 * int(strlen(text)), y, text, colour);
}

// One big glyph with its top-left corner at (x, y): digits, anything else glyph 10.
void bigglyph(ClientGame& g, int x, int y, char c, uint32_t colour) {
    if (!g.knumb.pixels) return;
    // Each glyph takes 24 * 32 = 768 pixels, so '3' starts at pixel 2304. Glyph 10 serves as the
    // dash in texts such as "10-50".
    int k = c >= '0' && c <= '9' ? c - '0' : 10;
    image(g, x, y, g.knumb.pixels + k * GLYPH_W * GLYPH_H, GLYPH_W, GLYPH_H, 0, 0, colour);
}

// Right-aligned at the bottom of the screen: two glyphs with right = 800 start at 752 and 776, so
// the last one ends at right.
void bigtextright(ClientGame& g, const char* text, int right, uint32_t colour) {
    int n = int(strlen(text));
    for (int i = 0; i < n; i++) bigglyph(g, right - GLYPH_W * (n - i), g.yres - GLYPH_H, text[i], colour);
}

// Glyph k of n at x = centre - 12 n + 24 k.
void bigtextcentred(ClientGame& g, const char* text, int centre, int top, uint32_t colour) {
    int n = int(strlen(text));
    for (int k = 0; k < n; k++) bigglyph(g, centre - 12 * n + GLYPH_W * k, top, text[k], colour);
}

// Places a model in the space of hudcamera and resets its whole basis, so a turn by anglestobasis
// has to come after this call.
void hudinstance(ModelInstance& m, KV6Model* model, float x, float y, float z, float scale) {
    m.model = model;
    m.pos[0] = x;
    m.pos[1] = y;
    m.pos[2] = z;
    // Clears nine floats from xaxis on, which relies on xaxis, yaxis and zaxis lying next to each
    // other in ModelInstance.
    memset(m.xaxis, 0, sizeof(float) * 9);
    // The model's x is mirrored, its y points into the screen and its z points down the screen.
    m.xaxis[0] = -scale;
    m.yaxis[2] = scale;
    m.zaxis[1] = scale;
}

// A fixed camera 0.1 behind the origin, looking along +z with y down, so HUD models stay put
// however the player looks. A model at z has depth z + 0.1, and its distance from the screen
// centre is x / depth in units of half the screen width.
void hudcamera(ClientGame& g) {
    static constexpr float pos[3] = {0, 0, -0.1f}, right[3] = {1, 0, 0}, down[3] = {0, 1, 0}, fwd[3] = {0, 0, 1};
    setviewcamera(*g.render, pos, right, down, fwd, g.xres / 2, g.yres / 2, g.xres / 2);
}

void crosshair(ClientGame& g, const Player& me) {
    if (!g.gunsight) {
        image(g, g.xres / 2, g.yres / 2, g.target, 8, 8);
        return;
    }
    const Weapon& w = playergun(g, me);
    const Image* sight = static_cast<const Image*>(w.scope);
    if (!sight || !sight->pixels) return;
    float s = 1;
    // The sight swells while the gun waits for its next shot: with a full shotdelay left the
    // factor is 1.25, with half of it left 1.125, and then 1.
    if (me.tooltimer > g.clock) s = 1 + 0.25f * float(me.tooltimer - g.clock) / w.shotdelay;
    // The sight is laid out for an 800 by 600 screen with its centre at (400, 300); at 1600 by
    // 1200 it is drawn at twice its size.
    image(g, g.xres / 2, g.yres / 2, sight->pixels, sight->width, sight->height, 400, 300, WHITE,
          float(g.xres) / 800.0f * s, float(g.yres) / 600.0f * s);
}

// Four short diagonal strokes around the crosshair while an own shot has just hit a player.
void hitmarker(ClientGame& g) {
    if (g.clock - g.hitmarkertime >= HITMARKER_TIME) return;
    int cx = g.xres / 2, cy = g.yres / 2;
    // Each stroke is six overlapping 2 by 2 boxes. A box grows right and down from its corner, so
    // those on the left or top move back one pixel: i = 5 covers cx + 5 and cx + 6 on one side, cx
    // - 6 and cx - 5 on the other.
    for (int i = 5; i <= 10; i++)
        for (int sx = -1; sx <= 1; sx += 2)
            for (int sy = -1; sy <= 1; sy += 2) fillbox(g, cx + sx * i - (sx < 0), cy + sy * i - (sy < 0), 2, 2, HITMARKER);
}

// A red edge round the screen that fades out after damage.
void damageflash(ClientGame& g) {
    float t = g.clock - g.damagetime;
    if (t < 0 || t >= DAMAGEFLASH_TIME) return;
    // The opacity falls in a straight line: 160 at the start, 80 after 0.2 s, and below 1, thus 0,
    // in the last 2.5 ms.
    uint32_t alpha = uint32_t(float(DAMAGEFLASH_ALPHA) * (1 - t / DAMAGEFLASH_TIME)) & 255;
    if (!alpha) return;
    uint32_t red = alpha << 24 | 0xFF0000;
    int e = DAMAGEFLASH_EDGE;
    fillbox(g, 0, 0, g.xres, e, red);
    fillbox(g, 0, g.yres - e, g.xres, e, red);
    // The side strips leave out the top and bottom edges; otherwise the corners would be blended
    // twice and look darker.
    fillbox(g, 0, e, e, g.yres - 2 * e, red);
    fillbox(g, g.xres - e, e, e, g.yres - 2 * e, red);
}

// The seconds until the server brings a dead player back.
void respawncount(ClientGame& g) {
    // Rounded up, so 4.2 s left shows 5 and the count never shows 0; after that the other text
    // stays until the player is alive again.
    float left = RESPAWN_SECONDS - (g.clock - g.deathtime);
    char text[32];
    if (left > 0) snprintf(text, sizeof text, "Respawn in %d", int(ceilf(left)));
    else snprintf(text, sizeof text, "Respawning...");
    centredtext(g, g.xres / 2, g.yres / 2 + 40, text, WHITE);
}

void carriedintel(ClientGame& g, const Player& me) {
    if (!me.has_intel) return;
    // A player carries the other team's Intel, so team 0 sees the MODEL_INTEL_G model. At depth
    // 0.025 it sits 0.8 of the half width left of the centre.
    hudinstance(g.hudmodel, g.models[me.team == 0 ? MODEL_INTEL_G : MODEL_INTEL_B], -0.02f, 0, -0.075f, 0.0005f);
    drawmodel(*g.render, g.hudmodel, false, nullptr);
}

// tool must be 0..4. The -1 holds the weapon's place in the table and is not read, since the gun's
// model comes from playergun.
int firstpersonmodel(const ClientGame& g, const Player& me, int tool) {
    static constexpr int models[5] = {MODEL_SPADE, MODEL_PICKAXE, MODEL_BLOCK, -1, MODEL_GRENADE};
    return tool == TOOL_WEAPON ? playergun(g, me).fpmodel : models[tool];
}

// Scales each colour channel by s / 127.5 and caps it at 255: a channel of 200 becomes 100 with s
// = 64 and 255 with s = 255. The top byte of the result is 0.
uint32_t lit(int color, int s) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int c = int(float((color >> shift) & 255) * float(s) / 127.5f);
        out |= uint32_t(c > 255 ? 255 : c) << shift;
    }
    return out;
}

// The strip of available items shown while a new selection settles. It has the default light,
// so the block shows the selected colour itself, not darkened by the ground under the eye.
void itemstrip(ClientGame& g, const Player& me) {
    // Both rows give the same screen columns. The chosen item is at depth 0.05 and the others at
    // 0.1, so -0.045 and -0.09 both land 0.9 of the half width to the left, with the chosen item
    // twice as large.
    static constexpr float chosen[5] = {-0.045f, -0.04f, -0.035f, -0.025f, -0.015f};
    static constexpr float others[5] = {-0.09f, -0.08f, -0.07f, -0.05f, -0.03f};
    RenderState& r = *g.render;
    for (int t = 0; t < 5; t++) {
        if (!toolavailable(me, t)) continue;
        bool sel = t == g.selectedtool;
        hudinstance(g.hudmodel, g.models[firstpersonmodel(g, me, t)], sel ? chosen[t] : others[t], sel ? -0.025f : -0.06f,
                    sel ? -0.05f : 0, 0.0005f);
        anglestobasis(g.hudmodel.xaxis, g.hudmodel.yaxis, g.hudmodel.zaxis, spinangle(g.clock), 0, 0);
        r.modeltint = t == TOOL_BLOCK ? uint32_t(g.selectedcolor) : MODELTINT_DEFAULT;
        drawmodel(r, g.hudmodel, false, nullptr);
    }
    // The tint is renderer state that stays set, so it is put back for the models drawn later.
    r.modeltint = MODELTINT_DEFAULT;
}

// Builds the held item's offset from several parts (selection, mouse, fall, walk, tool use), then
// draws it once. x is right, y down and z away from the eye.
void firstperson(ClientGame& g, Player& me) {
    RenderState& r = *g.render;
    int s = shadebelow(g, me.eye);
    float x = 0, y = 0, z = 0;
    // While a new selection settles, the item comes in from the lower right: with 0.5 s left it is
    // 0.25 off on both axes, with none left it is in place.
    float w = float(g.toolready - g.clock);
    if (w > 0) {
        itemstrip(g, me);
        x = y = w / 2;
    }
    // The item rests 0.05 right and down and lags behind the mouse: a move of 25 to the right
    // shifts it 0.01 to the left.
    x += 0.05f - float(g.input.mousedx) * 0.0004f;
    y += 0.05f - float(g.input.mousedy) * 0.0004f;
    // z grows downward in the world, so a falling player sees the item rise and a jumping one sees
    // it sink.
    if (me.airborne) y -= me.vel[2] * 0.03f;
    // Walking bob: the ramp runs from -255.5 to 255.5 in 512 ms, and flipping its sign in every
    // other half makes it swing back without a jump, once per 1024 ms. The faster horizontal axis
    // sets its size, so it is zero when standing.
    z = (float(g.ticks & 511) - 255.5f) * fmaxf(fabsf(me.vel[0]), fabsf(me.vel[1])) / 6000.0f;
    if ((g.ticks & 1023) < 512) z = -z;
    float t = float(me.tooltimer - g.clock);
    float turn[3] = {0, 0, 0};
    int tool = g.selectedtool;
    if (tool == TOOL_SPADE && me.tooltimer != 0) {
        // The swing by time left t: b rises to 0.4 as t goes from 1 to 0.6, a rises to 0.3 by t =
        // 0.3, both hold until 0.1 and then return to 0 together. The pieces meet at their
        // borders, so the spade does not jump.
        float a, b;
        if (t >= 0.6f) a = 0, b = 1 - t;
        else if (t >= 0.3f) a = 0.6f - t, b = 0.4f;
        else if (t >= 0.1f) a = 0.3f, b = 0.4f;
        else a = 3 * t, b = 4 * t;
        x -= a / 16;
        y += b / 32;
        z += a / 4;
        turn[1] = -b / 0.32f;
        turn[2] = -b;
    } else if (tool == TOOL_PICKAXE && t > 0) {
        // The pickaxe is thrown furthest right after the stroke and comes back evenly as t runs
        // out.
        x -= t / 16;
        z += t / 4;
        turn[1] = -t;
    } else if (tool == TOOL_WEAPON) {
        // crosshair draws the sight instead of the gun. The tint has not been changed yet, so
        // nothing needs restoring here.
        if (g.gunsight) return;
        if (t > 0) {
            x += t / 32;
            y += t / 32;
            z -= t / 32;
            turn[1] = t / 4;
        }
    } else if (tool == TOOL_GRENADE && me.tooltimer != 0) {
        // The longer since g.grenadepinned, the further the grenade moves right and up: 0.25 on
        // each axis after 2 s.
        float p = float(g.clock - g.grenadepinned);
        x += p / 8;
        y -= p / 8;
    }
    hudinstance(g.hudmodel, g.models[firstpersonmodel(g, me, tool)], x, y, z, 0.005f);
    if (turn[1] != 0 || turn[2] != 0) anglestobasis(g.hudmodel.xaxis, g.hudmodel.yaxis, g.hudmodel.zaxis, turn[0], turn[1], turn[2]);
    // The block shows the selected colour under the local light; other items get s in all three
    // channels, so 127 gives 0x7F7F7F. s has to fit in a byte, or it would spill into the next
    // channel.
    r.modeltint = tool == TOOL_BLOCK ? lit(g.selectedcolor, s) : uint32_t(s) * 0x010101u;
    drawmodel(r, g.hudmodel, false, me.forward);
    r.modeltint = MODELTINT_DEFAULT;
}

// The chosen tool or colour goes to the server once the selection has settled.
void toolandcolorsend(ClientGame& g, Player& me) {
    // Waiting here means that running through several tools sends only the one finally chosen.
    if (g.toolready > g.clock) return;
    // At most one message goes out per frame: if both changed, the colour follows on a later
    // frame. The value is copied into me first, so it is not sent again.
    if (g.selectedtool != me.tool) {
        me.tool = g.selectedtool;
        sendtool(g, me.tool);
    } else if (g.selectedcolor != me.color) {
        me.color = g.selectedcolor;
        sendcolor(g, me.color);
    }
}

void palette(ClientGame& g) {
    image(g, g.xres - 64, g.yres - 64, g.paletteimage, 64, 64, 0, 0, WHITE);
    // A negative cursor means that no cell is marked.
    if (g.palettecursor < 0) return;
    const uint32_t* cursor = (g.ticks & 511) < 255 ? g.cursorwhite : g.cursorblack;
    // The palette has 8 by 8 cells of 8 pixels, counted row by row: cell 10 is column 2, row 1, at
    // (xres - 48, yres - 56).
    image(g, g.xres - 64 + 8 * (g.palettecursor & 7), g.yres - 64 + 8 * (g.palettecursor / 8), cursor, 8, 8, 0, 0, WHITE);
}

void counters(ClientGame& g, const Player& me) {
    // The text stays empty for a tool without a count, such as the spade, and then no counter is
    // drawn.
    char text[32] = "";
    switch (g.selectedtool) {
    case TOOL_WEAPON: snprintf(text, sizeof text, "%d-%d", me.clip, me.reserve); break;
    case TOOL_PICKAXE:
    case TOOL_BLOCK: snprintf(text, sizeof text, "%d", me.blocks); break;
    case TOOL_GRENADE: snprintf(text, sizeof text, "%d", me.grenades); break;
    default: break;
    }
    // With the block tool the number ends further left, to keep clear of the palette.
    if (text[0]) bigtextright(g, text, g.selectedtool == TOOL_BLOCK ? g.xres - 64 : g.xres - 4, WHITE);
    snprintf(text, sizeof text, "%d", me.health);
    // White at 100 health; each lost point takes 1 from red and 2 from green and blue, so 0 health
    // gives 0xFF9B3737.
    bigtextcentred(g, text, g.xres / 2, g.yres - GLYPH_H, ~(uint32_t(100 - me.health) * 0x010202u));
}

void matename(ClientGame& g, const Player& me) {
    for (int i = 0; i < MAXPLAYERS; i++) {
        const Player& p = g.players[i];
        // Only the first matching slot is named, even if several team mates are marked as aimed
        // at.
        if (!p.ingame || i == g.local || p.team != me.team || !p.aimedat) continue;
        int len = int(strlen(p.name));
        drawtext(*g.render, (g.xres - 6 * len) / 2, g.yres - g.yres / 4, p.name, p.team == 0 ? BLUE : GREEN);
        return;
    }
}

void mapview(ClientGame& g, const Player& me) {
    RenderState& r = *g.render;
    // The map is drawn one pixel per block around the screen centre, so adding ox and oy turns a
    // map position into a screen position.
    int ox = g.xres / 2 - 256, oy = g.yres / 2 - 256;
    image(g, g.xres / 2, g.yres / 2, g.minimap, MAP_SIZE, MAP_SIZE, 256, 256, 0);
    int enemybase = me.team == 0 ? OBJ_GREEN_BASE : OBJ_BLUE_BASE;
    for (int i = 0; i < 4; i++) {
        const ModelInstance& o = g.objects[i];
        // A carried Intel has no resting place to show, and the enemy base is not pointed out
        // either.
        if (o.kind == OBJ_CARRIED || i == enemybase) continue;
        int px = int(o.pos[0]) + ox, py = int(o.pos[1]) + oy;
        // z grows downward, so dz > 10 means more than 10 blocks below the eye. Objects within 10
        // blocks of the player's height get no arrow.
        float dz = o.pos[2] - me.eye[2];
        if (dz > 10) image(g, px, py + 4, g.arrowdown, 7, 4, 3.5f, 0, WHITE);
        else if (dz < -10) image(g, px, py - 4, g.arrowup, 7, 4, 3.5f, 3, WHITE);
    }
    // Wall-clock seconds, the same clock the capture handler uses when it sets the end of the
    // reveal.
    bool reveal = int64_t(time(nullptr)) < g.intelreveal;
    for (int i = 0; i < MAXPLAYERS; i++) {
        const Player& p = g.players[i];
        if (i == g.local || !p.ingame || !p.alive) continue;
        // Team mates always get an icon, enemies only during the reveal; a null icon draws
        // nothing.
        const Image* icon = p.team == me.team ? &g.iconmate : reveal ? &g.iconenemy : nullptr;
        if (icon) image(g, int(p.eye[0]) + ox, int(p.eye[1]) + oy, *icon, 3.5f, 3.5f);
    }
    char label[2] = {0, 0};
    for (int k = 0; k < 8; k++) {
        label[0] = char('A' + k);
        // Labels sit at the middle of 64-pixel cells: the first middle is 224 left of the centre,
        // less 3 for half a character, which gives 227.
        drawtext(r, g.xres / 2 - 227 + 64 * k, g.yres / 2 - 263, label, WHITE);
        label[0] = char('1' + k);
        drawtext(r, g.xres / 2 - 263, g.yres / 2 - 227 + 64 * k, label, WHITE);
    }
    int mx = int(me.eye[0]) + ox, my = int(me.eye[1]) + oy;
    // The heading line is 8 pixels long for a level view and shorter when looking up or down. The
    // icon is drawn after it and covers its start.
    drawscreenline(r, mx, my, mx + int(8 * me.forward[0]), my + int(8 * me.forward[1]));
    image(g, mx, my, g.iconown, 3.5f, 3.5f);
}

void cornermap(ClientGame& g, const Player& me) {
    minimapwindow(g);
    image(g, g.xres - 128, 0, g.minimapwindow, 128, 128, 0, 0, 0);
    // The local player is the middle of the 128 by 128 window, and everything else is placed
    // relative to that point.
    int cx = g.xres - 64, cy = 64;
    drawscreenline(*g.render, cx, cy, cx + int(8 * me.forward[0]), cy + int(8 * me.forward[1]));
    image(g, cx, cy, g.iconown, 3.5f, 3.5f);
    for (int i = 0; i < MAXPLAYERS; i++) {
        const Player& p = g.players[i];
        if (i == g.local || !p.ingame || !p.alive || !p.nearby || p.team != me.team) continue;
        // Both positions are cut to whole blocks before subtracting, so 100.9 and 100.1 give 0.
        // The limits that follow keep the middle of each icon inside the window.
        int dx = int(p.eye[0]) - int(me.eye[0]), dy = int(p.eye[1]) - int(me.eye[1]);
        if (dx > -64 && dx < 64 && dy > -64 && dy < 64) image(g, cx + dx, cy + dy, g.iconmate, 3.5f, 3.5f);
    }
}

void selectionscreens(ClientGame& g) {
    // If both screens are set, the team screen is the one shown, as every choice below tests
    // teamscreen first.
    if (!g.teamscreen && !g.weaponscreen) return;
    int lx = g.xres / 4 - 100, rx = g.xres - g.xres / 4 - 100, ty = g.yres - g.yres / 4;
    int left = g.teamscreen ? MODEL_TEAM_B : MODEL_SEMI, right = g.teamscreen ? MODEL_TEAM_G : MODEL_SMG;
    // Both sets land in the same place: 0.006 at depth 0.0125 and 0.012 at depth 0.025 are each
    // 0.48 of the half width from the centre, above the texts. The team models are twice as near
    // and so appear twice as large.
    float px = g.teamscreen ? 0.006f : 0.012f, py = g.teamscreen ? 0.005f : 0.01f, pz = g.teamscreen ? -0.0875f : -0.075f;
    for (int side = 0; side < 2; side++) {
        hudinstance(g.hudmodel, g.models[side ? right : left], side ? px : -px, py, pz, 0.0005f);
        anglestobasis(g.hudmodel.xaxis, g.hudmodel.yaxis, g.hudmodel.zaxis, spinangle(g.clock), 0, 0);
        drawmodel(*g.render, g.hudmodel, false, nullptr);
    }
    drawtext(*g.render, lx, ty, g.teamscreen ? "Press 1 to join the Blue Team" : "Press 1 to select the Semi-Auto Rifle", RED);
    drawtext(*g.render, rx, ty, g.teamscreen ? "Press 2 to join the Green Team" : "Press 2 to select the Submachine Gun", RED);
    // The server kills a player who changes team or weapon during the game.
    if (!g.joining)
        centredtext(g, g.xres / 2, ty + 20, g.teamscreen ? "Changing team now costs a life" : "Changing weapon now costs a life",
                    WHITE);
}

void controlshelp(ClientGame& g) {
    static const char* const lines[] = {
        "Controls...",
        "Change Team: COMMA  Change Weapon: PERIOD",
        "Movement: W,S,A,D  Jump: SPACE  Crouch: CTRL",
        "Walk: SHIFT  Fire: L.MOUSE  Gunsight: R.MOUSE",
        "Reload: R  Scores: TAB  Allchat: T  Teamchat: Y",
        "Color Select: ARROWS  Color Sample: R.MOUSE",
        "Weapons: 1-5 or MOUSEWHEEL  Map: M  Quit: ESC",
    };
    // The count must match the number of lines above; the last one starts 20 pixels above the
    // bottom.
    for (int i = 0; i < 7; i++) drawtext(*g.render, g.xres / 2 - 129, g.yres - 80 + 10 * i, lines[i], WHITE);
}

void scoreboard(ClientGame& g) {
    char text[32];
    for (int team = 0; team < 2; team++) {
        snprintf(text, sizeof text, "%d-%d", g.captures[team], g.cap_limit);
        int centre = team == 0 ? g.xres / 4 : 3 * g.xres / 4;
        bigtextcentred(g, text, centre, g.yres / 8, team == 0 ? 0xFF0000FF : 0xFF00FF00);
    }
    for (int team = 0; team < 2; team++) {
        int c = team == 0 ? g.xres / 4 : g.xres - g.xres / 4;
        uint32_t colour = team == 0 ? BLUE : GREEN;
        drawtext(*g.render, c - 57, g.yres / 4 - 12, "#", colour);
        drawtext(*g.render, c - 39, g.yres / 4 - 12, "Name", colour);
        drawtext(*g.render, c + 57, g.yres / 4 - 12, "Score", colour);
    }
    int rows[2] = {0, 0};
    for (int i = 0; i < MAXPLAYERS; i++) {
        const Player& p = g.players[i];
        // The team is also the index into rows, so a player with any other team value must be
        // skipped here.
        if (!p.ingame || (p.team != 0 && p.team != 1)) continue;
        int c = p.team == 0 ? g.xres / 4 : g.xres - g.xres / 4;
        // Rows fill in slot order, not by score, and each team counts its own: a team's third
        // player is 20 pixels below its first.
        int y = g.yres / 4 + 10 * rows[p.team]++;
        uint32_t colour = p.team == 0 ? BLUE : GREEN;
        // The bar goes first so that the row's text is drawn over it.
        if (i == g.local) fillbox(g, c - 60, y - 1, 150, 10, OWNROW);
        snprintf(text, sizeof text, "%d", i);
        drawtext(*g.render, c - 57, y, text, colour);
        drawtext(*g.render, c - 39, y, p.name, colour);
        snprintf(text, sizeof text, "%d", p.score);
        drawtext(*g.render, c + 57, y, text, colour);
    }
}

void feed(ClientGame& g) {
    // Expired lines are emptied before drawing, so none is shown past its time.
    feedexpire(g);
    // The newest line is at the top, 10 pixels per line. An empty line keeps its row, so the
    // others do not move up.
    for (int k = 0; k < FEEDLINES; k++)
        if (g.feed[k].text[0]) drawtext(*g.render, 12, g.yres - 90 + 10 * k, g.feed[k].text, feedcolor(g.feed[k].color));
}

}  // namespace

// Draws the HUD over the finished view; g.local must be a valid slot. The camera is set first
// because every HUD model depends on it, and later parts cover earlier ones.
void drawhud(ClientGame& g) {
    hudcamera(g);
    Player& me = g.players[g.local];
    damageflash(g);
    if (me.alive && !g.joining) {
        crosshair(g, me);
        hitmarker(g);
        carriedintel(g, me);
        firstperson(g, me);
        // Tool and colour changes are sent from here, so none goes out while the player is dead or
        // still joining.
        toolandcolorsend(g, me);
        if (g.selectedtool == TOOL_BLOCK) palette(g);
        counters(g, me);
        matename(g, me);
        if (g.mapview) mapview(g, me);
        else cornermap(g, me);
    }
    if (!me.alive && !g.joining) respawncount(g);
    selectionscreens(g);
    if (g.joining) controlshelp(g);
    // While joining, the scores are shown without the key; during chat entry the key does not
    // bring them up.
    if (g.joining || (actionheld(g, ACT_SCORES) && !g.chatmode)) scoreboard(g);
    if (g.chatmode) {
        drawtext(*g.render, 12, g.yres - 110, g.chatmode == CHAT_TEAM ? "To your team:" : "To everybody:", WHITE);
        drawtext(*g.render, 12, g.yres - 100, g.chatentry, WHITE);
    }
    feed(g);
}
