// Local player control: turns keys and mouse into the local player's flags, tool choice,
// reload, colour and view, and sends the key messages when they change.
#include "client/game/control.h"

#include <cmath>

#include "client/game/clientgame.h"
#include "client/game/feed.h"
#include "client/game/input.h"
#include "client/game/net.h"
#include "client/game/objects.h"
#include "client/game/players.h"
#include "client/game/sound.h"
#include "client/game/tools.h"
#include "client/game/world.h"
#include "common/world/physics.h"
#include "client/render/renderer.h"
#include "common/protocol/weapons.h"

namespace {

constexpr float LOOK_SPEED = 0.004f;    // radians per mouse count at sensitivity 1, halved with the sight
constexpr float LOOK_LIMIT = 0.05f;     // the view stops this short of straight up or down
constexpr float COLOR_REPEAT = 0.2f;    // s between palette steps while an arrow is held
constexpr float POSITION_EVERY = 1.0f;
constexpr float FACING_EVERY = 0.1f;

// The wheel moves one tool per call, whatever the size of the delta. Each test hands an empty tool
// on to the next test, so their order must follow the direction. Down from 0 gives (0 + 4) % 5 =
// 4; without grenades, rounds or blocks the chain ends at the pickaxe, which needs no supply.
int nexttool(const Player& p, int t, int wheel) {
    if (wheel < 0) {
        t = (t + 4) % 5;
        if (t == TOOL_GRENADE && !toolavailable(p, TOOL_GRENADE)) t = TOOL_WEAPON;
        if (t == TOOL_WEAPON && !toolavailable(p, TOOL_WEAPON)) t = TOOL_BLOCK;
        if (t == TOOL_BLOCK && !toolavailable(p, TOOL_BLOCK)) t = TOOL_PICKAXE;
    } else {
        // The same chain upwards: the block is tested first and the grenade last, ending at the
        // spade, which is always available.
        t = (t + 1) % 5;
        if (t == TOOL_BLOCK && !toolavailable(p, TOOL_BLOCK)) t = TOOL_WEAPON;
        if (t == TOOL_WEAPON && !toolavailable(p, TOOL_WEAPON)) t = TOOL_GRENADE;
        if (t == TOOL_GRENADE && !toolavailable(p, TOOL_GRENADE)) t = TOOL_SPADE;
    }
    return t;
}

}  // namespace

bool toolavailable(const Player& p, int tool) {
    switch (tool) {
    case TOOL_BLOCK: return p.blocks > 0;
    case TOOL_WEAPON: return p.clip > 0 || p.reserve > 0;
    case TOOL_GRENADE: return p.grenades > 0;
    default: return true;
    }
}

void toolselect(ClientGame& g) {
    Player& p = g.players[g.local];
    // Work on a copy so that an unchanged choice can leave below without restarting the settle
    // time or playing the sound.
    int t = g.selectedtool;
    if (g.input.mousewheel != 0) {
        t = nexttool(p, t, g.input.mousewheel);
    } else {
        // Number keys count only when the wheel is still. The lowest held key wins, passing over
        // the current tool and tools without supplies; KEY_1 to KEY_1 + 4 must be consecutive
        // codes.
        for (int k = 0; k < 5; k++)
            if (keyheld(g, KEY_1 + k) && k != t && toolavailable(p, k)) {
                t = k;
                break;
            }
    }
    if (t == g.selectedtool) return;
    g.selectedtool = t;
    g.toolready = g.clock + TOOL_SETTLE;
    // localdeath reads a nonzero timer on the grenade tool as a grenade to release, so a switch
    // must clear it.
    p.tooltimer = 0;
    g.gunsight = 0;
    // Rounds move only in reloadstep, so dropping the reload here leaves clip and reserve as they
    // were.
    g.reloadend = 0;
    gamesound(g, "wav/switch.wav", -300);
}

void localinput(ClientGame& g) {
    Player& p = g.players[g.local];
    // Keep the old flags: the comparison further down decides from them whether a message goes
    // out.
    int fire = p.key_fire, jump = p.key_jump, crouch = p.key_crouch, sneak = p.key_sneak;
    // Fire follows the held button, but is masked while a tool settles, a reload runs or the
    // weapon's clip is empty. Pressing early therefore takes effect as soon as the mask lifts.
    p.key_fire = (g.input.mousebuttons & MOUSE_LEFT) && g.toolready <= g.clock && g.reloadend == 0 &&
                 !(g.selectedtool == TOOL_WEAPON && p.clip == 0);
    // Releasing the action makes one key press count as one jump, even if the key stays down. This
    // function only raises key_jump, so a jump causes a send only if the flag was 0 before.
    if (actionheld(g, ACT_JUMP) && !p.airborne) {
        p.key_jump = 1;
        actionrelease(g, ACT_JUMP);
        g.gunsight = 0;
    } else if (buttonpressed(g, MOUSE_RIGHT) && g.selectedtool == TOOL_WEAPON && g.reloadend == 0 &&
               g.toolready <= g.clock) {
        // In the air the sight can be switched off but not on.
        g.gunsight = (!g.gunsight && !p.airborne) ? 1 : 0;
    }
    if (actionheld(g, ACT_CROUCH)) {
        playercrouch(p);
    } else if (p.key_crouch) {
        // Standing up waits until worlduncrouch agrees; until then the flag stays set and the next
        // call tries again. Sneak keeps its old value throughout, because its branch runs only for
        // a player already standing.
        if (worlduncrouch(g, g.local)) p.key_crouch = 0;
    } else {
        p.key_sneak = (actionheld(g, ACT_SNEAK) || g.gunsight) ? 1 : 0;
    }
    if (fire != p.key_fire || jump != p.key_jump || crouch != p.key_crouch || sneak != p.key_sneak)
        sendactionkeys(g);

    // Forward wins over back and left over right, so opposing flags are never both set after this
    // block.
    int fwd = p.key_forward, back = p.key_back, left = p.key_left, right = p.key_right;
    p.key_forward = actionheld(g, ACT_FORWARD);
    p.key_back = !p.key_forward && actionheld(g, ACT_BACK);
    p.key_left = actionheld(g, ACT_LEFT);
    p.key_right = !p.key_left && actionheld(g, ACT_RIGHT);
    bool sidechanged = left != p.key_left || right != p.key_right;
    if (sidechanged || fwd != p.key_forward || back != p.key_back) {
        sendwalkkeys(g);
        // Only a newly pressed key restarts the footstep timer. If a side key changed, the side
        // keys alone decide: releasing left while pressing forward sends the keys but leaves
        // nextstep alone.
        bool started = sidechanged ? ((!left && p.key_left) || (!right && p.key_right))
                                   : ((!fwd && p.key_forward) || (!back && p.key_back));
        if (started) p.nextstep = g.clock + STEP_FIRST;
    }
}

void reloadstart(ClientGame& g) {
    Player& p = g.players[g.local];
    const Weapon& w = g.weapons[p.weapon & 1];
    // The reloadend test matters while the key is held: without it each call would push the finish
    // time further away.
    if (p.reserve <= 0 || p.clip >= w.clipsize || g.selectedtool != TOOL_WEAPON || g.reloadend != 0) return;
    g.reloadend = g.clock + w.reloadtime;
    g.gunsight = 0;
    // Sharing toolready with tool changes blocks fire and the sight until the reload ends.
    g.toolready = g.reloadend;
    gamesound(g, w.reloadsound, -300);
}

void reloadstep(ClientGame& g) {
    if (g.reloadend == 0 || g.clock < g.reloadend) return;
    Player& p = g.players[g.local];
    int size = g.weapons[p.weapon & 1].clipsize;
    // The total is kept and only its split changes. With a clip size of 10, clip 3 and reserve 20
    // become 10 and 13; clip 3 and reserve 4 become 7 and 0.
    int total = p.clip + p.reserve;
    g.reloadend = 0;
    p.clip = total < size ? total : size;
    p.reserve = total - size > 0 ? total - size : 0;
}

void colorselect(ClientGame& g) {
    if (g.selectedtool != TOOL_BLOCK || g.toolready > g.clock) return;
    int c = g.palettecursor;
    int moved = -1;
    // The palette is 8 rows of 8. Up and down wrap over 64 entries, so up from 3 gives 59; left
    // and right wrap within the row, so left from 8 gives 15.
    if (keyheld(g, KEY_UP)) moved = (c + 56) & 63;
    else if (keyheld(g, KEY_DOWN)) moved = (c + 8) & 63;
    else if (keyheld(g, KEY_LEFT)) moved = (c & ~7) | ((c - 1) & 7);
    else if (keyheld(g, KEY_RIGHT)) moved = (c & ~7) | ((c + 1) & 7);
    if (moved >= 0) {
        g.palettecursor = c < 0 ? 3 : moved;
        g.selectedcolor = int(g.palette[g.palettecursor]);
    } else if (buttonpressed(g, MOUSE_RIGHT)) {
        const Player& p = g.players[g.local];
        WorldHit hit;
        // A ray that hits nothing returns before the delay and the sound, so the next click can be
        // tried at once.
        if (!worldray(g, p.eye, p.forward, hit)) return;
        g.selectedcolor = int(hit.color & 0xFFFFFF);
        g.palettecursor = -1;
    } else {
        return;
    }
    // This is the key repeat delay, and since localinput tests the same field it also holds back
    // fire for that time.
    g.toolready = g.clock + COLOR_REPEAT;
    gamesound(g, "wav/switch.wav", -300);
}

void mouselook(ClientGame& g) {
    Player& p = g.players[g.local];
    float k = (g.gunsight ? LOOK_SPEED / 2 : LOOK_SPEED) * g.settings.sensitivity;
    // Recoil is added outside the sensitivity factor, so mouse settings and inversion do not
    // change it.
    float yaw = g.recoilyaw + k * float(g.input.mousedx);
    float pitch = g.recoilpitch + (g.inverty ? -k : k) * float(g.input.mousedy);
    // z grows downwards and down[2] shrinks from 1 towards 0 as the view nears vertical. A turn
    // past the limit is dropped whole, not shortened: looking up with down[2] at 0.06, a pitch of
    // -0.02 would give 0.04, so pitch becomes 0.
    if ((p.forward[2] < 0 && p.down[2] + pitch < LOOK_LIMIT) || (p.forward[2] > 0 && p.down[2] - pitch < LOOK_LIMIT))
        pitch = 0;
    // A level view has strafe[2] at 0 and gets no roll; otherwise the roll grows with the tilt and
    // the frame time.
    float roll = p.strafe[2] * g.frametime * 8;
    anglestobasis(p.strafe, p.down, p.forward, roll, pitch, yaw);
    g.lookyaw = yaw;
    g.lookpitch = pitch;
}

void deathcamerastep(ClientGame& g) {
    Player& p = g.players[g.local];
    p.vel[2] += g.frametime * 0.5f;
    float old[3] = {p.eye[0], p.eye[1], p.eye[2]};
    for (int i = 0; i < 3; i++) p.eye[i] += p.vel[i] * g.frametime * 32;
    if (fallbounce(g, p.eye, old, p.vel)) {
        // Once a bounce leaves almost no vertical speed the camera is switched off, and
        // localupdate stops calling this step.
        if (p.vel[2] > -0.01f && p.vel[2] < 0.01f) g.deathcamera = 0;
        randomaxis(g, g.deathaxis);
        gamesound(g, "wav/bounce.wav", -300);
    }
    // All three vectors turn about one axis by the same amount, which keeps them perpendicular to
    // each other.
    rotateaboutaxis(g.deathaxis, p.strafe, g.frametime);
    rotateaboutaxis(g.deathaxis, p.down, g.frametime);
    rotateaboutaxis(g.deathaxis, p.forward, g.frametime);
}

namespace {

// Solid for the view: a voxel, or the bottom layer and below (water).
bool viewblocked(const ClientGame& g, const float p[3]) { return p[2] >= 63.0f || worldsolidf(g, p[0], p[1], p[2]); }

}  // namespace

void deathview(const ClientGame& g, const float eye[3], float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = eye[i];
    if (viewblocked(g, out)) return;  // only a server correction can put it there: leave it
    for (int axis = 0; axis < 3; axis++) {
        // Axes are handled in turn, each starting from the point the earlier ones moved. At 10.3
        // with cell 9 solid, low is 10 and the point moves to 11; if cell 11 is solid too, high is
        // 11 and the point moves to 10.5.
        float c = floorf(out[axis]);
        // The faces of the first solid cells below and above along this axis, within reach.
        float low = -1e9f, high = 1e9f;
        float probe[3] = {out[0], out[1], out[2]};
        for (float k = c - 1; k >= floorf(out[axis] - DEATHVIEW_NEAR); k--) {
            probe[axis] = k + 0.5f;
            if (viewblocked(g, probe)) { low = k + 1; break; }
        }
        for (float k = c + 1; k <= floorf(out[axis] + DEATHVIEW_NEAR); k++) {
            probe[axis] = k + 0.5f;
            if (viewblocked(g, probe)) { high = k; break; }
        }
        // Every cell between the two faces is open, so the moved point stays in open space.
        if (high - low < 2 * DEATHVIEW_NEAR) out[axis] = (low + high) / 2;
        else if (out[axis] - low < DEATHVIEW_NEAR) out[axis] = low + DEATHVIEW_NEAR;
        else if (high - out[axis] < DEATHVIEW_NEAR) out[axis] = high - DEATHVIEW_NEAR;
    }
}

void localdeath(ClientGame& g, int killer) {
    Player& p = g.players[g.local];
    // A grenade already in hand is released at death. tooltimer is a time on g.clock, so the
    // message carries the difference, the time still left.
    if (g.selectedtool == TOOL_GRENADE && p.tooltimer != 0) {
        grenadecreate(g, g.local, p.tooltimer);
        sendgrenade(g, float(p.tooltimer - g.clock));
    }
    g.mapview = 0;
    g.gunsight = 0;
    p.alive = 0;
    // From here localupdate runs only the falling camera, which starts with the velocity the
    // player had at death.
    g.deathcamera = 1;
    g.deathtime = g.clock;
    randomaxis(g, g.deathaxis);
    char line[FEEDTEXT + 32];
    snprintf(line, sizeof line, "You've been killed by %s", g.players[killer & 31].name);
    feedkill(g, line, FEED_RED);
    gamesound(g, "wav/death.wav", 0);
}

void localspawned(ClientGame& g) {
    g.selectedtool = TOOL_WEAPON;
    // Cursor and colour must name the same palette entry, here 3.
    g.palettecursor = 3;
    g.toolready = g.clock + TOOL_SETTLE;
    g.selectedcolor = int(g.palette[3]);
    g.reloadend = 0;
    g.gunsight = 0;
    g.deathcamera = 0;
    g.mapview = 0;
}

void localupdate(ClientGame& g) {
    Player& p = g.players[g.local];
    // Cleared before motion and tool use, so mouselook, running last, applies only the recoil of
    // this update.
    g.recoilpitch = g.recoilyaw = 0;
    g.lookpitch = g.lookyaw = 0;
    if (!p.alive) {
        if (g.deathcamera) deathcamerastep(g);
        return;
    }
    playermotion(g, g.local);
    tooluse(g);
    mouselook(g);
}

void periodicsends(ClientGame& g) {
    // At most one message goes out per call, and position comes first when both are due. The next
    // time counts from now, so a late call does not cause a burst.
    if (g.clock >= g.nextpositionsend) {
        sendposition(g);
        g.nextpositionsend = g.clock + POSITION_EVERY;
    } else if (g.clock >= g.nextfacingsend) {
        sendfacing(g);
        g.nextfacingsend = g.clock + FACING_EVERY;
    }
}
