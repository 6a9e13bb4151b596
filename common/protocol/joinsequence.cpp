// Map rows, existing-player records and the game state for a joining player.
#include "common/protocol/joinsequence.h"

#include <cstring>

// Packs what a joining player is sent: maprowbuild makes one map row per call, and gamestatebuild
// writes a record for each other player on team 0 or 1, then the game state last. A row is whole
// or absent: buf.len stays 0 until the last column is in, so a failure returns 0.
size_t maprowbuild(MapRowBuffer& buf, int y, const ColumnSource& src) {
    buf.len = 0;
    if (y < 0 || y >= MAP_SIZE) return 0;
    size_t off = 0;
    buf.data[off++] = MSG_MAPROW;
    if (src.row) {
        size_t len = src.row(src.ctx, y, buf.data + off);
        if (!len) return 0;
        buf.len = off + len;
        return buf.len;
    }
    for (int x = 0; x < MAP_SIZE; x++) {
        const uint8_t* bytes = nullptr;
        size_t len = 0;
        // Checked before the copy, so an oversized column never reaches the buffer and drops the
        // whole row.
        if (!src.column(src.ctx, x, y, bytes, len) || len > MAX_COLUMN_BYTES) return 0;
        if (len) memcpy(buf.data + off, bytes, len);
        off += len;
    }
    buf.len = off;
    return off;
}

MsgTeamExisting existingplayer(const Player& p) {
    MsgTeamExisting m{};
    m.player = p.slot;
    m.team = p.team;
    m.weapon = p.weapon;
    m.tool = p.tool;
    m.score = p.score;
    m.color = p.color;
    // Stopping at NAMELEN - 1 leaves room for the zero, even when p.name has none.
    size_t n = strnlen(p.name, NAMELEN - 1);
    memcpy(m.name, p.name, n);
    m.name[n] = 0;
    return m;
}

MsgGameState gamestate(int slot, const ObjectTable& objects) {
    MsgGameState m{};
    m.player = slot;
    m.cap_limit = objects.cap_limit;
    for (int t = 0; t < 2; t++) {
        m.captures[t] = objects.team_score[t];
        m.carrier[t] = objects.intel_carrier[t];
    }
    memcpy(m.object, objects.pos, sizeof m.object);
    return m;
}

int gamestatebuild(JoinMessages& out, const Player* players, int slot, const ObjectTable& objects) {
    out.count = 0;
    for (int i = 0; i < MAXPLAYERS; i++) {
        const Player& p = players[i];
        if (i == slot || !p.ingame || (p.team != 0 && p.team != 1)) continue;
        MsgTeamExisting record = existingplayer(p);
        record.player = i;  // the table index is the player number, whatever the record says
        out.len[out.count] = msgencode(out.msg[out.count], record);
        out.count++;
    }
    // count doubles as the next free index: after 3 player records the state goes into msg[3] and
    // 4 is returned.
    out.len[out.count] = msgencode(out.msg[out.count], gamestate(slot, objects));
    return ++out.count;
}
