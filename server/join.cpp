// The join download: map rows, existing players, game state.
#include "server/join.h"

#include "common/world/map.h"
#include "server/handlers.h"
#include "server/netsend.h"

static bool mapcolumn(const void* ctx, int x, int y, const uint8_t*& bytes, size_t& len) {
    const VoxelMap& m = *static_cast<const VoxelMap*>(ctx);
    bytes = colptr(m, x, y);
    len = static_cast<size_t>(colbytes(bytes));
    return true;
}

// A map row is far larger than anything a client may send, and ENet applies one size limit
// to both directions: it is lifted only while the row is handed over.
static void sendrow(ServerState& s, int p, const uint8_t* data, size_t len) {
    if (!s.host) {
        sendbytes(s, TO_ONE, p, data, len, DELIVERY_RELIABLE);
        return;
    }
    ENetPeer* peer = s.players[p].connection;
    if (!peer) return;
    ENetPacket* packet = enet_packet_create(data, len, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return;
    size_t limit = s.host->maximumPacketSize;
    s.host->maximumPacketSize = MAPROW_MAX;
    if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
    s.host->maximumPacketSize = limit;
}

void sendmaprows(ServerState& s, int p) {
    ColumnSource src{&s.world->map, mapcolumn};
    MapRowBuffer& buf = *s.rowbuf;
    for (int y = 0; y < MAPY; y++) {
        size_t len = maprowbuild(buf, y, src);
        if (len) sendrow(s, p, buf.data, len);
        if (maprowflush(y)) flushhost(s);
    }
}

void sendgamestate(ServerState& s, int p) {
    JoinMessages msgs;
    int n = gamestatebuild(msgs, s.players, p, s.objects);
    for (int i = 0; i < n; i++) sendbytes(s, TO_ONE, p, msgs.msg[i], msgs.len[i], DELIVERY_RELIABLE);
}
