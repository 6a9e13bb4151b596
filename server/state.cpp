// Creation of a server's state.
#include "server/state.h"

#include "common/protocol/bigalloc.h"
#include "common/world/pieces.h"

// Allocates the state and its parts and returns null if one is missing; the world gets a plain
// pointer to the piece finder, which the state owns.
std::unique_ptr<ServerState> servercreate() {
    auto s = bigalloc<ServerState>();
    if (!s) return s;
    s->world = worldcreate(&s->rand);
    s->pieces = piecefindercreate();
    s->rowbuf = bigalloc<MapRowBuffer>();
    if (!s->world || !s->pieces || !s->rowbuf) return nullptr;
    s->world->pieces = s->pieces.get();
    for (int i = 0; i < MAXPLAYERS; i++) {
        s->players[i].ingame = 0;
        s->players[i].slot = i;
    }
    return s;
}
