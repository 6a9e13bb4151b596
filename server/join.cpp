// The join download: map rows, existing players, game state.
#include "server/join.h"

#include "common/world/map.h"
#include "server/handlers.h"
#include "server/netsend.h"

static size_t maprow(const void* ctx, int y, uint8_t* out) {
    return maprowcopy(*static_cast<const VoxelMap*>(ctx), y, out, MAX_COLUMN_BYTES);
}

// The rows go into the slot's join queue (the map as it is now), which the loop hands to ENet
// a slice at a time between ticks; edits made meanwhile queue up behind the rows.
void sendmaprows(ServerState& s, int p) {
    joinqueuestart(s, p);
    ColumnSource src{&s.world->map, nullptr, maprow};
    MapRowBuffer& buf = *s.rowbuf;
    for (int y = 0; y < MAP_SIZE; y++) {
        size_t len = maprowbuild(buf, y, src);
        if (len) sendbytes(s, TO_ONE, p, buf.data, len, DELIVERY_RELIABLE);
    }
}

void sendgamestate(ServerState& s, int p) {
    JoinMessages msgs;
    int n = gamestatebuild(msgs, s.players, p, s.objects);
    for (int i = 0; i < n; i++) sendbytes(s, TO_ONE, p, msgs.msg[i], msgs.len[i], DELIVERY_RELIABLE);
}
