// The edit batch: columns are opened as span lists in a three-row window, changed there,
// and recompressed row by row together with their side neighbours as the batch moves down.
#include <cstring>

#include "common/world/map.h"

void colunpack(const uint8_t* p, int* list) {
    int n = 0;
    list[n++] = p[1];
    while (p[0] != 0) {
        p += p[0] * 4;
        if (p[3] < p[1]) {  // a real air gap; an empty one continues the run above
            list[n++] = p[3];
            list[n++] = p[1];
        }
    }
    list[n] = 64;
}

// Number of ints in a span list, the terminating 64 included.
static int listlength(const int* list) {
    int i = 1;
    while (list[i] != 64) i += 2;
    return i + 1;
}

void spanadd(int* list, int z0, int z1) {
    if (z0 >= z1) return;
    int i = 0;
    while (list[i + 1] < z0) i += 2;  // first run whose end reaches z0
    const int len = listlength(list);
    if (z1 < list[i]) {
        std::memmove(list + i + 2, list + i, sizeof(int) * size_t(len - i));
        list[i] = z0;
        list[i + 1] = z1;
        return;
    }
    if (z0 < list[i]) list[i] = z0;
    int end = list[i + 1] > z1 ? list[i + 1] : z1;
    int j = i + 2;  // first run not absorbed
    while (j < len && list[j] <= z1) {
        if (list[j + 1] > end) end = list[j + 1];
        j += 2;
    }
    list[i + 1] = end;
    std::memmove(list + i + 2, list + j, sizeof(int) * size_t(len - j));
}

void spancut(int* list, int z0, int z1) {
    if (z0 >= z1) return;
    int i = 0;
    while (list[i + 1] <= z0) i += 2;  // first run that ends after z0
    int len = listlength(list);
    if (list[i] < z0) {
        if (list[i + 1] > z1) {
            std::memmove(list + i + 2, list + i, sizeof(int) * size_t(len - i));
            list[i + 1] = z0;
            list[i + 2] = z1;
            return;
        }
        list[i + 1] = z0;
        i += 2;
    }
    int j = i;  // runs i .. j - 2 lie inside [z0, z1) and go
    while (j < len && list[j] < z1 && list[j + 1] <= z1) j += 2;
    if (j < len && list[j] < z1) list[j] = z1;
    std::memmove(list + i, list + j, sizeof(int) * size_t(len - j));
}

// ---- The three-row window ---------------------------------------------------------------

static int* slotlist(EditWindow& e, int slot, int x) { return e.lists[slot][x & (MAP_SIZE - 1)]; }

// Expands column x of map row `row` into `slot` unless this batch already did.
static void expand(World& w, int slot, int row, int x) {
    EditWindow& e = w.edit;
    x &= MAP_SIZE - 1;
    if (e.stamp[slot][x] == e.gen[slot]) return;
    e.stamp[slot][x] = e.gen[slot];
    colunpack(colptr(w.map, x, row & (MAP_SIZE - 1)), e.lists[slot][x]);
}

static void advance(EditWindow& e) {
    e.row++;
    e.slot = (e.slot + 1) % 3;
    e.gen[e.slot]++;  // the slot held the row two above; its lists are stale now
}

// Compresses the row above the current row over the range the current row calls for.
// Every list it needs that this batch has not expanded yet is expanded from the map; lists
// opened by spanopen are kept, since they hold the edits.
static void flush(World& w) {
    EditWindow& e = w.edit;
    int a = e.xmin - 1, b = e.xmax + 1;
    if (e.firstrow) {
        a = e.xmin;
        b = e.xmax;
        e.firstrow = false;
    }
    const int above2 = (e.slot + 1) % 3, above1 = (e.slot + 2) % 3;
    for (int x = a; x <= b; x++) expand(w, above2, e.row - 2, x);
    for (int x = a - 1; x <= b + 1; x++) expand(w, above1, e.row - 1, x);
    for (int x = a; x <= b; x++) expand(w, e.slot, e.row, x);

    const int y = (e.row - 1) & (MAP_SIZE - 1);
    for (int x = a; x <= b; x++) {
        int len = colpack(w, slotlist(e, above1, x), slotlist(e, above1, x - 1),
                          slotlist(e, above1, x + 1), slotlist(e, above2, x),
                          slotlist(e, e.slot, x), x & (MAP_SIZE - 1), y);
        const int index = y * MAP_SIZE + (x & (MAP_SIZE - 1));
        colfree(w.map, reinterpret_cast<const uint8_t*>(w.map.pool) + w.map.column[index]);
        uint32_t* dst = colalloc(w.map, len);
        std::memcpy(dst, e.work, size_t(len));
        w.map.column[index] = uint32_t(reinterpret_cast<uint8_t*>(dst) -
                                       reinterpret_cast<uint8_t*>(w.map.pool));
        mapblocktop(w.map, x & (MAP_SIZE - 1), y);
    }
}

int* spanopen(World& w, int x, int y) {
    EditWindow& e = w.edit;
    // A row that does not follow the current one would land in the wrong window slot and
    // be compressed as its neighbour: close the batch and start a new one there instead.
    if (e.open && y != (e.row & (MAP_SIZE - 1)) && y != ((e.row + 1) & (MAP_SIZE - 1)))
        editfinish(w);
    if (!e.open) {
        e.open = true;
        e.row = y;
        e.slot = 0;
        for (uint32_t& g : e.gen) g++;
        e.firstrow = true;
        e.xmin = e.xmax = x;
    } else if (y != (e.row & (MAP_SIZE - 1))) {
        flush(w);
        advance(e);
        e.xmin = e.xmax = x;
    }
    e.xmin = x < e.xmin ? x : e.xmin;
    e.xmax = x > e.xmax ? x : e.xmax;
    e.stamp[e.slot][x] = e.gen[e.slot];
    colunpack(colptr(w.map, x, y), e.lists[e.slot][x]);
    return e.lists[e.slot][x];
}

void editfinish(World& w) {
    EditWindow& e = w.edit;
    if (!e.open) return;
    flush(w);  // the row above the last opened row
    advance(e);
    flush(w);  // the last opened row
    advance(e);
    e.firstrow = true;
    flush(w);  // the row below it
    e.open = false;
}
