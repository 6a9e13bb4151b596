// The bot's connection, map download and handling of server messages.
#include "tools/bot/bot.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/protocol/packet.h"
#include "common/protocol/bigalloc.h"
#include "common/protocol/playerinit.h"
#include "common/world/physics.h"
#include "tools/bot/play.h"

// Carries one headless client through its session: it connects over ENet, downloads the map and
// match state, then keeps its own copy of the match up to date. During the download botdownload
// hands packets to downloadmessage until the game state arrives, then checks and finishes the map.
// From then on botservice hands packets to botapply, which changes players, objects and voxels.
// Outgoing messages pass through botsendraw. The expected order is create, connect, download,
// join, then service repeatedly. Without keepmap there is no world, so code that touches the map
// must test that flag first.
std::unique_ptr<Bot> botcreate(bool keepmap) {
    auto b = bigalloc<Bot>();
    if (!b) return b;
    b->keepmap = keepmap;
    if (keepmap) {
        b->world = worldcreate(&b->rand);
        b->pieces = piecefindercreate();
        // Returning null here also frees the half-built bot, as b owns it.
        if (!b->world || !b->pieces) return nullptr;
        // The world gets a plain pointer; the Bot keeps ownership of the finder.
        b->world->pieces = b->pieces.get();
        // Downloaded rows are appended to this map, so it has to start out cleared.
        mapclear(b->world->map);
    }
    return b;
}

int botconnect(Bot& b, const char* host, int port, uint32_t digest, int timeoutms) {
    // A retry starts from nothing: the host of an earlier attempt would otherwise be lost.
    if (b.host) enet_host_destroy(b.host);
    b.host = nullptr;
    b.peer = nullptr;
    ENetAddress local{};
    // The port in local stays 0, which lets the system choose a free one, so several bots can
    // share one bind address.
    if (b.bindhost && enet_address_set_host(&local, b.bindhost) != 0) return 0;
    ENetAddress address;
    if (enet_address_set_host(&address, host) != 0) return 0;
    address.port = static_cast<enet_uint16>(port);
    // One peer and one channel are enough for a client; the two zeros mean no bandwidth limit.
    b.host = enet_host_create(b.bindhost ? &local : nullptr, 1, 1, 0, 0);
    if (!b.host) return 0;
    // ENet needs the same compressor on both ends, so this must match the server and be set before
    // connecting.
    enet_host_compress_with_range_coder(b.host);
    b.peer = enet_host_connect(b.host, &address, 1, digest);
    ENetEvent ev;
    // Only one event is awaited. A time-out, a service error or any event other than a connect
    // counts as a failed attempt.
    if (b.peer && enet_host_service(b.host, &ev, static_cast<enet_uint32>(timeoutms)) > 0 &&
        ev.type == ENET_EVENT_TYPE_CONNECT)
        return 1;
    // A failed attempt keeps no host, so the bot can try again or be dropped.
    enet_host_destroy(b.host);
    b.host = nullptr;
    b.peer = nullptr;
    return 0;
}

// Reads data[0], so callers must rule out empty messages first. The low four bits are the type: a
// first byte of 0x35 raises counts[5]. The totals grow even with the log off. The log copies the
// bytes because the packet is destroyed soon after.
static void logmessage(Bot& b, const uint8_t* data, size_t len) {
    b.counts[data[0] & 15] += 1;
    b.bytes_received += len;
    if (b.log) b.inbox.push_back(BotMessage{gameclockread(b.clock), std::vector<uint8_t>(data, data + len)});
}

static void existingplayer(Bot& b, const MsgTeamExisting& m) {
    Player& p = b.players[m.player];
    // The weapon is reduced to 0 or 1, and a tool number above 4 is replaced by 3.
    playerinit(p, m.player, m.weapon & 1, m.team, m.tool <= 4 ? m.tool : 3, m.color, m.score, m.name, nullptr);
}

static void gamestate(Bot& b, const MsgGameState& m) {
    // Until this is set self is -1, which handlers for the own player test before indexing.
    b.self = m.player;
    for (int t = 0; t < 2; t++) {
        b.objects.team_score[t] = m.captures[t];
        b.objects.intel_carrier[t] = m.carrier[t];
    }
    b.objects.cap_limit = m.cap_limit;
    // The size comes from the destination, so m.object must have the same layout as objects.pos.
    memcpy(b.objects.pos, m.object, sizeof b.objects.pos);
}

// One download message; returns 1 when it was the game state, -1 for a map that is refused.
static int downloadmessage(Bot& b, const uint8_t* data, size_t len) {
    logmessage(b, data, len);
    switch (data[0] & 15) {
    case MSG_MAPROW: {
        MsgMapRow row{};
        if (!msgdecode(data, len, row)) return -1;
        // Counted whether or not the row is stored; botdownload demands exactly MAP_SIZE rows when
        // it keeps a map.
        b.rows += 1;
        if (b.keepmap && !mapappend(b.world->map, row.columns, row.len)) return -1;
        return 0;
    }
    case MSG_TEAM: {
        MsgTeamExisting m{};
        // A slot already in the game is left alone, so a repeated message can't overwrite it.
        // After the download the same type is read differently, as a weapon notice in botapply.
        if (msgdecode(data, len, m) && !b.players[m.player].ingame) existingplayer(b, m);
        return 0;
    }
    case MSG_LEAVE: {
        // Two messages share this type: a player leaving and the game state that ends the
        // download.
        if (leaveisplayer(data, len)) {
            MsgLeave m{};
            if (msgdecode(data, len, m)) b.players[m.player].ingame = 0;
            return 0;
        }
        MsgGameState m{};
        if (!msgdecode(data, len, m)) return 0;
        gamestate(b, m);
        return 1;
    }
    default: return 0;
    }
}

int botdownload(Bot& b, int waitms) {
    if (!b.host) return -1;
    ENetEvent ev;
    for (;;) {
        // The wait starts afresh for each event, so a steady download may take much longer than
        // waitms in total.
        int r = enet_host_service(b.host, &ev, static_cast<enet_uint32>(waitms));
        if (r <= 0) return 0;
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            b.disconnected = true;
            return -1;
        }
        if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
        // An empty packet is skipped because downloadmessage reads the first byte. The packet is
        // freed before the result is examined, so every return below leaves nothing behind.
        int done = ev.packet->dataLength ? downloadmessage(b, ev.packet->data, ev.packet->dataLength) : 0;
        enet_packet_destroy(ev.packet);
        if (done < 0) return -1;
        if (done == 0) continue;
        if (b.keepmap) {
            MapError err;
            // The row count and the map's validity are both checked before mapfinish works on it.
            if (b.rows != MAP_SIZE || !mapvalidate(b.world->map, &err)) return -1;
            mapfinish(*b.world);
        }
        gameclockstart(b.clock);
        b.downloaded = true;
        return 1;
    }
}

void botsendraw(Bot& b, const uint8_t* data, size_t len, int flags) {
    // Logged before the peer test, so the outbox also holds messages that had no connection to go
    // out on.
    if (b.log) b.outbox.push_back(BotMessage{gameclockread(b.clock), std::vector<uint8_t>(data, data + len)});
    if (!b.peer) return;
    ENetPacket* packet = packetcreate(data, len, static_cast<uint32_t>(flags));
    // ENet owns the packet once it is queued; only a failed send leaves it to be destroyed here.
    if (packet && enet_peer_send(b.peer, 0, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(b.host);  // out at once, whoever services the bot next
}

void botchat(Bot& b, int kind, const char* text) {
    MsgChatClient m{};
    m.kind = kind;
    // The "%s" keeps percent signs in the text literal, and overlong text is cut to fit the field.
    snprintf(m.text, sizeof m.text, "%s", text);
    botsend(b, m);
}

void botjoin(Bot& b, int team, int weapon, const char* name) {
    MsgTeamJoin m{};
    m.team = team;
    m.weapon = weapon;
    snprintf(m.name, sizeof m.name, "%s", name);
    // Kept because onspawn names the own player from b.name rather than from the message.
    snprintf(b.name, sizeof b.name, "%s", name);
    botsend(b, m);
}

// ---- the frame-loop handlers ------------------------------------------------------------

static void placeon(Bot& b, Player& p, int x, int y) {
    if (b.keepmap) {
        playerspawn(b.world->map, p, x, y, nullptr);
        return;
    }
    // Without a map there is no ground to stand on, so only x and y are set, at the cell's centre:
    // x 10 becomes 10.5. The height stays as it was.
    p.pos[0] = p.eye[0] = static_cast<float>(x) + 0.5f;
    p.pos[1] = p.eye[1] = static_cast<float>(y) + 0.5f;
    p.alive = 1;
}

static void onspawn(Bot& b, const MsgSpawn& m) {
    Player& p = b.players[m.player];
    int team = spawnteam(m);
    int weapon = m.weapon & 1;
    // The first own spawn sets the player up in full even if the slot is already in use. Later
    // spawns of a known player go to the last branch, which keeps score and name and changes
    // models only on a team switch.
    if (m.player == b.self && !b.spawned) {
        char name[NAMELEN];
        // The default name gets the slot number added, so slot 7 becomes Deuce7.
        if (!strcmp(b.name, "Deuce"))
            snprintf(name, sizeof name, "Deuce%d", b.self);
        else
            snprintf(name, sizeof name, "%s", b.name);
        playerinit(p, m.player, weapon, team, TOOL_WEAPON, DEFAULT_BLOCK_COLOR, 0, name, nullptr);
        b.spawned = true;
    } else if (!p.ingame) {
        playerinit(p, m.player, weapon, team, TOOL_WEAPON, DEFAULT_BLOCK_COLOR, 0, m.name, nullptr);
    } else if (team != p.team) {
        playerteammodels(p, team, nullptr);
    }
    p.weapon = weapon;
    placeon(b, p, m.x, m.y);
}

static void onblock(Bot& b, const MsgBlockServer& m) {
    // Coordinates come from the network, so anything outside the map is dropped before it reaches
    // the voxel code.
    if (!b.keepmap || m.x < 0 || m.x >= MAP_SIZE || m.y < 0 || m.y >= MAP_SIZE || m.z < 0 || m.z > 63) return;
    World& w = *b.world;
    switch (m.action) {
    // The message has no colour of its own; the block takes the builder's current one, so colour
    // messages must be applied in order.
    case 0: voxbuild(w, m.x, m.y, m.z, static_cast<uint32_t>(b.players[m.player & 31].color)); break;
    case 1: voxdig(w, m.x, m.y, m.z); break;
    case 2:
        if (voxsurface(w.map, m.x, m.y, m.z)) voxdig3(w, m.x, m.y, m.z);
        break;
    default: voxblast(w, m.x, m.y, m.z); break;
    }
}

static void onevent(Bot& b, const uint8_t* data, size_t len) {
    ObjectTable& o = b.objects;
    switch (eventsubtype(data, len)) {
    case EVENT_OBJECT_HEIGHT: {
        MsgEventObjectHeight m{};
        // The mask keeps the index within the four objects.
        if (msgdecode(data, len, m)) o.pos[m.object & 3][2] = m.z;
        return;
    }
    case EVENT_INTEL_TAKEN: {
        MsgEventIntelTaken m{};
        if (!msgdecode(data, len, m)) return;
        Player& p = b.players[m.player & 31];
        p.has_intel = 1;
        if (p.team == 0 || p.team == 1) o.intel_carrier[p.team] = m.player;
        return;
    }
    case EVENT_INTEL_DROPPED: {
        MsgEventIntelDropped m{};
        if (!msgdecode(data, len, m)) return;
        Player& p = b.players[m.player & 31];
        if (p.team == 0 || p.team == 1) {
            o.intel_carrier[p.team] = -1;
            // Carriers are indexed by the carrier's own team, Intel positions by the team that
            // owns the Intel. When a team 0 player drops it, intel_carrier[0] is cleared and
            // pos[1] moves.
            int* e = o.pos[1 - p.team];
            e[0] = m.x, e[1] = m.y, e[2] = m.z;
        }
        return;
    }
    case EVENT_CAPTURE: {
        // The winning capture is a different message under the same sub-type: it resets both
        // scores and carriers and places all four objects anew.
        if (eventwinning(data, len)) {
            MsgEventWinningCapture m{};
            if (!msgdecode(data, len, m)) return;
            b.players[m.player & 31].score += 10;
            o.team_score[0] = o.team_score[1] = 0;
            o.intel_carrier[0] = o.intel_carrier[1] = -1;
            for (int k = 0; k < 4; k++) {
                o.pos[k][0] = m.object[k][0];
                o.pos[k][1] = m.object[k][1];
                o.pos[k][2] = b.keepmap ? coltop(b.world->map, m.object[k][0], m.object[k][1]) : 0;
            }
            return;
        }
        MsgEventCapture m{};
        if (!msgdecode(data, len, m)) return;
        Player& p = b.players[m.player & 31];
        p.score += 10;
        p.has_intel = 0;
        if (p.team == 0 || p.team == 1) {
            o.team_score[p.team] += 1;
            o.intel_carrier[p.team] = -1;
            int* e = o.pos[1 - p.team];
            // The height is looked up in the bot's own map, or set to 0 when there is none.
            e[0] = m.x, e[1] = m.y, e[2] = b.keepmap ? coltop(b.world->map, m.x, m.y) : 0;
        }
        return;
    }
    case EVENT_REFILL:
        // Applied to the own player only, and skipped while the slot is still unknown.
        if (b.self >= 0) playerrefill(b.players[b.self]);
        return;
    default: return;
    }
}

static void onkill(Bot& b, const MsgKill& m) {
    Player& v = b.players[m.victim & 31];
    // A negative killer means nobody scores. Suicides and team kills give no point either, as both
    // sides have the same team.
    if (m.killer >= 0 && b.players[m.killer & 31].team != v.team) b.players[m.killer & 31].score += 1;
    v.alive = 0;
}

void botapply(Bot& b, const uint8_t* data, size_t len) {
    if (!len) return;
    logmessage(b, data, len);
    // Called before the switch, while players and map still show the state before this message.
    botplaynote(b, data, len);
    switch (data[0] & 15) {
    case MSG_POSITION: {
        MsgPositionServer m{};
        if (!msgdecode(data, len, m)) return;
        Player& p = b.players[m.player & 31];
        for (int i = 0; i < 3; i++) p.pos[i] = p.eye[i] = m.pos[i];
        return;
    }
    case MSG_FACING: {
        MsgFacingServer m{};
        if (msgdecode(data, len, m)) playerview(b.players[m.player & 31], m.forward);
        return;
    }
    case MSG_WALKKEYS: {
        MsgWalkKeysServer m{};
        if (!msgdecode(data, len, m)) return;
        Player& p = b.players[m.player & 31];
        p.key_forward = m.forward, p.key_back = m.back, p.key_left = m.left, p.key_right = m.right;
        return;
    }
    case MSG_ACTIONKEYS: {
        MsgActionKeysServer m{};
        if (!msgdecode(data, len, m)) return;
        Player& p = b.players[m.player & 31];
        p.key_fire = m.fire, p.key_jump = m.jump, p.key_sneak = m.sneak;
        playercrouchkey(p, m.crouch);
        return;
    }
    case MSG_HIT: {
        MsgHitServer m{};
        // No slot is read from the message: the health is the bot's own.
        if (msgdecode(data, len, m) && b.self >= 0) b.players[b.self].health = m.health;
        return;
    }
    case MSG_TOOL: {
        MsgToolServer m{};
        if (msgdecode(data, len, m)) b.players[m.player & 31].tool = m.tool;
        return;
    }
    case MSG_COLOR: {
        MsgColorServer m{};
        if (msgdecode(data, len, m)) b.players[m.player & 31].color = m.color;
        return;
    }
    case MSG_TEAM: {
        MsgTeamWeaponNotice m{};
        if (msgdecode(data, len, m)) b.players[m.player & 31].weapon = m.weapon & 1;
        return;
    }
    case MSG_EVENT: onevent(b, data, len); return;
    case MSG_SPAWN: {
        MsgSpawn m{};
        if (msgdecode(data, len, m)) onspawn(b, m);
        return;
    }
    case MSG_BLOCK: {
        MsgBlockServer m{};
        if (msgdecode(data, len, m)) onblock(b, m);
        return;
    }
    case MSG_LEAVE: {
        MsgLeave m{};
        // A game state sharing this type is ignored here; only a player leaving is handled.
        if (leaveisplayer(data, len) && msgdecode(data, len, m)) b.players[m.player & 31].ingame = 0;
        return;
    }
    case MSG_KILL: {
        MsgKill m{};
        if (msgdecode(data, len, m)) onkill(b, m);
        return;
    }
    default: return;  // grenades and chat are only counted and logged
    }
}

int botservice(Bot& b) {
    if (!b.host) return 0;
    int n = 0;
    ENetEvent ev;
    while (enet_host_service(b.host, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            b.disconnected = true;
            // Clearing the peer makes later sends stop in botsendraw; the host stays until
            // botdisconnect or the destructor.
            b.peer = nullptr;
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            botapply(b, ev.packet->data, ev.packet->dataLength);
            enet_packet_destroy(ev.packet);
            n++;
        }
    }
    // Pieces left floating by the edits just applied are removed, as the server does.
    if (n && b.keepmap) piecesremoveall(*b.world);
    return n;
}

void botdisconnect(Bot& b, int ms) {
    if (b.host && b.peer && !b.disconnected) {
        enet_peer_disconnect(b.peer, 0);
        ENetEvent ev;
        auto end = enet_time_get() + static_cast<enet_uint32>(ms);
        // Waits in slices of at most 10 ms so the deadline is checked regularly. Messages still
        // arriving are freed without being applied.
        while (enet_time_get() < end && enet_host_service(b.host, &ev, 10) >= 0) {
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) break;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        }
    }
    if (b.host) enet_host_destroy(b.host);
    b.host = nullptr;
    b.peer = nullptr;
}

uint32_t botmapdigest(const Bot& b) {
    if (!b.keepmap) return 0;
    // An FNV-1a style hash over whole ints instead of bytes; the unsigned multiplication is meant
    // to wrap.
    uint32_t h = 2166136261u;
    int list[SPAN_LIST_INTS];
    for (int y = 0; y < MAP_SIZE; y++)
        for (int x = 0; x < MAP_SIZE; x++) {
            colunpack(colptr(b.world->map, x, y), list);
            for (int i = 0; i < SPAN_LIST_INTS; i++) {
                h = (h ^ static_cast<uint32_t>(list[i])) * 16777619u;
                // Odd entries end a solid run, and a run ending at MAP_DEPTH is the column's last.
                // A list starting 10, MAP_DEPTH adds two ints and stops, so leftovers behind it
                // can't affect the digest.
                if (i & 1 && list[i] == MAP_DEPTH) break;
            }
        }
    return h;
}

const BotMessage* botlast(const Bot& b, int type, int subtype) {
    // Searches from the newest message back. The returned pointer refers into the inbox, so it may
    // dangle once another message is logged.
    for (auto it = b.inbox.rbegin(); it != b.inbox.rend(); ++it) {
        const auto& m = it->bytes;
        if ((m[0] & 15) != type) continue;
        // The sub-type sits in bits 4 to 6: a first byte of 0x35 is type 5, sub-type 3.
        if (subtype >= 0 && ((m[0] >> 4) & 7) != subtype) continue;
        return &*it;
    }
    return nullptr;
}

// Looks only at the inbox, so it gives 0 with the log off, unlike b.counts.
int botcount(const Bot& b, int type) {
    int n = 0;
    for (const auto& m : b.inbox) n += (m.bytes[0] & 15) == type;
    return n;
}
