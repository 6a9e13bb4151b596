// Connect, disconnect and receive handling of the game host, one handler per message type.
#include "server/handlers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/protocol/messages.h"
#include "common/protocol/playerinit.h"
#include "common/protocol/weapons.h"
#include "server/admin.h"
#include "server/grenades.h"
#include "server/join.h"
#include "server/netsend.h"
#include "server/removal.h"
#include "server/rules.h"
#include "common/world/physics.h"
#include "common/world/query.h"
#include "common/world/raycast.h"

// Drains the game host's ENet events once per tick and turns them into changes of ServerState and
// relays to other peers. serviceevents passes connects to the join path and disconnects to
// ondisconnect, while received bytes go through onreceive to handlemessage, which picks a handler
// from the message type and the player's state. A peer is tied to its slot by peer->data, and the
// handlers work on that slot in s.players. Client values are checked before they are stored or
// relayed. A block action is counted before the checks on life and reach, so refused ones count
// too.
constexpr float POSITION_TOLERANCE = 2.0f;  // reported x or y may differ this much
constexpr float FACING_RANGE2 = 16384.0f;   // facing reaches others within 128 units
constexpr float REACH = 4.0f;               // spade, pickaxe and block reach per axis
constexpr float FACING_MAX = 2.0f;          // a unit vector's components never exceed 1
constexpr int BLOCK_ACTION_LIMIT = 10;      // the action after this many in a row kicks

// ---- disconnect and receive -------------------------------------------------------------

static int peerslot(const ENetPeer* peer) {
    // A peer without a usable slot gives -1, which both callers take as nothing to do.
    const Player* pl = static_cast<const Player*>(peer->data);
    if (!pl || pl->slot < 0 || pl->slot >= MAXPLAYERS) return -1;
    return pl->slot;
}

void ondisconnect(ServerState& s, ENetPeer* peer) {
    int p = peerslot(peer);
    if (p < 0) return;
    removeplayer(s, p, p == s.vote_target);
    // ENet reuses peer records, so a pointer left here would tie a later connection to the freed
    // slot.
    peer->data = nullptr;
}

void onreceive(ServerState& s, ENetPeer* peer, const uint8_t* data, size_t len) {
    int p = peerslot(peer);
    if (p < 0 || !len) return;
    handlemessage(s, p, data, len);
}

// ---- per-type handlers ------------------------------------------------------------------

static bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

static void onposition(ServerState& s, int p, const MsgPositionClient& m) {
    Player& pl = s.players[p];
    // The tolerance test looks at x and y only, so a NaN or infinite z has to be stopped here.
    if (!finite3(m.pos)) return;
    if (std::fabs(pl.pos[0] - m.pos[0]) <= POSITION_TOLERANCE && std::fabs(pl.pos[1] - m.pos[1]) <= POSITION_TOLERANCE) {
        for (int i = 0; i < 3; i++) pl.pos[i] = m.pos[i];
        return;
    }
    // The reported position is dropped and the server's own goes out instead. With the server at x
    // = 100, a report of 102 is taken over and one of 102.5 ends up here.
    sendmsg(s, TO_JOINED, p, MsgPositionServer{p, {pl.pos[0], pl.pos[1], pl.pos[2]}});
}

static void onfacing(ServerState& s, int p, const MsgFacingClient& m) {
    Player& pl = s.players[p];
    const float* f = m.forward;
    if (!finite3(f)) return;
    for (int i = 0; i < 3; i++)
        if (std::fabs(f[i]) > FACING_MAX) return;
    if (!playerview(pl, f)) return;  // straight up or down has no horizontal direction to strafe from
    MsgFacingServer out{p, {f[0], f[1], f[2]}};
    for (int q = 0; q < MAXPLAYERS; q++) {
        const Player& o = s.players[q];
        if (q == p || !joined(o)) continue;
        // Distance is horizontal only and compared squared, which saves the root: dx 100 and dy 80
        // give 16400, just over 16384, so that player is not told.
        float dx = o.eye[0] - pl.eye[0], dy = o.eye[1] - pl.eye[1];
        if (dx * dx + dy * dy <= FACING_RANGE2) sendmsg(s, TO_ONE, q, out);
    }
}

static void onwalkkeys(ServerState& s, int p, const MsgWalkKeysClient& m) {
    Player& pl = s.players[p];
    pl.key_forward = m.forward;
    pl.key_back = m.back;
    pl.key_left = m.left;
    pl.key_right = m.right;
    sendmsg(s, TO_OTHERS, p, MsgWalkKeysServer{m.forward, m.back, m.left, m.right, p});
}

static void onactionkeys(ServerState& s, int p, const MsgActionKeysClient& m) {
    Player& pl = s.players[p];
    pl.key_fire = m.fire;
    pl.key_jump = m.jump;
    playercrouchkey(pl, m.crouch);
    pl.key_sneak = m.sneak;
    // The server does not count rounds: a player who has fired is due a refill at his base.
    if (pl.key_fire && pl.tool == TOOL_WEAPON) pl.clip = 0;
    sendmsg(s, TO_OTHERS, p, MsgActionKeysServer{m.fire, m.jump, m.crouch, m.sneak, p});
}

static void onhit(ServerState& s, int p, const MsgHitClient& m) {
    int v = m.player;
    if (v < 0 || v >= MAXPLAYERS || !s.players[v].alive) return;
    const Player& shooter = s.players[p];
    const Player& victim = s.players[v];
    // A team mate can be hurt only shortly after grief_time, which digging or blasting on his own
    // side sets: with grief_time 50, hits count while now is at most 51.
    if (shooter.team == victim.team && s.now > victim.grief_time + 1) return;
    // z grows downwards, so adding 1 aims the test one unit below the victim's eye.
    if (!playerhit(shooter, victim.eye[0], victim.eye[1], victim.eye[2] + 1.0f)) return;
    if (m.part < HIT_TORSO || m.part > HIT_LIMB) return;
    hurtplayer(s, v, p, weapondamage(weaponfor(shooter.weapon), m.part));
}

static void ongrenade(ServerState& s, int p, const MsgGrenadeClient& m) {
    Player& pl = s.players[p];
    if (!std::isfinite(m.fuse)) return;
    // Both limits are tested before anything is spent or sent, so grenadeadd cannot run out of
    // room after the others have been told of the throw.
    if (pl.grenades <= 0 || s.grenade_count >= MAXGRENADES) return;
    pl.grenades -= 1;
    // Clamping comes before the relay so that clients and server run the same fuse: 5 becomes 3
    // and -1 becomes 0.
    float fuse = std::fmin(std::fmax(m.fuse, 0.0f), GRENADE_MAX_FUSE);
    sendmsg(s, TO_OTHERS, p, MsgGrenadeServer{p, fuse});
    grenadeadd(s, p, fuse);
}

static void ontool(ServerState& s, int p, const MsgToolClient& m) {
    if (m.tool > TOOL_GRENADE) return;
    s.players[p].tool = m.tool;
    sendmsg(s, TO_OTHERS, p, MsgToolServer{m.tool, p});
}

static void oncolor(ServerState& s, int p, const MsgColorClient& m) {
    if (m.color < 0) return;  // bits 28..31 of the word must be clear
    // onblock gives this colour to the blocks the player builds; being non-negative, it survives
    // the cast to unsigned unchanged.
    s.players[p].color = m.color;
    sendmsg(s, TO_OTHERS, p, MsgColorServer{m.color, p});
}

static void onjoin(ServerState& s, int p, const MsgTeamJoin& m) {
    // A refused join leaves the team at -1, so the client's next team message is again read as a
    // join.
    if (m.weapon > 1 || m.team > 1) return;
    Player& pl = s.players[p];
    char name[NAMELEN];
    if (!strcmp(m.name, "Deuce"))
        snprintf(name, sizeof name, "Deuce%d", p);
    else
        snprintf(name, sizeof name, "%s", m.name);
    // The map is down: ENet's usual throttle again for the rest of the game.
    if (pl.connection)
        enet_peer_throttle_configure(pl.connection, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                     ENET_PEER_PACKET_THROTTLE_ACCELERATION, ENET_PEER_PACKET_THROTTLE_DECELERATION);
    // Must come before the log line, which reads the name and team from the player.
    playerinitserver(pl, p, m.weapon, m.team, name);
    logevent(s.log, "join slot %d (%s) team %s from %s", p, pl.name, teamname(pl.team),
             pl.connection ? addresstext(pl.connection->address.host).c_str() : "-");
    respawnplayer(s, p, true);
}

static void onteamchange(ServerState& s, int p, const MsgTeamChange& m) {
    if (m.value > 1) return;
    Player& pl = s.players[p];
    // The damage, with -1 for no attacker, is dealt before the switch, while the player still has
    // his old team and weapon.
    hurtplayer(s, p, -1, 100);
    if (m.isweapon) {
        pl.weapon = m.value;
        sendmsg(s, TO_ALL_PEERS, -1, MsgTeamWeaponNotice{m.value, p});
    } else {
        playerteammodels(pl, m.value, nullptr);
    }
}

// The halves meet at x = 256: team 0 is marked for x up to 255, team 1 from 256 on. The mark is
// what lets onhit accept hits from team mates.
static void ownside(ServerState& s, int p, int x) {
    Player& pl = s.players[p];
    if ((pl.team == 0 && x < 256) || (pl.team == 1 && x >= 256)) pl.grief_time = s.now;
}

static void onblock(ServerState& s, int p, const MsgBlockClient& m) {
    Player& pl = s.players[p];
    if (m.z < 0 || m.z > 62) return;
    if (pl.tool != TOOL_WEAPON) {
        // c is the count before this action: starting from 0, eleven actions see 0 to 10 and pass,
        // and the twelfth sees 11 and removes the player. Actions with the weapon in hand are not
        // counted.
        int c = pl.block_actions++;
        if (c > BLOCK_ACTION_LIMIT) {
            removeplayer(s, p, true);
            return;
        }
    }
    if (!pl.alive) return;
    if (pl.tool <= TOOL_BLOCK) {
        // Reach is measured to the block's centre: from x = 10.0, block 13 (centre 13.5) is in
        // reach and block 14 (14.5) is not. Tools past TOOL_BLOCK skip this test.
        float x = static_cast<float>(m.x) + 0.5f, y = static_cast<float>(m.y) + 0.5f, z = static_cast<float>(m.z) + 0.5f;
        if (!(std::fabs(x - pl.pos[0]) <= REACH && std::fabs(y - pl.pos[1]) <= REACH && std::fabs(z - pl.pos[2]) <= REACH))
            return;
    }
    switch (m.action) {
    case BLOCK_BUILD:
        if (pl.blocks <= 0) return;
        pl.blocks -= 1;
        // Peers still downloading need the edit as well; for them it queues behind the map rows,
        // which were built before it.
        sendmsg(s, TO_ALL_PEERS, -1, MsgBlockServer{BLOCK_BUILD, m.x, m.y, m.z, p});
        voxbuild(*s.world, m.x, m.y, m.z, static_cast<uint32_t>(pl.color));
        return;
    case BLOCK_DIG:
        // Digging with the pickaxe earns a block back, but never beyond SPAWN_BLOCKS.
        if (pl.tool == TOOL_PICKAXE && pl.blocks < SPAWN_BLOCKS) pl.blocks += 1;
        sendmsg(s, TO_ALL_PEERS, -1, MsgBlockServer{BLOCK_DIG, m.x, m.y, m.z, p});
        voxdig(*s.world, m.x, m.y, m.z);
        ownside(s, p, m.x);
        return;
    case BLOCK_DIG3:
        // Clients apply a three-block removal only at a visible solid voxel; doing the same
        // keeps every copy of the map equal whatever a client sends.
        if (!voxsurface(s.world->map, m.x, m.y, m.z)) return;
        sendmsg(s, TO_ALL_PEERS, -1, MsgBlockServer{BLOCK_DIG3, m.x, m.y, m.z, p});
        voxdig3(*s.world, m.x, m.y, m.z);
        ownside(s, p, m.x);
        return;
    default: return;  // only the server makes grenade blasts
    }
}

static void onchat(ServerState& s, int p, const MsgChatClient& m) {
    // No line starting with a slash is relayed as chat. Admin commands get the first look, then a
    // running vote, and only then can a new vote start.
    if (m.text[0] == '/') {
        if (adminchat(s, p, m.text)) return;
        // While a vote runs, a line beginning "/y" casts a vote and other slash lines are dropped,
        // so a second vote cannot replace the first.
        if (s.vote_target >= 0) {
            if (m.text[1] == 'y') votecast(s, p);
            return;
        }
        int n = -1;
        // %i also reads octal and hexadecimal, so "votekick 010" names slot 8. Without a number n
        // stays -1 and nothing starts.
        if (sscanf(m.text + 1, "votekick %i", &n) == 1 && n >= 0 && n < MAXPLAYERS && s.players[n].ingame) {
            logevent(s.log, "vote by slot %d (%s) to kick slot %d (%s)", p, s.players[p].name, n, s.players[n].name);
            votestart(s, n);
        }
        return;
    }
    // Only the two player kinds are passed on: kind 0 would reach the others looking like a
    // notice from the server.
    if (m.kind != CHAT_ALL && m.kind != CHAT_TEAM) return;
    MsgChatPlayer out{};
    out.kind = m.kind;
    out.player = p;
    // Copies the full size of the outgoing array, so the incoming text array must never be the
    // smaller of the two.
    memcpy(out.text, m.text, sizeof out.text);
    int team = s.players[p].team;
    logevent(s.log, "chat %s slot %d (%s): %s", m.kind == CHAT_TEAM ? teamname(team) : "all", p, s.players[p].name,
             out.text);
    for (int q = 0; q < MAXPLAYERS; q++) {
        const Player& o = s.players[q];
        if (q == p || !joined(o) || (m.kind == CHAT_TEAM && o.team != team)) continue;
        sendmsg(s, TO_ONE, q, out);
    }
}

void handlemessage(ServerState& s, int p, const uint8_t* data, size_t len) {
    if (p < 0 || p >= MAXPLAYERS || !len || !s.players[p].ingame) return;
    // Grenade, team, block and chat messages pass for a dead player too; onblock makes its own
    // test after counting the action.
    bool alive = s.players[p].alive != 0;
    switch (data[0] & 15) {
    case MSG_POSITION: if (alive) msgdispatch<MsgPositionClient>(data, len, onposition, s, p); return;
    case MSG_FACING: if (alive) msgdispatch<MsgFacingClient>(data, len, onfacing, s, p); return;
    case MSG_WALKKEYS: if (alive) msgdispatch<MsgWalkKeysClient>(data, len, onwalkkeys, s, p); return;
    case MSG_ACTIONKEYS: if (alive) msgdispatch<MsgActionKeysClient>(data, len, onactionkeys, s, p); return;
    case MSG_HIT: if (alive) msgdispatch<MsgHitClient>(data, len, onhit, s, p); return;
    case MSG_GRENADE: msgdispatch<MsgGrenadeClient>(data, len, ongrenade, s, p); return;
    case MSG_TOOL: if (alive) msgdispatch<MsgToolClient>(data, len, ontool, s, p); return;
    case MSG_COLOR: if (alive) msgdispatch<MsgColorClient>(data, len, oncolor, s, p); return;
    case MSG_TEAM:  // joining while on no team, else a team or weapon change
        // One type carries two layouts, and the slot's team decides which is read: slotopen sets
        // -1, and a completed join ends that state.
        if (s.players[p].team == -1) msgdispatch<MsgTeamJoin>(data, len, onjoin, s, p);
        else msgdispatch<MsgTeamChange>(data, len, onteamchange, s, p);
        return;
    case MSG_BLOCK: msgdispatch<MsgBlockClient>(data, len, onblock, s, p); return;
    case MSG_CHAT: msgdispatch<MsgChatClient>(data, len, onchat, s, p); return;
    default: return;  // types only the server sends
    }
}

void serviceevents(ServerState& s) {
    if (!s.host) return;
    // The oldest waiting peer goes first, ahead of connects that arrive in this tick.
    bool connected = connectnext(s);
    ENetEvent ev;
    while (enet_host_service(s.host, &ev, 0) > 0) {
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (connected || s.waiting_count > 0) {
                connectwait(s, ev.peer, ev.data);
            } else {
                onconnect(s, ev.peer, ev.data);
                // Set even when onconnect refuses the peer, so a refusal uses up the tick's turn.
                // Of three connects arriving together with none waiting, the first is handled now
                // and the others wait.
                connected = true;
            }
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            // The peer may still be waiting or already hold a slot, so both are cleaned up;
            // ondisconnect ignores a peer without a slot.
            connectforget(s, ev.peer);
            ondisconnect(s, ev.peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            onreceive(s, ev.peer, ev.packet->data, ev.packet->dataLength);
            // ENet hands over ownership of a received packet, so it is freed here, and handlers
            // must not keep pointers into its data.
            enet_packet_destroy(ev.packet);
            break;
        default: break;
        }
    }
}
