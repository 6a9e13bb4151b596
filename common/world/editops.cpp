// The four edit operations of both programs: build one block, dig one block, dig three
// blocks of a column, blast a 3x3x3 box. Digs record their box for the detached-piece search.
#include <algorithm>

#include "common/world/map.h"
#include "common/world/pieces.h"

static bool onmap(int x, int y) { return x >= 0 && x < MAP_SIZE && y >= 0 && y < MAP_SIZE; }

void voxbuild(World& w, int x, int y, int z, uint32_t color) {
    if (!onmap(x, y) || z < 0 || z >= MAP_DEPTH) return;
    w.colorgen = COLORGEN_BUILD;
    w.buildrgb = color & 0xFFFFFFu;
    damageforget(w, x, y, z);
    spanadd(spanopen(w, x, y), z, z + 1);
    editfinish(w);
}

// Makes the box x0..x1-1, y0..y1-1, z0..z1-1 air and hands it to the piece search.
static void digbox(World& w, int x0, int x1, int y0, int y1, int z0, int z1) {
    w.colorgen = COLORGEN_EARTH;
    w.dig = {x0, x1, y0, y1, z0, z1};
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) spancut(spanopen(w, x, y), z0, z1);
    editfinish(w);
    if (w.pieces) hangcollect(w);
}

// Level 63 must stay solid (the column format cannot express air there), so no dig reaches it.
void voxdig(World& w, int x, int y, int z) {
    if (!onmap(x, y) || z < 0 || z >= MAP_DEPTH - 1) return;
    digbox(w, x, x + 1, y, y + 1, z, z + 1);
}

void voxdig3(World& w, int x, int y, int z) {
    if (!onmap(x, y)) return;
    digbox(w, x, x + 1, y, y + 1, std::max(z - 1, 0), std::min(z + 2, 62));
}

void voxblast(World& w, int x, int y, int z) {
    if (!onmap(x, y)) return;
    digbox(w, std::max(x - 1, 0), std::min(x + 2, MAP_SIZE), std::max(y - 1, 0),
           std::min(y + 2, MAP_SIZE), std::max(z - 1, 0), std::min(z + 2, 62));
}
