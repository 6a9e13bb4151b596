// The frame's key step: chat entry, the selection screens, Escape, map save, volume and, for
// a live player, the periodic sends and the control keys.
#include "client/game/menus.h"

#include <cstdio>
#include <cstring>

#include "client/game/clientgame.h"
#include "client/game/control.h"
#include "client/game/feed.h"
#include "client/game/input.h"
#include "client/game/minimap.h"
#include "client/game/net.h"
#include "client/game/sound.h"
#include "client/game/world.h"
#include "common/protocol/messages.h"

namespace {

// Turns one frame's keys and typed character into actions, in a fixed order. Chat comes first and
// ends the step while it is open; otherwise the open screen or the keys that open one are handled,
// then quitting, the map save, the volume and, for a live player in the game, the control keys.
// Actions meant to happen once per press clear the key in g.input, which also hides it from the
// later steps. The open chat or screen is kept in ClientGame between frames.
constexpr int CHAR_BACKSPACE = 8, CHAR_ENTER = 13, CHAR_LINEFEED = 10, CHAR_DELETE = 127;

void chatclose(ClientGame& g) {
    g.chatmode = 0;
    g.chatlen = 0;
    g.chatentry[0] = 0;
}

// The cursor sits just past the text and is not counted in chatlen, so the next character
// overwrites it: "hi" with chatlen 2 shows as "hi_". chatentry needs room for two bytes after the
// text.
void chatshow(ClientGame& g) {
    g.chatentry[g.chatlen] = '_';
    g.chatentry[g.chatlen + 1] = 0;
}

void chatsend(ClientGame& g) {
    char text[CHATTYPED + 1];
    memcpy(text, g.chatentry, size_t(g.chatlen));
    text[g.chatlen] = 0;
    sendchat(g, g.chatmode, text);
    // Text starting with '/' is sent like the rest but gets no line in the player's own feed.
    if (text[0] != '/') {
        const Player& me = g.players[g.local];
        char line[NAMELEN + 1 + CHATTYPED + 1];
        snprintf(line, sizeof line, "%s:%s", me.name, text);
        int team = me.team == 1 ? 1 : 0;
        // Feed kinds 0 and 1 are chat to all by team, 2 and 3 are team chat: a team 1 player's
        // team chat gives 1 + 2 = 3.
        feedadd(g, line, g.chatmode == CHAT_ALL ? team : team + 2);
    }
    gamesound(g, "wav/chat.wav", -700);
}

// Opening chat stops the player: held walk and action keys are let go and the server told.
void chatopen(ClientGame& g, int mode) {
    g.chatmode = mode;
    g.chatlen = 0;
    chatshow(g);
    Player& p = g.players[g.local];
    if (p.key_forward || p.key_back || p.key_left || p.key_right) {
        p.key_forward = p.key_back = p.key_left = p.key_right = 0;
        sendwalkkeys(g);
    }
    if (p.key_fire || p.key_jump || p.key_crouch || p.key_sneak) {
        bool onlycrouch = !p.key_fire && !p.key_jump && !p.key_sneak;
        p.key_fire = p.key_jump = p.key_sneak = 0;
        // Crouch stays set when worlduncrouch fails. If it was the one action key held, nothing
        // has changed then and no message is sent.
        if (p.key_crouch && worlduncrouch(g, g.local)) p.key_crouch = 0;
        if (!(onlycrouch && p.key_crouch)) sendactionkeys(g);
    }
}

// Chat opens by its typed letter, either case; a chat key set in config.ini opens it by the key
// itself, whatever character that key types.
bool chatopens(const ClientGame& g, int action, int typed, char letter) {
    if (g.settings.bindings.rebound[action]) return g.input.typedkey != 0 && g.input.typedkey == actionkey(g, action);
    return typed == letter || typed == letter - 'a' + 'A';
}

// The digit chosen on a screen: 1 when 2 is held, 0 for 1, -1 for neither.
int digitchoice(const ClientGame& g) {
    if (keyheld(g, KEY_2)) return 1;
    if (keyheld(g, KEY_1)) return 0;
    return -1;
}

// Both digits are cleared so that the press that picks a team does not also pick a weapon on the
// next frame, when a joining player is already on the weapon screen.
void releasedigits(ClientGame& g) {
    keyrelease(g, KEY_1);
    keyrelease(g, KEY_2);
}

// In a game Escape closes an open screen and is used up by it.
bool escapecloses(ClientGame& g, int& screen) {
    // While joining, Escape is left alone here and so reaches keysandmenus, which quits.
    if (g.joining || !keyheld(g, KEY_ESCAPE)) return false;
    screen = 0;
    keyrelease(g, KEY_ESCAPE);
    return true;
}

// Returns true when Escape was used by a screen.
bool screens(ClientGame& g) {
    Player& me = g.players[g.local];
    if (g.teamscreen) {
        int team = digitchoice(g);
        if (team >= 0) {
            if (g.joining) {
                // A joining player's team is just stored; sendjoin sends it once the weapon is
                // chosen too. In a game the change is sent and me.team is left as it is.
                me.team = team;
                g.weaponscreen = 1;
            } else if (team != me.team) {
                sendteamchange(g, team);
            }
            g.teamscreen = 0;
            releasedigits(g);
        } else if (escapecloses(g, g.teamscreen)) {
            return true;
        }
    } else if (g.weaponscreen) {
        int weapon = digitchoice(g);
        if (weapon >= 0) {
            if (g.joining) {
                me.weapon = weapon;
                sendjoin(g, me.team, weapon, g.localname);
            } else {
                if (weapon != me.weapon) sendweaponchange(g, weapon);
                me.weapon = weapon;
            }
            g.weaponscreen = 0;
            releasedigits(g);
        } else if (escapecloses(g, g.weaponscreen)) {
            return true;
        }
    } else if (!g.joining) {
        if (actionheld(g, ACT_TEAM)) {
            g.teamscreen = 1;
            actionrelease(g, ACT_TEAM);
        } else if (actionheld(g, ACT_WEAPON)) {
            g.weaponscreen = 1;
            actionrelease(g, ACT_WEAPON);
        }
    }
    return false;
}

void volumekeys(ClientGame& g) {
    int step = keyheld(g, KEY_KP_MINUS) ? -1 : keyheld(g, KEY_KP_PLUS) ? 1 : 0;
    if (!step) return;
    keyrelease(g, step < 0 ? KEY_KP_MINUS : KEY_KP_PLUS);
    // The result is held to 0 to 10. A press at the limit, such as plus at 10, changes nothing but
    // still adds the feed line.
    g.volume += step;
    if (g.volume < 0) g.volume = 0;
    if (g.volume > 10) g.volume = 10;
    if (g.sound) soundvolume(*g.sound, g.volume);
    char line[32];
    snprintf(line, sizeof line, "Volume: %i", g.volume);
    feedadd(g, line, FEED_RED);
}

void controlkeys(ClientGame& g) {
    periodicsends(g);
    toolselect(g);
    localinput(g);
    if (actionheld(g, ACT_MAP)) {
        actionrelease(g, ACT_MAP);
        g.mapview = !g.mapview;
        if (g.mapview) minimapbuild(g);
    }
    if (actionheld(g, ACT_RELOAD)) reloadstart(g);
    reloadstep(g);
    colorselect(g);
}

}  // namespace

bool chatkeys(ClientGame& g, int typed) {
    if (g.chatmode) {
        if (typed == CHAR_BACKSPACE || typed == CHAR_DELETE) {
            if (g.chatlen > 0) g.chatlen--;
        } else if (typed == CHAR_ENTER || typed == CHAR_LINEFEED) {
            if (g.chatlen > 0) chatsend(g);
            chatclose(g);
            return true;
        } else if (typed >= 32 && g.chatlen < CHATTYPED) {
            g.chatentry[g.chatlen++] = char(typed);
        }
        chatshow(g);
        if (keyheld(g, KEY_ESCAPE)) {
            keyrelease(g, KEY_ESCAPE);
            chatclose(g);
        }
        // True even if Escape has just closed chat, so the rest of the key step is skipped for
        // this frame.
        return true;
    }
    if (g.joining || g.local < 0) return false;
    if (chatopens(g, ACT_CHAT, typed, 't')) chatopen(g, CHAT_ALL);
    else if (chatopens(g, ACT_TEAMCHAT, typed, 'y')) chatopen(g, CHAT_TEAM);
    return g.chatmode != 0;
}

bool savemap(ClientGame& g) {
    if (!mapwritevxl(g.world->map, SAVED_MAP)) return false;
    feedadd(g, "Saved map as vxl/lastsav.vxl", FEED_RED);
    return true;
}

void keysandmenus(ClientGame& g, int typed) {
    if (chatkeys(g, typed)) return;
    bool escapeused = screens(g);
    if (!escapeused && keyheld(g, KEY_ESCAPE)) {
        keyrelease(g, KEY_ESCAPE);
        g.quitrequested = 1;
    }
    if (actionheld(g, ACT_SAVEMAP)) {
        actionrelease(g, ACT_SAVEMAP);
        savemap(g);
    }
    volumekeys(g);
    // g.local is tested first because a negative value must not index players.
    if (g.local >= 0 && g.players[g.local].alive && !g.joining) controlkeys(g);
}
