// Applies each message from the server to the client state: players, the map objects, the
// map, the feed and the sounds that go with them.
#include "client/game/handlers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/game/clientgame.h"
#include "client/game/control.h"
#include "client/game/feed.h"
#include "client/game/minimap.h"
#include "client/game/objects.h"
#include "client/game/players.h"
#include "client/game/sound.h"
#include "client/game/world.h"
#include "common/protocol/messages.h"
#include "common/protocol/playerinit.h"
#include "common/world/physics.h"

namespace {

constexpr int INTEL_REVEAL = 60;          // wall-clock seconds enemies show after a capture
constexpr size_t EXISTING_MIN = 7;        // bytes of an existing-player record with an empty name
constexpr float POSITION_LIMIT = 4096;    // |coordinate| beyond which a position is dropped

Player& player(ClientGame& g, int i) { return g.players[i & 31]; }
int enemyintel(const Player& p) { return p.team == 0 ? OBJ_GREEN_INTEL : OBJ_BLUE_INTEL; }

// A formatted feed line; kill lines stay on top while young.
void feedf(ClientGame& g, int color, const char* format, const char* a, const char* b = nullptr, bool kill = false) {
    char line[256];
    snprintf(line, sizeof line, format, a, b);
    if (kill) feedkill(g, line, color);
    else feedadd(g, line, color);
}

void position(ClientGame& g, const MsgPositionServer& m) {
    // No server sends a place that is not a number or far off the map; the camera, the
    // shading and the renderer turn positions into integers.
    for (float v : m.pos)
        if (!std::isfinite(v) || std::fabs(v) > POSITION_LIMIT) return;
    Player& p = player(g, m.player);
    memcpy(p.pos, m.pos, sizeof p.pos);
    playereye(p, g.clock);
}

void facing(ClientGame& g, const MsgFacingServer& m) {
    float l = viewlength(m.forward);
    if (!std::isfinite(m.forward[2]) || l > 2 || std::fabs(m.forward[2]) > 2) return;  // a view direction has length 1
    playerview(player(g, m.player), m.forward);  // refuses a vertical direction or one not a number
}

void walkkeys(ClientGame& g, const MsgWalkKeysServer& m) {
    Player& p = player(g, m.player);
    bool before = p.key_forward || p.key_back || p.key_left || p.key_right;
    p.key_forward = m.forward;
    p.key_back = m.back;
    p.key_left = m.left;
    p.key_right = m.right;
    if (!before && (m.forward || m.back || m.left || m.right)) p.nextstep = g.clock + STEP_FIRST;
}

void actionkeys(ClientGame& g, const MsgActionKeysServer& m) {
    Player& p = player(g, m.player);
    p.key_fire = m.fire;
    p.key_jump = m.jump;
    p.key_sneak = m.sneak;
    if (playercrouchkey(p, m.crouch)) playercrouchmodels(g, m.player & 31, p.key_crouch);
}

void hit(ClientGame& g, const MsgHitServer& m) {
    if (g.local < 0) return;
    if (m.health < g.players[g.local].health) g.damagetime = g.clock;
    g.players[g.local].health = m.health;
    if (m.byplayer) gamesound(g, "wav/hitplayer.wav", -500);
}

void grenade(ClientGame& g, const MsgGrenadeServer& m) {
    if (!std::isfinite(m.fuse)) return;
    grenadecreate(g, m.player & 31, g.clock + m.fuse);
}

void tool(ClientGame& g, const MsgToolServer& m) {
    Player& p = player(g, m.player);
    p.tool = m.tool;
    playertoolmodel(p, m.tool, g.models);
    p.tooltimer = 0;
}

void color(ClientGame& g, const MsgColorServer& m) {
    player(g, m.player).color = m.color;
}

// The Intel an event moves comes to rest on top of column (x, y).
void intelrest(ClientGame& g, int object, int x, int y) {
    objectplace(g, object, float(x), float(y), float(coltop(g.world->map, x & 511, y & 511)));
}

// What every capture does first: the sound, the feed line and the capturer's 10 points.
Player& capturedby(ClientGame& g, int who) {
    Player& p = player(g, who);
    gamesound(g, "wav/pickup.wav", -700);
    feedf(g, FEED_RED, p.team == 0 ? "%s has captured Green Intel!" : "%s has captured Blue Intel!", p.name);
    p.score += 10;
    return p;
}

void capture(ClientGame& g, const MsgEventCapture& c) {
    Player& p = capturedby(g, c.player);
    p.has_intel = 0;
    if (g.local >= 0 && p.team == g.players[g.local].team) g.intelreveal = int64_t(time(nullptr)) + INTEL_REVEAL;
    g.captures[p.team & 1]++;
    intelrest(g, enemyintel(p), c.x, c.y);
    minimapbuild(g);
}

// The capture that wins the round: scores back to 0 and all four objects on new columns.
void winningcapture(ClientGame& g, const MsgEventWinningCapture& w) {
    Player& p = capturedby(g, w.player);
    g.captures[0] = g.captures[1] = 0;
    feedadd(g, p.team == 0 ? "BLUE TEAM WINS" : "GREEN TEAM WINS", FEED_RED);
    for (int i = 0; i < 4; i++) intelrest(g, i, w.object[i][0], w.object[i][1]);
    minimapbuild(g);
}

void objectheight(ClientGame& g, const MsgEventObjectHeight& m) { g.objects[m.object & 3].pos[2] = float(m.z); }

void inteltaken(ClientGame& g, const MsgEventIntelTaken& m) {
    Player& p = player(g, m.player);
    if ((m.player & 31) == g.local) gamesound(g, "wav/pickup.wav", -700);
    feedf(g, FEED_RED, p.team == 0 ? "%s has Green Intel!" : "%s has Blue Intel!", p.name);
    p.has_intel = 1;
    g.objects[enemyintel(p)].kind = OBJ_CARRIED;
    minimapbuild(g);
}

void inteldropped(ClientGame& g, const MsgEventIntelDropped& m) {
    Player& p = player(g, m.player);
    feedf(g, FEED_RED, p.team == 0 ? "%s has dropped Green Intel!" : "%s has dropped Blue Intel!", p.name);
    objectplace(g, enemyintel(p), float(m.x), float(m.y), float(m.z));
    minimapbuild(g);
}

void refill(ClientGame& g, const MsgEventRefill&) {
    if (g.local < 0) return;
    playerrefill(g.players[g.local]);
    gamesound(g, "wav/switch.wav", -300);
}

void event(ClientGame& g, const uint8_t* d, size_t n) {
    switch (eventsubtype(d, n)) {
    case EVENT_OBJECT_HEIGHT: msgdispatch<MsgEventObjectHeight>(d, n, objectheight, g); break;
    case EVENT_INTEL_TAKEN: msgdispatch<MsgEventIntelTaken>(d, n, inteltaken, g); break;
    case EVENT_INTEL_DROPPED: msgdispatch<MsgEventIntelDropped>(d, n, inteldropped, g); break;
    case EVENT_CAPTURE:
        if (eventwinning(d, n)) msgdispatch<MsgEventWinningCapture>(d, n, winningcapture, g);
        else msgdispatch<MsgEventCapture>(d, n, capture, g);
        break;
    case EVENT_REFILL: msgdispatch<MsgEventRefill>(d, n, refill, g); break;
    }
}

void spawn(ClientGame& g, const MsgSpawn& m) {
    int slot = m.player & 31;
    Player& p = g.players[slot];
    int team = spawnteam(m);
    int weapon = m.weapon == 1 ? 1 : 0;
    if (slot == g.local && g.joining) {
        g.joining = 0;
        char name[NAMELEN + 4];
        if (strcmp(g.localname, "Deuce") == 0) snprintf(name, sizeof name, "Deuce%d", slot);
        else snprintf(name, sizeof name, "%s", g.localname);
        playerinit(p, slot, weapon, team, TOOL_WEAPON, DEFAULT_BLOCK_COLOR, 0, name, g.models);
    } else if (!p.ingame) {
        playerinit(p, slot, weapon, team, TOOL_WEAPON, DEFAULT_BLOCK_COLOR, 0, m.named ? m.name : "", g.models);
    } else if (team != p.team) {
        playerteammodels(p, team, g.models);
    }
    if (slot == g.local) {
        gamesound(g, "wav/switch.wav", -300);
        localspawned(g);
    }
    worldplayerspawn(g, slot, m.x, m.y);
}

void blockaction(ClientGame& g, const MsgBlockServer& m) {
    if (m.z < 0 || m.z >= MAP_DEPTH) return;
    World& w = *g.world;
    float centre[3] = {m.x + 0.5f, m.y + 0.5f, m.z + 0.5f};
    switch (m.action) {
    case BLOCK_BUILD:
        if (m.z >= MAP_DEPTH - 1) return;  // the bottom layer is always solid already
        voxbuild(w, m.x, m.y, m.z, uint32_t(player(g, m.player).color) & 0xFFFFFF);
        gamesoundat(g, "wav/build.wav", -700, centre);
        break;
    case BLOCK_DIG:
        if (m.z >= MAP_DEPTH - 1) return;  // the bottom layer can never be dug
        voxdig(w, m.x, m.y, m.z);
        break;
    case BLOCK_DIG3: {
        const uint32_t* c = voxsurface(w.map, m.x, m.y, m.z);
        if (!c) return;
        uint32_t colour = *c;
        voxdig3(w, m.x, m.y, m.z);
        debrisburst(g, centre, 0.25f, colour, 6);
        gamesoundat(g, "wav/hitground.wav", 0, centre);
        break;
    }
    case BLOCK_BLAST: voxblast(w, m.x, m.y, m.z); break;
    }
}

// During play every MSG_LEAVE is a player leaving: bit 4 is not looked at.
void leave(ClientGame& g, const uint8_t* d, size_t n) {
    if (n >= 2) player(g, d[1]).ingame = 0;
}

void kill(ClientGame& g, const MsgKill& m) {
    int v = m.victim & 31;
    Player& victim = g.players[v];
    if (m.killer < 0) {
        if (v == g.local && victim.alive) localdeath(g, g.local);
        else victim.alive = 0;
        return;
    }
    int k = m.killer & 31;
    Player& killer = g.players[k];
    bool teamkill = victim.team == killer.team;
    if (teamkill) {
        if (v != k) feedf(g, FEED_RED, "%s teamkilled %s", killer.name, victim.name, true);
    } else {
        killer.score++;
    }
    if (v == g.local) {
        if (victim.alive) localdeath(g, k);
        gamesound(g, "wav/hitplayer.wav", 0);
    } else {
        if (k == g.local) feedf(g, FEED_RED, "You've killed %s", victim.name, nullptr, true);
        else if (!teamkill) feedf(g, FEED_NEUTRAL, "%s killed %s", killer.name, victim.name, true);
        victim.alive = 0;
    }
}

void servertext(ClientGame& g, const MsgChatServer& m) { feedadd(g, m.text, FEED_RED); }

void chat(ClientGame& g, const MsgChatPlayer& m) {
    const Player& s = player(g, m.player);
    char line[NAMELEN + 1 + CHAT_TEXT + 1];
    snprintf(line, sizeof line, "%s:%.95s", s.name, m.text);
    int team = s.team == 1 ? 1 : 0;
    feedadd(g, line, m.kind == CHAT_ALL ? team : team + 2);
}

// The held gun model follows the new weapon.
void weaponnotice(ClientGame& g, const MsgTeamWeaponNotice& m) {
    Player& p = player(g, m.player);
    p.weapon = m.weapon;
    playertoolmodel(p, p.tool, g.models);
}

// A player already in the game when this client joined.
void existing(ClientGame& g, const MsgTeamExisting& m) {
    playerinit(g.players[m.player & 31], m.player & 31, m.weapon, m.team, m.tool, m.color, m.score, m.name, g.models);
}

}  // namespace

void handleteam(ClientGame& g, const uint8_t* d, size_t n) {
    if (n < 2) return;
    int slot = (d[0] >> 4 | d[1] << 4) & 31;
    // Weapon-change notices go to every peer, so one can reach a client still downloading;
    // it is two bytes long, a record never less than EXISTING_MIN.
    if (n >= EXISTING_MIN && !g.players[slot].ingame) msgdispatch<MsgTeamExisting>(d, n, existing, g);
    else msgdispatch<MsgTeamWeaponNotice>(d, n, weaponnotice, g);
}

void handlemessage(ClientGame& g, const uint8_t* d, size_t n) {
    switch (msgtype(d, n)) {
    case MSG_POSITION: msgdispatch<MsgPositionServer>(d, n, position, g); break;
    case MSG_FACING: msgdispatch<MsgFacingServer>(d, n, facing, g); break;
    case MSG_WALKKEYS: msgdispatch<MsgWalkKeysServer>(d, n, walkkeys, g); break;
    case MSG_ACTIONKEYS: msgdispatch<MsgActionKeysServer>(d, n, actionkeys, g); break;
    case MSG_HIT: msgdispatch<MsgHitServer>(d, n, hit, g); break;
    case MSG_GRENADE: msgdispatch<MsgGrenadeServer>(d, n, grenade, g); break;
    case MSG_TOOL: msgdispatch<MsgToolServer>(d, n, tool, g); break;
    case MSG_COLOR: msgdispatch<MsgColorServer>(d, n, color, g); break;
    // During play a MSG_TEAM is always the weapon notice.
    case MSG_TEAM: msgdispatch<MsgTeamWeaponNotice>(d, n, weaponnotice, g); break;
    case MSG_EVENT: event(g, d, n); break;
    case MSG_SPAWN: msgdispatch<MsgSpawn>(d, n, spawn, g); break;
    case MSG_BLOCK: msgdispatch<MsgBlockServer>(d, n, blockaction, g); break;
    case MSG_LEAVE: leave(g, d, n); break;
    case MSG_KILL: msgdispatch<MsgKill>(d, n, kill, g); break;
    case MSG_CHAT:
        if ((d[0] & 0xF0) == 0) msgdispatch<MsgChatServer>(d, n, servertext, g);
        else msgdispatch<MsgChatPlayer>(d, n, chat, g);
        break;
    default: break;
    }
}
