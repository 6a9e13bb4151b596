// The client's damaged-block ring: each hit darkens a block, the third hit reports that it
// breaks, and ten seconds after its last hit a block gets its colour back.
#include "common/world/map.h"

static int ringfind(const DamageRing& r, int x, int y, int z) {
    for (int k = 0; k < r.count; k++) {
        int i = (r.start + k) % DAMAGE_RING_SIZE;
        const DamagedBlock& b = r.entry[i];
        if (b.x == x && b.y == y && b.z == z) return i;
    }
    return -1;
}

// Puts the saved blue, green and red back; the shade byte stays as it is now.
static void restore(World& w, const DamagedBlock& b) {
    if (uint32_t* c = voxsurface(w.map, b.x, b.y, b.z)) *c = (*c & 0xFF000000u) | (b.saved & 0xFFFFFFu);
}

// Each of blue, green and red loses a quarter of itself.
static void darken(uint32_t* c) {
    uint32_t v = *c;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t ch = (v >> shift) & 0xFF;
        v = (v & ~(0xFFu << shift)) | ((ch - ch / 4) << shift);
    }
    *c = v;
}

// Removes entry i by moving the oldest entry into its place.
static void ringremove(DamageRing& r, int i) {
    r.entry[i] = r.entry[r.start];
    r.start = (r.start + 1) % DAMAGE_RING_SIZE;
    r.count--;
}

int voxdamage(World& w, int x, int y, int z, double now) {
    if (z >= 62 || z < 0 || x < 0 || x >= MAP_SIZE || y < 0 || y >= MAP_SIZE) return 0;
    DamageRing& r = w.damage;
    const double repair = now + DAMAGE_REPAIR_SECONDS;
    uint32_t* c = voxsurface(w.map, x, y, z);
    int i = ringfind(r, x, y, z);
    if (i >= 0) {
        DamagedBlock& b = r.entry[i];
        if (c) darken(c);
        b.hits++;
        b.repair = repair;
        return b.hits == 3 ? 1 : 0;
    }
    if (!c) return 0;  // nothing stored to darken
    if (r.count == DAMAGE_RING_SIZE) {
        i = r.start;
        restore(w, r.entry[i]);
        r.start = (r.start + 1) % DAMAGE_RING_SIZE;
    } else {
        i = (r.start + r.count) % DAMAGE_RING_SIZE;
        r.count++;
    }
    r.entry[i] = {x, y, z, *c, 1, repair};
    darken(c);
    return 0;
}

void voxrepair(World& w, double now) {
    DamageRing& r = w.damage;
    for (int k = 0; k < r.count;) {
        int i = (r.start + k) % DAMAGE_RING_SIZE;
        if (r.entry[i].repair < now) {
            restore(w, r.entry[i]);
            ringremove(r, i);  // the next entry in ring order is now at position k
        } else {
            k++;
        }
    }
}

void damageforget(World& w, int x, int y, int z) {
    int i = ringfind(w.damage, x, y, z);
    if (i >= 0) ringremove(w.damage, i);
}
