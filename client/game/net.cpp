// The client's outgoing messages, built with the shared encoders and queued to the server.
#include "client/game/net.h"

#include <cstring>

#include <enet/enet.h>

#include "client/game/clientgame.h"
#include "common/protocol/messages.h"
#include "common/protocol/packet.h"

namespace {

// Encodes the client's messages and queues them to the server. Each send function fills a message
// from its arguments or from the local player's state, sendmsg encodes it into a stack buffer, and
// netsend wraps the bytes in a packet. The message type's own delivery constant decides whether it
// goes reliably. Functions that read the player's state send what is there at the call, so key
// flags must be updated first.
template <typename Msg>
void sendmsg(ClientGame& g, const Msg& m) {
    uint8_t buf[MSG_MAX];
    size_t n = msgencode(buf, m);
    netsend(g, buf, n, Msg::delivery == DELIVERY_RELIABLE);
}

// The mask keeps the index within 0 to 31 even when g.local is negative: -1 & 31 is 31.
const Player& me(const ClientGame& g) { return g.players[g.local & 31]; }

}  // namespace

void netsend(ClientGame& g, const uint8_t* data, size_t size, bool reliable) {
    if (!g.server) return;
    ENetPacket* packet =
        packetcreate(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    // ENet owns the packet once it is queued; if queuing fails it still belongs to the caller and
    // must be destroyed here.
    if (packet && enet_peer_send(g.server, 0, packet) < 0) enet_packet_destroy(packet);
}

void sendposition(ClientGame& g) {
    MsgPositionClient m{};
    memcpy(m.pos, me(g).pos, sizeof m.pos);
    sendmsg(g, m);
}

void sendfacing(ClientGame& g) {
    MsgFacingClient m{};
    memcpy(m.forward, me(g).forward, sizeof m.forward);
    sendmsg(g, m);
}

void sendwalkkeys(ClientGame& g) {
    const Player& p = me(g);
    sendmsg(g, MsgWalkKeysClient{p.key_forward, p.key_back, p.key_left, p.key_right});
}

void sendactionkeys(ClientGame& g) {
    const Player& p = me(g);
    sendmsg(g, MsgActionKeysClient{p.key_fire, p.key_jump, p.key_crouch, p.key_sneak});
}

void sendtool(ClientGame& g, int tool) { sendmsg(g, MsgToolClient{tool}); }
void sendcolor(ClientGame& g, int color) { sendmsg(g, MsgColorClient{color}); }
void sendblockaction(ClientGame& g, int action, int x, int y, int z) { sendmsg(g, MsgBlockClient{action, x, y, z}); }
void sendhit(ClientGame& g, int part, int victim) { sendmsg(g, MsgHitClient{part, victim}); }
void sendgrenade(ClientGame& g, float fuse) { sendmsg(g, MsgGrenadeClient{fuse}); }

void sendjoin(ClientGame& g, int team, int weapon, const char* name) {
    MsgTeamJoin m{};
    m.team = team;
    m.weapon = weapon;
    strncpy(m.name, name, NAMELEN - 1);
    sendmsg(g, m);
}

void sendteamchange(ClientGame& g, int team) { sendmsg(g, MsgTeamChange{0, team}); }
// Shares its message type with sendteamchange; the first field, 0 or 1, tells a team from a
// weapon.
void sendweaponchange(ClientGame& g, int weapon) { sendmsg(g, MsgTeamChange{1, weapon}); }

void sendchat(ClientGame& g, int kind, const char* text) {
    MsgChatClient m{};
    m.kind = kind;
    strncpy(m.text, text, CHAT_TEXT);
    sendmsg(g, m);
}
