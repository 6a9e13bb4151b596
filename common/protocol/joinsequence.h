// What the server sends a joining player, built without sockets: the 512 map rows (one
// reusable buffer, refilled per row), then an existing-player record for every other joined
// player and the game state. The caller turns each built message into a reliable packet.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/protocol/messages.h"
#include "common/protocol/objects.h"
#include "common/protocol/player.h"

// Largest possible compressed column: at most 64 span headers and 64 colour words.
constexpr size_t MAX_COLUMN_BYTES = 64 * 4 * 2;
// Largest possible map row message: byte 0x0F and 512 largest columns.
constexpr size_t MAPROW_MAX = 1 + MAP_SIZE * MAX_COLUMN_BYTES;

// The compressed bytes of column (x, y): a callback over the caller's map. It stores the
// column's first byte and its length (colbytes) and returns false when the column is missing.
struct ColumnSource {
    const void* ctx;
    bool (*column)(const void* ctx, int x, int y, const uint8_t*& bytes, size_t& len);
    // Used instead of `column` when set (then `column` may be null), for speed: the columns
    // of row y at once, written to out (room for MAP_SIZE * MAX_COLUMN_BYTES); their total
    // length, 0 when one is missing or too long.
    size_t (*row)(const void* ctx, int y, uint8_t* out) = nullptr;
};

// One map row message. Allocate once (it is large) and reuse it for every row.
struct MapRowBuffer {
    uint8_t data[MAPROW_MAX];
    size_t len = 0;
};

// Builds the row y message: 0x0F, then the bytes of columns x = 0..511 of row y. Returns the
// length (also left in buf.len), or 0 when y is outside 0..511, a column is missing or longer
// than MAX_COLUMN_BYTES.
size_t maprowbuild(MapRowBuffer& buf, int y, const ColumnSource& src);


// The existing-player record of a joined player.
MsgTeamExisting existingplayer(const Player& p);

// The game state for the joining player `slot`.
MsgGameState gamestate(int slot, const ObjectTable& objects);

// The messages after the map rows, in sending order: one existing-player record for every
// other joined slot (in use, team 0 or 1) in slot order, then the game state.
struct JoinMessages {
    int count = 0;
    size_t len[MAXPLAYERS] = {};
    uint8_t msg[MAXPLAYERS][MSG_MAX] = {};
};

// Fills out for the joining player `slot` from the player table (MAXPLAYERS records).
// Returns the number of messages.
int gamestatebuild(JoinMessages& out, const Player* players, int slot, const ObjectTable& objects);
