// gameframe: one frame in its fixed order (clock and cap, input, network, players, ray
// spacing, block repair, particles, Intels, objects, detached pieces, keys, drawing), and
// gameshutdown.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <enet/enet.h>

#include "client/game/clientgame.h"
#include "client/game/control.h"
#include "client/game/download.h"
#include "client/game/draw.h"
#include "client/game/entry.h"
#include "client/game/feed.h"
#include "client/game/handlers.h"
#include "client/game/input.h"
#include "client/game/menus.h"
#include "client/game/objects.h"
#include "client/game/players.h"
#include "client/game/stats.h"
#include "client/game/tools.h"
#include "client/platform/platform.h"
#include "client/render/renderer.h"

namespace {

constexpr float FRAME_MIN = 1.0f / 60.0f;

void input(Platform& p, ClientGame& g) {
    pollkeyboard(p);
    g.input.prevmousebuttons = p.mousebuttons;
    pollmouse(p);
    g.input.keydown = p.keydown;
    g.input.mousedx = p.mousedx;
    g.input.mousedy = p.mousedy;
    g.input.mousewheel = p.mousewheel;
    g.input.mousebuttons = p.mousebuttons;
}

void network(Platform& p, ClientGame& g) {
    ENetEvent event;
    while (g.host && enet_host_service(g.host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            handlemessage(g, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            g.server = nullptr;
            fatalerror(p, "Server disconnect or kick: also check latest game version");
        }
    }
}

// The player update over all slots: the local player, and the others that are nearby.
void playersupdate(ClientGame& g) {
    for (int i = 0; i < MAXPLAYERS; i++) {
        Player& p = g.players[i];
        if (!p.ingame) continue;
        if (i == g.local) {
            localupdate(g);
            continue;
        }
        if (!p.nearby) continue;
        if (!p.alive) {
            corpsefall(g, p);
            continue;
        }
        playermotion(g, i);
        othertool(g, i);
    }
}

// Coarser rays while the view turns or the player moves fast at a low frame rate.
void setrayspacing(ClientGame& g) {
    if (g.frametime < 0.02f) {
        g.rayspacing = 1;
        return;
    }
    const Player& me = g.players[g.local];
    float turn = g.lookyaw * g.lookyaw + g.lookpitch * g.lookpitch;
    float move = me.vel[0] * me.vel[0] + me.vel[1] * me.vel[1];
    int s = int(2000 * turn + 5 * me.forward[2] * me.forward[2] + 32 * move) + 1;
    if (me.airborne) s++;
    g.rayspacing = s > RENDER_MAX_RAYSPACING ? RENDER_MAX_RAYSPACING : s;
}

void draw(Platform& p, ClientGame& g) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!lockframe(p, &pixels, &pitch)) return;
    const Player& me = g.players[g.local];
    soundlistener(p.sound, me.eye, me.forward, me.down);
    if (!drawframe(g, reinterpret_cast<uint8_t*>(pixels), pitch)) {
        unlockframe(p);
        fatalerror(p, "voxsetframebuffer: allocation too big");
    }
    statsframeend(g.stats);
    unlockframe(p);
    presentframe(p);
}

// The platform writes a screenshot when its key goes down; the feed confirms it.
void screenshotline(Platform& p, ClientGame& g) {
    if (!p.lastscreenshot[0]) return;
    char line[FEEDTEXT];
    snprintf(line, sizeof line, "Saved %s", p.lastscreenshot);
    feedadd(g, line, FEED_RED);
    p.lastscreenshot[0] = 0;
}

}  // namespace

void gameframe(Platform& p) {
    ClientGame& g = clientgame(p);
    g.clock = gameclockread(g.gameclock);
    g.frametime = float(fabs(g.clock - g.lastframe));
    if (g.frametime < FRAME_MIN && !g.stats.uncapped) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    g.lastframe = g.clock;
    // Milliseconds, of which only the low bits are used: kept within an int after 24 days.
    g.ticks = int(int64_t(g.clock * 1000) & INT32_MAX);
    input(p, g);
    statsframestart(g.stats);
    // The renderer's threads wake now and wait, spinning, for this frame's world.
    if (g.render) renderworldsoon(*g.render);
    network(p, g);
    playersupdate(g);
    setrayspacing(g);
    if (g.clock > float(g.repairsecond)) {
        voxrepair(*g.world, g.clock);
        g.repairsecond = int(g.clock + 1.0f);
    }
    particleupdate(g);
    intelsturn(g);
    objectupdate(g);
    newpieces(g);
    uint32_t entry = popkeyevent(p);
    g.input.typedkey = int(entry >> 8 & 0xFF);
    keysandmenus(g, typedchar(entry));
    screenshotline(p, g);
    if (g.quitrequested) {
        g.quitrequested = 0;
        requestquit(p);
    }
    draw(p, g);
}

void gameshutdown(Platform& p) {
    ClientGame* g = static_cast<ClientGame*>(p.game);
    if (!g) return;
    p.game = nullptr;
    statsreport(g->stats);
    netdisconnect(*g);
    if (g->enetstarted) enet_deinitialize();
    delete g;
}
