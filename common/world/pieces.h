// Detached-piece search and removal: digs record candidate stretches, a flood fill over
// solid stretches finds groups that nowhere reach the bottom layer, and those are cut out
// of the map in place (the client first turns each into a voxel model that falls).
#pragma once
#include <cstdint>
#include <memory>

#include "common/protocol/model.h"
#include "common/protocol/player.h"
#include "common/world/map.h"

constexpr int PIECE_CANDIDATES = MAX_PIECE_CANDIDATES;  // 4,096 candidate stretches
constexpr int PIECE_PENDING = MAX_PENDING_PIECES;       // 32 pending pieces
constexpr int PIECE_BUCKETS = 4096;                     // visited-set hash buckets
constexpr int PIECE_VISITED = 65536;                    // visited-set entries
constexpr int PIECE_STACK = 8192;                       // flood-fill stack entries

// A stretch to test: z is the top of a solid stretch of column (x, y).
struct HangCandidate {
    int x, y, z;
};

// A detached piece found by the search. Its stretches are the visited-set entries
// first .. end - 1; end is -1 once the piece was removed from the map.
struct PieceRecord {
    int x, y, z;               // the voxel the search started from
    int first, end;
    int xmin, ymin, zmin;      // bounding box (x and y include the side columns examined)
    int xmax, ymax, zmax;
    int handled;               // 0 when found; the caller that removes it sets 1
};

struct PieceStackEntry {
    int x, y;
    uint32_t span;             // byte offset of the stretch's span header in the pool
};

// The search state, one per world. Stretches are identified by the byte offset of their
// span header in the column pool (never 0: word 0 holds no column).
struct PieceFinder {
    HangCandidate candidates[PIECE_CANDIDATES];
    int ncandidates;
    PieceRecord pending[PIECE_PENDING];
    int npending;
    int32_t bucket[PIECE_BUCKETS];     // first entry of each chain, -1 for none
    uint32_t key[PIECE_VISITED];       // visited stretches in insertion order
    int32_t chain[PIECE_VISITED];      // next entry in the same bucket, -1 ends a chain
    int nvisited;
    PieceStackEntry stack[PIECE_STACK];
};

// A finder with no candidates, no pending pieces and an empty visited set; null when memory
// runs out.
std::unique_ptr<PieceFinder> piecefindercreate();

// Forgets every candidate and pending piece (a new map was loaded).
void piecesreset(PieceFinder& f);

// Appends the stretches around the box of the last dig (w.dig) as candidates.
void hangcollect(World& w);

// Flood fill from the stretch holding voxel (r.x, r.y, r.z). Returns 1 and fills first, end
// and the bounding box when that stretch belongs to a detached piece, else 0.
int pieceprobe(World& w, PieceRecord& r);

// Re-tests the pending pieces, turns candidates into new pending pieces, empties the
// candidate list.
void piecerecheck(World& w);

// Cuts pending piece `index` out of the map in place. With out (client) it first builds the
// piece's model (allocated with malloc, released with free) and places it in *out. Returns 1
// on success, 0 when the piece was already removed or (with out) held no stored voxels.
// Should the model's memory be unavailable the piece is still removed and out->model is nullptr.
int pieceremove(World& w, int index, ModelInstance* out);

// For every removed pending piece: recompresses the columns across the map's wrap-around
// edge that the piece touched, and drops the record.
void pieceedgefix(World& w);

// One detached-piece step without models (server tick): recheck, remove every unhandled
// pending piece, edge fix.
void piecesremoveall(World& w);

// The server's sweep after loading a map: row by row, removes every floating piece.
void mapclean(World& w);
