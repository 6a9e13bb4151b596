// Detached pieces: candidate collection after digs, the stretch flood fill with its visited
// set, in-place removal (building the falling model on the client) and the edge repair.
#include "common/world/pieces.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/protocol/bigalloc.h"
#include "common/world/column.h"

namespace {

constexpr int SET_FULL_RESET = 2048;  // from this many entries a reset clears every bucket

// Span header fields: N (length in words, 0 for the last span), S (top of the top run),
// E (end of the top run), A (start of the air gap above the span).
int spanN(const uint8_t* p) { return p[0]; }
int spanS(const uint8_t* p) { return p[1]; }
int spanE(const uint8_t* p) { return p[2]; }
int spanA(const uint8_t* p) { return p[3]; }
uint8_t* nextspan(uint8_t* p) { return p + p[0] * 4; }

uint8_t* poolbase(VoxelMap& m) { return reinterpret_cast<uint8_t*>(m.pool); }
uint32_t spankey(VoxelMap& m, const uint8_t* p) { return static_cast<uint32_t>(p - poolbase(m)); }

int bucketof(uint32_t k) {
    int32_t s = static_cast<int32_t>(k);
    return ((s >> 15) - (s >> 3)) & (PIECE_BUCKETS - 1);
}

int setfind(const PieceFinder& f, uint32_t k) {
    for (int i = f.bucket[bucketof(k)]; i >= 0; i = f.chain[i])
        if (f.key[i] == k) return i;
    return -1;
}

// Appends k (not yet present); returns the new entry count.
int setinsert(PieceFinder& f, uint32_t k) {
    int i = f.nvisited++;
    int b = bucketof(k);
    f.key[i] = k;
    f.chain[i] = f.bucket[b];
    f.bucket[b] = i;
    return f.nvisited;
}

// Gives entry i the key k, moving it to k's bucket (the span it names has moved).
void setrekey(PieceFinder& f, int i, uint32_t k) {
    int32_t* link = &f.bucket[bucketof(f.key[i])];
    while (*link != i) link = &f.chain[*link];
    *link = f.chain[i];
    int b = bucketof(k);
    f.key[i] = k;
    f.chain[i] = f.bucket[b];
    f.bucket[b] = i;
}

void setclear(PieceFinder& f) {
    if (f.nvisited >= SET_FULL_RESET) {
        std::fill(f.bucket, f.bucket + PIECE_BUCKETS, -1);
    } else {
        for (int i = 0; i < f.nvisited; i++) f.bucket[bucketof(f.key[i])] = -1;
    }
    f.nvisited = 0;
}

// 1 when span s of a column lies in piece r (its stretch was found by r's search).
bool inpiece(World& w, const PieceRecord& r, uint8_t* s) {
    int i = setfind(*w.pieces, spankey(w.map, s));
    return i >= r.first && i < r.end;
}

void candidateadd(PieceFinder& f, int x, int y, int z) { f.candidates[f.ncandidates++] = HangCandidate{x, y, z}; }

}  // namespace

std::unique_ptr<PieceFinder> piecefindercreate() {
    auto f = bigalloc<PieceFinder>();
    if (!f) return f;
    std::fill(f->bucket, f->bucket + PIECE_BUCKETS, -1);
    piecesreset(*f);
    return f;
}

void piecesreset(PieceFinder& f) {
    f.ncandidates = 0;
    f.npending = 0;
    setclear(f);
}

void hangcollect(World& w) {
    if (!w.pieces) return;
    PieceFinder& f = *w.pieces;
    const DigBox& b = w.dig;
    if (f.ncandidates >= PIECE_CANDIDATES) return;
    for (int y = std::max(b.y0 - 1, 0); y <= std::min(b.y1, MAP_SIZE - 1); y++) {
        bool boxrow = y >= b.y0 && y < b.y1;
        int xa = boxrow ? std::max(b.x0 - 1, 0) : b.x0;
        int xb = boxrow ? std::min(b.x1, MAP_SIZE - 1) : b.x1 - 1;
        for (int x = xa; x <= xb; x++) {
            // The box's own columns are searched one level above and below the dug range.
            bool inbox = boxrow && x >= b.x0 && x < b.x1;
            int lo = inbox ? b.z0 - 1 : b.z0;
            int hi = inbox ? b.z1 : b.z1 - 1;
            uint8_t* p = colptr(w.map, x, y);
            if (hi < spanS(p)) continue;
            // Every stretch overlapping [lo, hi] except the bottom one, which is grounded.
            while (spanN(p) != 0) {
                uint8_t* q = nextspan(p);
                if (lo < spanA(q)) {
                    candidateadd(f, x, y, spanS(p));
                    if (f.ncandidates >= PIECE_CANDIDATES) return;
                }
                if (hi < spanS(q)) break;
                p = q;
            }
        }
    }
}

int pieceprobe(World& w, PieceRecord& r) {
    PieceFinder& f = *w.pieces;
    if (r.x < 0 || r.x >= MAP_SIZE || r.y < 0 || r.y >= MAP_SIZE) return 0;

    // The stretch holding the seed voxel; air or the grounded bottom stretch end the search.
    uint8_t* p = colptr(w.map, r.x, r.y);
    if (r.z < spanS(p)) return 0;
    for (;;) {
        if (spanN(p) == 0) return 0;
        uint8_t* q = nextspan(p);
        if (r.z < spanA(q)) break;
        if (r.z < spanS(q)) return 0;
        p = q;
    }
    if (setfind(f, spankey(w.map, p)) >= 0) return 0;

    int first = f.nvisited;
    if (setinsert(f, spankey(w.map, p)) >= PIECE_VISITED) return 0;
    r.xmin = r.xmax = r.x;
    r.ymin = r.ymax = r.y;
    r.zmin = r.zmax = r.z;
    int sp = 0;
    int x = r.x, y = r.y;
    for (;;) {
        uint8_t* q = nextspan(p);
        r.zmin = std::min(r.zmin, spanS(p));
        r.zmax = std::max(r.zmax, spanA(q) - 1);
        // Lowest level (exclusive) a side stretch may start at and still touch this one; one
        // more below a separator span whose stretch is at least as tall as its length.
        int l = spanA(q);
        uint8_t* qq = spanN(q) ? nextspan(q) : q;
        if (spanE(q) < spanA(q) && spanA(q) - spanA(qq) < spanE(q) - spanS(q) - spanN(q) + 2) l++;

        static constexpr int SIDES[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
        for (const auto& d : SIDES) {
            int sx = x + d[0], sy = y + d[1];
            if (sx < 0 || sx >= MAP_SIZE || sy < 0 || sy >= MAP_SIZE) continue;
            r.xmin = std::min(r.xmin, sx), r.xmax = std::max(r.xmax, sx);
            r.ymin = std::min(r.ymin, sy), r.ymax = std::max(r.ymax, sy);
            uint8_t* c = colptr(w.map, sx, sy);
            for (;;) {
                if (spanN(c) == 0) {
                    if (spanS(c) < l) return 0;  // touches a grounded stretch
                    break;
                }
                if (spanS(c) >= l) break;
                uint8_t* c2 = nextspan(c);
                if (spanA(c2) > spanS(p)) {
                    uint32_t k = spankey(w.map, c);
                    int i = setfind(f, k);
                    if (i >= 0) {
                        if (i < first) return 0;  // met a stretch of an earlier search
                    } else {
                        if (setinsert(f, k) >= PIECE_VISITED) return 0;
                        if (sp >= PIECE_STACK) return 0;
                        f.stack[sp++] = PieceStackEntry{sx, sy, k};
                    }
                }
                c = c2;
            }
        }
        if (sp == 0) {
            r.first = first;
            r.end = f.nvisited;
            return 1;
        }
        const PieceStackEntry& e = f.stack[--sp];
        x = e.x, y = e.y;
        p = poolbase(w.map) + e.span;
    }
}

void piecerecheck(World& w) {
    if (!w.pieces) return;
    PieceFinder& f = *w.pieces;
    setclear(f);
    for (int i = f.npending - 1; i >= 0; i--)
        if (!pieceprobe(w, f.pending[i])) f.pending[i] = f.pending[--f.npending];
    for (int i = f.ncandidates - 1; i >= 0 && f.npending < PIECE_PENDING; i--) {
        PieceRecord& r = f.pending[f.npending];
        r = PieceRecord{};
        r.x = f.candidates[i].x, r.y = f.candidates[i].y, r.z = f.candidates[i].z;
        if (pieceprobe(w, r)) {
            r.handled = 0;
            f.npending++;
        }
    }
    f.ncandidates = 0;
}

namespace {

// Bottom-run colour count of span p (the words after its top run).
int bottomcount(const uint8_t* p) { return spanN(p) - 1 - (spanE(p) - spanS(p) + 1); }

// Map colour with its shade applied per channel, shade byte 0.
uint32_t shadedcolor(uint32_t c) {
    uint32_t shade = c >> 24, out = 0;
    for (int i = 0; i < 24; i += 8) out |= std::min<uint32_t>(255, (((c >> i) & 255) * shade) >> 7) << i;
    return out;
}

// Level z of column (x, y) is solid; outside the map counts as air (the model's faces there
// are visible).
int sidesolid(VoxelMap& m, int x, int y, int z) {
    if (x < 0 || x >= MAP_SIZE || y < 0 || y >= MAP_SIZE) return 0;
    return colsolid(colptr(m, x, y), z);
}

// Builds the voxel model of piece r: voxels in x, y, z order with the map's shaded colours,
// exposed-side bits, and the stretch-top (bit 4) and stretch-end (bit 5) marks.
KV6Model* piecemodel(World& w, const PieceRecord& r, int nvox) {
    int xs = r.xmax - r.xmin + 1, ys = r.ymax - r.ymin + 1, zs = r.zmax - r.zmin + 1;
    size_t bytes = sizeof(KV6Model) + sizeof(KV6Voxel) * nvox + 4 * size_t(xs) + 2 * size_t(xs) * ys;
    auto* model = static_cast<KV6Model*>(std::malloc(bytes));
    if (!model) return nullptr;
    model->xsiz = xs, model->ysiz = ys, model->zsiz = zs;
    model->xpiv = xs * 0.5f, model->ypiv = ys * 0.5f, model->zpiv = zs * 0.5f;
    model->numvoxs = nvox;
    model->voxels = reinterpret_cast<KV6Voxel*>(model + 1);
    model->xlen = reinterpret_cast<uint32_t*>(model->voxels + nvox);
    model->ylen = reinterpret_cast<uint16_t*>(model->xlen + xs);

    KV6Voxel* v = model->voxels;
    for (int x = r.xmin; x <= r.xmax; x++) {
        KV6Voxel* slab = v;
        for (int y = r.ymin; y <= r.ymax; y++) {
            KV6Voxel* column = v;
            for (uint8_t* s = colptr(w.map, x, y); spanN(s) != 0; s = nextspan(s)) {
                if (!inpiece(w, r, s)) continue;
                const uint32_t* word = reinterpret_cast<const uint32_t*>(s) + 1;
                int top = spanE(s) - spanS(s) + 1, bottom = bottomcount(s);
                int zbottom = spanA(nextspan(s)) - bottom;
                for (int i = 0; i < top + bottom; i++) {
                    int z = i < top ? spanS(s) + i : zbottom + (i - top);
                    uint8_t vis = 0;
                    if (!sidesolid(w.map, x - 1, y, z)) vis |= 1;
                    if (!sidesolid(w.map, x + 1, y, z)) vis |= 2;
                    if (!sidesolid(w.map, x, y - 1, z)) vis |= 4;
                    if (!sidesolid(w.map, x, y + 1, z)) vis |= 8;
                    if (z == spanS(s)) vis |= 16;
                    if (i == top + bottom - 1) vis |= 32;
                    *v++ = KV6Voxel{shadedcolor(word[i]), static_cast<uint16_t>(z - r.zmin), vis, 0};
                }
            }
            model->ylen[(x - r.xmin) * ys + (y - r.ymin)] = static_cast<uint16_t>(v - column);
        }
        model->xlen[x - r.xmin] = static_cast<uint32_t>(v - slab);
    }
    return model;
}

void modelplace(ModelInstance& out, KV6Model* model, const PieceRecord& r) {
    float size[3] = {float(r.xmax - r.xmin + 1), float(r.ymax - r.ymin + 1), float(r.zmax - r.zmin + 1)};
    out.pos[0] = r.xmin + size[0] / 2;
    out.pos[1] = r.ymin + size[1] / 2;
    out.pos[2] = r.zmin + size[2] / 2;
    float* axes[3] = {out.xaxis, out.yaxis, out.zaxis};
    for (int a = 0; a < 3; a++)
        for (int i = 0; i < 3; i++) axes[a][i] = a == i ? 1.0f : 0.0f;
    out.model = model;
}

// Cuts stretch s out of its column (which starts at col): the next span's header takes its
// place, everything after moves back, the freed words at the end are released and the
// visited-set keys follow their spans.
void stretchremove(World& w, uint8_t* col, uint8_t* s) {
    PieceFinder& f = *w.pieces;
    int g = spanN(s);
    uint8_t* p2 = s + g * 4;
    uint8_t* end = col + colbytes(col);
    setrekey(f, setfind(f, spankey(w.map, s)), 0);
    s[0] = p2[0], s[1] = p2[1], s[2] = p2[2];  // s keeps its A: its air gap reaches down to p2's floor
    std::memmove(s + 4, p2 + 4, static_cast<size_t>(end - (p2 + 4)));
    mapsetbits(w.map, static_cast<uint32_t>((end - poolbase(w.map)) / 4 - g), g, false);
    // Ascending order: a span's new address is free once the span below it has moved.
    for (uint8_t* t = s;; t = nextspan(t)) {
        int i = setfind(f, spankey(w.map, t) + g * 4);
        if (i >= 0) setrekey(f, i, spankey(w.map, t));
        if (spanN(t) == 0) break;
    }
}

}  // namespace

int pieceremove(World& w, int index, ModelInstance* out) {
    PieceFinder& f = *w.pieces;
    if (index < 0 || index >= f.npending) return 0;
    PieceRecord& r = f.pending[index];
    if (r.end == -1) return 0;

    if (out) {
        int nvox = 0;
        for (int x = r.xmin; x <= r.xmax; x++)
            for (int y = r.ymin; y <= r.ymax; y++)
                for (uint8_t* s = colptr(w.map, x, y); spanN(s) != 0; s = nextspan(s))
                    if (inpiece(w, r, s)) nvox += spanN(s) - 1;
        if (nvox < 1) return 0;
        modelplace(*out, piecemodel(w, r, nvox), r);
    }

    for (int x = r.xmin; x <= r.xmax; x++) {
        for (int y = r.ymin; y <= r.ymax; y++) {
            uint8_t* col = colptr(w.map, x, y);
            uint8_t* s = col;
            while (spanN(s) != 0) {
                if (inpiece(w, r, s)) stretchremove(w, col, s);  // s now holds the next span
                else s = nextspan(s);
            }
            mapblocktop(w.map, x, y);
        }
    }
    r.end = -1;
    return 1;
}

void pieceedgefix(World& w) {
    if (!w.pieces) return;
    PieceFinder& f = *w.pieces;
    for (int i = f.npending - 1; i >= 0; i--) {
        const PieceRecord r = f.pending[i];
        if (r.end != -1) continue;
        // Columns across the wrap-around edge saw the piece as a neighbour: recompress them.
        if (r.xmin == 0) {
            for (int y = r.ymin; y <= r.ymax; y++) spanopen(w, MAP_SIZE - 1, y);
            editfinish(w);
        }
        if (r.xmax == MAP_SIZE - 1) {
            for (int y = r.ymin; y <= r.ymax; y++) spanopen(w, 0, y);
            editfinish(w);
        }
        if (r.ymin == 0) {
            for (int x = r.xmin; x <= r.xmax; x++) spanopen(w, x, MAP_SIZE - 1);
            editfinish(w);
        }
        if (r.ymax == MAP_SIZE - 1) {
            for (int x = r.xmin; x <= r.xmax; x++) spanopen(w, x, 0);
            editfinish(w);
        }
        f.pending[i] = f.pending[--f.npending];
    }
}

void piecesremoveall(World& w) {
    if (!w.pieces) return;
    PieceFinder& f = *w.pieces;
    piecerecheck(w);
    for (int i = f.npending - 1; i >= 0; i--) {
        if (f.pending[i].handled) continue;
        f.pending[i].handled = 1;
        pieceremove(w, i, nullptr);
    }
    pieceedgefix(w);
}

void mapclean(World& w) {
    for (int y = 0; y < MAP_SIZE; y++) {
        w.dig = DigBox{0, MAP_SIZE, y, y + 1, 0, MAP_DEPTH - 2};
        hangcollect(w);
        piecesremoveall(w);
    }
}
