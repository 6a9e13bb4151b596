// Creation of a server's state.
#include "server/state.h"

#include "common/world/pieces.h"

std::unique_ptr<ServerState> servercreate() {
    auto s = std::make_unique<ServerState>();
    s->world = worldcreate(&s->rand);
    s->pieces = piecefindercreate();
    s->world->pieces = s->pieces.get();
    s->rowbuf = std::make_unique<MapRowBuffer>();
    for (int i = 0; i < MAXPLAYERS; i++) {
        s->players[i].ingame = 0;
        s->players[i].slot = i;
    }
    return s;
}
