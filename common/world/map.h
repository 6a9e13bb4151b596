// The voxel world's storage and editing: the column-compressed map (column table, 16 MB
// column pool, allocation bitmap), VXL load/save and validation, the span-list edit window
// with its recompressor, the edit operations and the client's damaged-block ring.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/protocol/buildcolor.h"
#include "common/protocol/gameclock.h"
#include "common/protocol/gamerand.h"
#include "common/protocol/player.h"  // MAP_SIZE, MAP_DEPTH

// ---- Sizes ---------------------------------------------------------------------------
constexpr int MAP_COLUMNS = MAP_SIZE * MAP_SIZE;        // 262,144; index = y * 512 + x
constexpr int MAP_POOL_WORDS = 4194304;                 // column pool, 4-byte words (16 MB)
constexpr size_t MAP_POOL_BYTES = size_t(MAP_POOL_WORDS) * 4;
constexpr size_t MAP_DATA_MAX = MAP_POOL_BYTES - 4;     // 16,777,212: word 0 is never used
constexpr int SPAN_LIST_INTS = 128;                     // ints per span list
constexpr int COLUMN_BYTES_MAX = 2048;                  // largest compressed column colpack writes
constexpr int DAMAGE_RING_SIZE = 32;                    // damaged blocks remembered (client)
constexpr float DAMAGE_REPAIR_SECONDS = 10.0f;          // a damaged block heals after this
constexpr int MAP_BLOCK_SHIFT = 2;                      // block tops: blocks of 4 x 4 columns
constexpr int MAP_BLOCKS = MAP_SIZE >> MAP_BLOCK_SHIFT; // 128 blocks a side; index = by * 128 + bx

// Colour word: bytes blue, green, red, shade (128 = unchanged brightness).
constexpr uint32_t SHADE_DUG = 0x3F;                    // shade of voxels dug open / repaired
constexpr uint32_t SHADE_BUILT = 0x7F;                  // shade of freshly built voxels

// Earth colours 0x00RRGGBB by z / 8 (and z / 8 + 1 to blend towards), used by earthcolor.
constexpr uint32_t EARTH_COLORS[9] = {0x506050, 0x605848, 0x705040, 0x804838, 0x704030,
                                      0x603828, 0x503020, 0x402818, 0x302010};

// ---- Map storage ----------------------------------------------------------------------
// Column bytes: spans of a 4-byte header {N, S, E, A} followed by colour words; N = 0 marks
// the last span. The same bytes form the VXL file and the map rows sent to joining clients.
struct VoxelMap {
    uint32_t pool[MAP_POOL_WORDS];          // column storage; map data starts at byte 4
    uint32_t bitmap[MAP_POOL_WORDS / 32];   // bit i set: pool word i is in use (bit 0 always)
    uint32_t column[MAP_COLUMNS];           // byte offset in pool of each column's first header
    uint32_t cursor;                        // word index where colalloc starts searching
    uint32_t loaded;                        // bytes of raw map data placed at byte 4 (load/download)
    // Per block of 4 x 4 columns, the highest top among its columns (the smallest S of their
    // first spans); 0 until the map is finished. The renderer passes a whole block in one test
    // when its rays there stay above this height.
    uint8_t blocktop[MAP_BLOCKS * MAP_BLOCKS];
};

// Which generator colours voxels that become visible without an old colour.
// COLORGEN_FIXED (maps built in code) gives every new voxel buildrgb with shade 0x7F.
enum ColorGen : int { COLORGEN_EARTH = 0, COLORGEN_BUILD = 1, COLORGEN_FIXED = 2 };

// ---- Edit window ----------------------------------------------------------------------
// Three row slots of 512 span lists, used cyclically while a batch moves down the rows.
// A span list is s0, e0, s1, e1, ..., sk, 64: solid runs [s, e) in ascending order.
struct EditWindow {
    int lists[3][MAP_SIZE][SPAN_LIST_INTS];
    uint32_t stamp[3][MAP_SIZE];   // column expanded into this slot when equal to gen[slot]
    uint32_t gen[3];               // generation of each slot's contents (bumped on reuse)
    bool open;                     // a batch is open
    int row;                       // current row (not wrapped; map row = row mod 512)
    int slot;                      // slot of the current row
    int xmin, xmax;                // smallest and largest x opened in the current row
    bool firstrow;                 // the next flush compresses only the opened range
    alignas(4) uint8_t work[COLUMN_BYTES_MAX];  // colpack output
};

// The box of the last dig (x0..x1-1, y0..y1-1, z0..z1-1), read by hangcollect.
struct DigBox {
    int x0, x1, y0, y1, z0, z1;
};

// One damaged block (client): its colour before the first hit, hits so far, when it heals.
struct DamagedBlock {
    int x, y, z;
    uint32_t saved;
    int hits;
    double repair;  // game time
};

struct DamageRing {
    DamagedBlock entry[DAMAGE_RING_SIZE];
    int start;   // index of the oldest entry
    int count;
};

struct PieceFinder;  // the detached-piece search state (pieces.h), owned by the program

// Everything the storage and editing functions work on. One per program (or per test case);
// it is large (about 18 MB): create it with worldcreate.
struct World {
    VoxelMap map;
    EditWindow edit;
    DamageRing damage;
    DigBox dig;
    ColorGen colorgen = COLORGEN_EARTH;
    uint32_t buildrgb = 0;       // colour 0x00RRGGBB for COLORGEN_BUILD and COLORGEN_FIXED
    BuildColor buildgen;         // the build-colour LCG, seed 0 at program start
    GameRand* rand = nullptr;    // the program's game-wide generator (earthcolor); required
    GameClock* clock = nullptr;  // the program's game clock, restarted by mapfinish when set
    PieceFinder* pieces = nullptr;  // detached-piece finder: digs feed it, mapfinish empties it
};

// A fresh world with an empty map (no columns loaded) whose earth colours draw from rand;
// null when memory runs out.
std::unique_ptr<World> worldcreate(GameRand* rand);

// Column access. colptr: first header of column (x, y), x and y in 0..511. Inline, with
// colbytes, because whole-map walks (joins, shading, the validator) call them per column.
inline uint8_t* colptr(VoxelMap& m, int x, int y) {
    return reinterpret_cast<uint8_t*>(m.pool) + m.column[y * MAP_SIZE + x];
}
inline const uint8_t* colptr(const VoxelMap& m, int x, int y) {
    return reinterpret_cast<const uint8_t*>(m.pool) + m.column[y * MAP_SIZE + x];
}

// Length in bytes of a compressed column: offset of its last span + (E - S) * 4 + 8.
inline int colbytes(const uint8_t* col) {
    const uint8_t* p = col;
    while (p[0] != 0) p += p[0] * 4;
    return int(p - col) + (int(p[2]) - int(p[1])) * 4 + 8;
}

// Copies the compressed columns x = 0..511 of row y, in order, to out (room for
// MAP_SIZE * column_max bytes) and returns their total length; 0 when a column is longer than
// column_max. Columns that lie one after another in the pool are copied together, which makes
// a whole-map walk (a newcomer's download) about three times faster than column by column.
size_t maprowcopy(const VoxelMap& m, int y, uint8_t* out, size_t column_max);

// Pool storage for bytes / 4 words (bytes a multiple of 4): first fit with a stride, from the
// cursor, two passes. Ends the program with exit code -1 when the pool is exhausted.
uint32_t* colalloc(VoxelMap& m, int bytes);

// Releases the colbytes words of the column starting at col.
void colfree(VoxelMap& m, const uint8_t* col);

// For the world's own files (loading, piece removal): sets or clears n allocation-bitmap bits
// from word index lo, and writes voxshade into the shade byte of every stored voxel of column
// (x, y).
void mapsetbits(VoxelMap& m, uint32_t lo, uint32_t n, bool set);
void colshade(VoxelMap& m, int x, int y);

// Works out again the block top of the block that holds column (x, y) (x, y in 0..511), after
// the column was replaced or cut; mapblocktops does every block.
void mapblocktop(VoxelMap& m, int x, int y);
void mapblocktops(VoxelMap& m);

// Why a map was refused (a fixed text) and the column where it went wrong (-1: the whole map).
struct MapError {
    const char* reason = nullptr;
    int column = -1;
};

// Checks one compressed column of at most avail bytes; on success *len = its colbytes.
// Returns 1, or 0 with err filled (column left as -1).
int colvalidate(const uint8_t* col, size_t avail, size_t* len, MapError* err);

// Checks the m.loaded bytes at byte 4 of the pool: at most 16,777,212 bytes holding 262,144
// whole, well-formed columns (bytes after the last column are ignored). Returns 1 or 0.
int mapvalidate(const VoxelMap& m, MapError* err);

// Starts a new load: no map data yet (m.loaded = 0; the block tops say nothing until
// mapfinish).
void mapclear(VoxelMap& m);

// Appends downloaded map-row bytes after the data already loaded. Returns 0 (nothing
// appended) when the data would not fit in the pool.
int mapappend(VoxelMap& m, const uint8_t* data, size_t len);

// Reads a whole VXL file into the pool at byte 4 and validates it. Returns 1 on success,
// 0 when the file is refused (err says why), -1 when it cannot be opened.
// The caller then runs mapfinish.
int mapreadvxl(VoxelMap& m, const char* path, MapError* err);

// Writes every column's bytes unchanged, column index 0 to 262,143. Returns 1, or 0 when
// the file cannot be written.
int mapwritevxl(const VoxelMap& m, const char* path);

// After a load or download (validated): builds the column table, the bitmap and the cursor,
// repairs the edge columns, shades every stored voxel, empties the pending pieces, selects
// earthcolor and restarts w.clock (the caller also zeroes its frame delta).
void mapfinish(World& w);

// Fills the map from a solidity test (level 63 is always solid) with every exposed voxel
// coloured `color` (0x00RRGGBB, shade 0x7F before mapfinish's shading), then mapfinish.
// For tests, tools and benchmarks.
void mapfromsolid(World& w, const std::function<bool(int x, int y, int z)>& solid, uint32_t color);

// The same for a height table: heights[y * 512 + x] is the top z of column (x, y), solid below.
void mapfromheights(World& w, const uint8_t* heights, uint32_t color);

// Colour word of voxel (x, y, z) if it is solid and stored, else nullptr (x, y in 0..511).
uint32_t* voxsurface(VoxelMap& m, int x, int y, int z);

// Colour word of a voxel known to be stored (no check).
uint32_t* voxslot(VoxelMap& m, int x, int y, int z);

// z of the topmost solid voxel of column (x, y).
int coltop(const VoxelMap& m, int x, int y);

// z if (x, y, z) is solid, else the first solid level below z.
int colfloor(const VoxelMap& m, int x, int y, int z);

// Shading 37..127 of voxel (x, y, z): darker for each solid voxel up to 9 steps towards low y
// and up.
int voxshade(const VoxelMap& m, int x, int y, int z);

// Re-shades row a (-16..15) of the disk of radius 16 centred 16 units ahead of the camera
// (camera position cx, cy; horizontal forward fx, fy). Client, once per frame.
void mapreshade(VoxelMap& m, int a, float cx, float cy, float fx, float fy);

// ---- Span lists and the edit batch ------------------------------------------------------
// Expands a compressed column into a span list.
void colunpack(const uint8_t* col, int* list);

// Opens column (x, y) in the edit batch (starting one if none is open) and returns its span
// list. Rows go in increasing order within a batch (a row that is neither the current one
// nor the next finishes the batch and starts a new one), x increasing within a row.
int* spanopen(World& w, int x, int y);

// Makes [z0, z1) solid / air in a span list. Never cut level 63.
void spanadd(int* list, int z0, int z1);
void spancut(int* list, int z0, int z1);

// Recompresses every column the batch touched and their side neighbours; closes the batch.
void editfinish(World& w);

// Compresses column (x, y) from its own list and its four side neighbours' lists into
// w.edit.work, keeping old colours of the map's current column (x, y). Returns the length.
int colpack(World& w, const int* own, const int* xm, const int* xp, const int* ym,
            const int* yp, int x, int y);

// Colour generators for newly visible voxels.
uint32_t earthcolor(World& w, int x, int y, int z);   // earth gradient, pattern, random bits, shade 0x3F

// ---- Edit operations (both programs) ----------------------------------------------------
void voxbuild(World& w, int x, int y, int z, uint32_t color);  // color 0x00RRGGBB
void voxdig(World& w, int x, int y, int z);    // one voxel
void voxdig3(World& w, int x, int y, int z);   // z - 1 .. z + 1, never levels 62 and 63
void voxblast(World& w, int x, int y, int z);  // 3x3x3 box, clipped to the map and z < 62

// ---- Damaged blocks (client), `now` is the game time ----------------------------------------
int voxdamage(World& w, int x, int y, int z, double now);  // 1 on the third hit, else 0
void voxrepair(World& w, double now);                     // heals blocks whose time has come
void damageforget(World& w, int x, int y, int z);         // drops the voxel's entry unrestored
