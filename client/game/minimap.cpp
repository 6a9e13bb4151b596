// Builds the map view's picture from the map's top voxels, with object markers and a grid.
#include "client/game/minimap.h"

#include <cmath>

#include "client/game/clientgame.h"

namespace {

// Paints the map view into g.minimap in layers, each over the last: the colour of each column's
// top voxel, then the object markers, then the grid. minimapwindow copies from that same array, so
// it shows the map as of the latest minimapbuild, which has to run first.
constexpr uint32_t BLUE_MARK = 0xFF0000FF, GREEN_MARK = 0xFF00FF00, GRID = 0xFFCCCCCC;
constexpr int GRID_STEP = 64;

int clampmap(int v) { return v < 0 ? 0 : v > MAP_SIZE - 1 ? MAP_SIZE - 1 : v; }

// An Intel gets the outline of its 7 x 7 box, a base a cross through its centre.
void marker(ClientGame& g, int object) {
    const ModelInstance& o = g.objects[object];
    int x = int(o.pos[0]), y = int(o.pos[1]);
    uint32_t c = (object == OBJ_BLUE_INTEL || object == OBJ_BLUE_BASE) ? BLUE_MARK : GREEN_MARK;
    bool intel = object <= OBJ_GREEN_INTEL;
    int x0 = clampmap(x - 3), x1 = clampmap(x + 3), y0 = clampmap(y - 3), y1 = clampmap(y + 3);
    for (int yy = y0; yy <= y1; yy++)
        for (int xx = x0; xx <= x1; xx++) {
            // Compares with the unclamped edges, so a box cut by the map's edge stays open there:
            // at x = 1 the left side would be at -2 and is not drawn.
            bool on = intel ? (xx == x - 3 || xx == x + 3 || yy == y - 3 || yy == y + 3) : (xx == x || yy == y);
            if (on) g.minimap[yy * MAP_SIZE + xx] = c;
        }
}

}  // namespace

void minimapbuild(ClientGame& g) {
    VoxelMap& m = g.world->map;
    for (int y = 0; y < MAP_SIZE; y++)
        for (int x = 0; x < MAP_SIZE; x++) {
            const uint32_t* c = voxsurface(m, x, y, coltop(m, x, y));
            g.minimap[y * MAP_SIZE + x] = c ? *c : 0;
        }
    int team = g.local >= 0 ? g.players[g.local].team : -1;
    // The enemy's base is left off the map; a player on neither team sees both bases.
    int enemybase = team == 0 ? OBJ_GREEN_BASE : team == 1 ? OBJ_BLUE_BASE : -1;
    for (int i = 0; i < 4; i++)
        if (g.objects[i].kind != OBJ_CARRIED && i != enemybase) marker(g, i);
    for (int y = 0; y < MAP_SIZE; y++)
        for (int x = 0; x < MAP_SIZE; x++)
            if (y % GRID_STEP == 0 || x % GRID_STEP == 0) g.minimap[y * MAP_SIZE + x] = GRID;
}

void minimapwindow(ClientGame& g) {
    const Player& p = g.players[g.local];
    // An eye at x = 10 gives x0 = -54, which the mask below turns into MAP_SIZE - 54. This needs
    // MAP_SIZE to be a power of two.
    int x0 = int(p.eye[0]) - 64, y0 = int(p.eye[1]) - 64;
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            g.minimapwindow[y * 128 + x] = g.minimap[((y0 + y) & (MAP_SIZE - 1)) * MAP_SIZE + ((x0 + x) & (MAP_SIZE - 1))];
}
