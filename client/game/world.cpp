// Binds the shared voxel-world queries and physics to the client's map, models and clock.
#include "client/game/world.h"

#include "client/game/clientgame.h"
#include "common/world/physics.h"
#include "common/world/query.h"
#include "common/world/raycast.h"

// Hands the client's map, player records, models, frame time and clock to the shared world code,
// so game code passes only g with a slot or a position. worldray also repackages its result: it
// clears hit before casting, so callers may skip the return value and read hit.found instead. A
// ray that yields no voxel slot counts as a miss, because the colour is read through that pointer.
// The map functions need g.world to exist already.
int worldray(ClientGame& g, const float start[3], const float dir[3], WorldHit& hit) {
    int cell[3];
    uint32_t* slot = nullptr;
    int face = -1;
    hit = WorldHit{};
    if (!voxraycast(g.world->map, dir, start, cell, &slot, &face) || !slot) return 0;
    hit.found = 1;
    hit.x = cell[0];
    hit.y = cell[1];
    hit.z = cell[2];
    hit.face = face;
    hit.color = *slot;
    return 1;
}

int worldsolid(const ClientGame& g, int x, int y, int z) { return voxsolid(g.world->map, x, y, z); }
int worldsolidf(const ClientGame& g, float x, float y, float z) { return voxsolidf(g.world->map, x, y, z); }

int worldlineclear(const ClientGame& g, const float a[3], const float b[3]) {
    return voxlineclear(g.world->map, a[0], a[1], a[2], b[0], b[1], b[2]);
}

// Uses only the shooter's record and the point, not the map, so walls play no part in this answer.
int worldplayerhit(const ClientGame& g, int shooter, float x, float y, float z) {
    return playerhit(g.players[shooter], x, y, z);
}

// playermotion chooses its landing sounds by this result: 0 for none, positive for a fall that
// hurt.
int worldplayermove(ClientGame& g, int slot) { return playermove(g.world->map, g.players[slot], g.frametime, g.clock); }
int worlduncrouch(ClientGame& g, int slot) { return playeruncrouch(g.world->map, g.players[slot]); }

int worldplayerspawn(ClientGame& g, int slot, int x, int y) {
    return playerspawn(g.world->map, g.players[slot], x, y, g.models);
}

int worldpiecestep(ClientGame& g, float pos[3], float vel[3]) {
    return piecefallstep(g.world->map, pos, vel, g.frametime);
}
