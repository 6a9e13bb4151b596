// What a joining player receives: map rows from the caller's columns, the existing-player
// records of joined players only, and the game state last.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/protocol/joinsequence.h"
#include "common/protocol/playerinit.h"

namespace {

// A stand-in map: column (x, y) is one span with (x + y) % 4 + 1 coloured voxels, each colour
// word holding x and y so the order of the row can be checked.
struct FakeMap {
    // Two rows of columns, indexed y * MAP_SIZE + x. Rows 0 and 1 are stored, and column() serves
    // other rows by their parity.
    std::vector<std::vector<uint8_t>> columns = std::vector<std::vector<uint8_t>>(MAP_SIZE * 2);
    int missing = -1;  // x of a column that reports failure
    // When non-zero, this is the length reported for the column at x 0 instead of its stored size.
    size_t oversize = 0;

    FakeMap() {
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < MAP_SIZE; x++) {
                int n = (x + y) % 4 + 1;
                auto& c = columns[y * MAP_SIZE + x];
                // A span header of N, S, E, A. N = 0 marks the last span, so the number of colours
                // comes from E - S + 1. At x 5, y 1, n is 3: S is 50, E is 52 and the column takes
                // 4 + 3 * 4 = 16 bytes.
                c = {0, static_cast<uint8_t>(50), static_cast<uint8_t>(50 + n - 1), 0};
                for (int i = 0; i < n; i++)
                    c.insert(c.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8),
                                       static_cast<uint8_t>(y), 0x80});
            }
    }

    static bool column(const void* ctx, int x, int y, const uint8_t*& bytes, size_t& len) {
        auto* map = static_cast<const FakeMap*>(ctx);
        // Fails before touching bytes and len, so a builder that ignored the result would use
        // whatever those held before.
        if (x == map->missing) return false;
        const auto& c = map->columns[(y & 1) * MAP_SIZE + x];
        // Hands out a pointer into the map's own storage. It stays valid only while the map lives
        // and this column is not reassigned.
        bytes = c.data();
        len = x == 0 && map->oversize ? map->oversize : c.size();
        return true;
    }
    // The source borrows this map through a plain pointer, so the map must outlive it.
    ColumnSource source() const { return {this, column}; }
};

TEST(MapRows, RowHoldsTheColumnsInOrderAndDecodes) {
    FakeMap map;
    auto buf = std::make_unique<MapRowBuffer>();
    for (int y : {0, 1}) {
        size_t n = maprowbuild(*buf, y, map.source());
        // Starts at 1 for the type byte. Either row then adds 128 groups of four columns with 1 to
        // 4 colours, 56 bytes a group, giving 7169 in all.
        size_t expected = 1;
        for (int x = 0; x < MAP_SIZE; x++) expected += map.columns[y * MAP_SIZE + x].size();
        ASSERT_EQ(n, expected);
        EXPECT_EQ(buf->len, n);
        EXPECT_EQ(buf->data[0], 0x0F);
        // Comparing the first and last columns at both ends, together with the exact total,
        // catches a row built in reverse or shifted by a byte.
        EXPECT_EQ(memcmp(buf->data + 1, map.columns[y * MAP_SIZE].data(), map.columns[y * MAP_SIZE].size()), 0);
        const auto& last = map.columns[y * MAP_SIZE + MAP_SIZE - 1];
        EXPECT_EQ(memcmp(buf->data + n - last.size(), last.data(), last.size()), 0);
        MsgMapRow row{};
        EXPECT_TRUE(msgdecode(buf->data, n, row));
    }
}

TEST(MapRows, FailsWithoutWritingPastTheBuffer) {
    FakeMap map;
    auto buf = std::make_unique<MapRowBuffer>();
    EXPECT_EQ(maprowbuild(*buf, 512, map.source()), 0u);
    EXPECT_EQ(maprowbuild(*buf, -1, map.source()), 0u);
    // Column 300 fails after the earlier ones have been fetched. The length must still end at 0,
    // or a caller sending buf->len bytes would send part of a row.
    map.missing = 300;
    EXPECT_EQ(maprowbuild(*buf, 0, map.source()), 0u);
    EXPECT_EQ(buf->len, 0u);
    map.missing = -1;
    // One colour word above the column limit. The vector really holds that many bytes, so the
    // reported length is true and the refusal must come from the limit.
    std::vector<uint8_t> huge(MAX_COLUMN_BYTES + 4);
    map.columns[0] = huge;
    map.oversize = huge.size();
    EXPECT_EQ(maprowbuild(*buf, 0, map.source()), 0u);
}

Player joined(int slot, int team, const char* name) {
    Player p{};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a Player.
    EXPECT_EQ(playerinitserver(p, slot, 1, team, name), 1);
    return p;
}

TEST(GameStateSequence, RecordsForOtherJoinedPlayersThenTheState) {
    std::vector<Player> players(MAXPLAYERS);
    players[0] = joined(0, 0, "Ann");
    players[0].score = 1030;  // only the low 10 bits travel
    players[0].color = 0x00A0B0;
    players[0].tool = TOOL_SPADE;
    players[1].ingame = 1;  // connected, still choosing a team
    players[1].team = -1;
    players[2].ingame = 1;  // the joining player
    players[2].team = -1;
    players[5] = joined(5, 1, "Bea");
    players[9] = joined(9, 0, "Cid");
    players[9].ingame = 0;  // a free slot with stale contents

    ObjectTable objects;
    objects.team_score[0] = 2;
    objects.team_score[1] = 1;
    objects.cap_limit = 5;
    objects.intel_carrier[1] = 5;  // Bea carries the Blue Intel
    int pos[4][3] = {{10, 130, 40}, {400, 300, 41}, {20, 140, 42}, {500, 370, 43}};
    memcpy(objects.pos, pos, sizeof pos);

    auto out = std::make_unique<JoinMessages>();
    // Three messages: slots 0 and 5, then the state. Slot 1 has no team, slot 2 is the receiver
    // and slot 9 is not in the game.
    ASSERT_EQ(gamestatebuild(*out, players.data(), 2, objects), 3);

    MsgTeamExisting rec{};
    ASSERT_TRUE(msgdecode(out->msg[0], out->len[0], rec));
    EXPECT_EQ(rec.player, 0);
    EXPECT_EQ(rec.team, 0);
    EXPECT_EQ(rec.weapon, 1);
    EXPECT_EQ(rec.tool, TOOL_SPADE);
    // 1030 is 1024 + 6, so the receiver sees a score of 6.
    EXPECT_EQ(rec.score, 1030 & 1023);
    EXPECT_EQ(rec.color, 0x00A0B0);
    EXPECT_STREQ(rec.name, "Ann");
    ASSERT_TRUE(msgdecode(out->msg[1], out->len[1], rec));
    EXPECT_EQ(rec.player, 5);
    EXPECT_EQ(rec.team, 1);

    MsgGameState gs{};
    ASSERT_TRUE(msgdecode(out->msg[2], out->len[2], gs));
    // The state carries the receiver's own slot, the one passed to gamestatebuild.
    EXPECT_EQ(gs.player, 2);
    EXPECT_EQ(gs.captures[0], 2);
    EXPECT_EQ(gs.captures[1], 1);
    EXPECT_EQ(gs.cap_limit, 5);
    EXPECT_EQ(gs.carrier[0], -1);
    EXPECT_EQ(gs.carrier[1], 5);
    EXPECT_EQ(gs.object[OBJ_GREEN_INTEL][0], 400);
    EXPECT_EQ(gs.object[OBJ_GREEN_INTEL][2], 41);
    EXPECT_EQ(gs.object[OBJ_GREEN_BASE][1], 370);
}

TEST(GameStateSequence, NobodyJoinedGivesTheStateOnly) {
    std::vector<Player> players(MAXPLAYERS);
    auto out = std::make_unique<JoinMessages>();
    ASSERT_EQ(gamestatebuild(*out, players.data(), 0, ObjectTable{}), 1);
    // The game state shares its type number with the leave message; the 16-byte length and a clear
    // bit 4 tell them apart.
    EXPECT_EQ(msgtype(out->msg[0], out->len[0]), MSG_LEAVE);
    EXPECT_EQ(out->len[0], 16u);
}

TEST(GameStateSequence, FullServerFitsTheTable) {
    std::vector<Player> players(MAXPLAYERS);
    for (int i = 0; i < MAXPLAYERS; i++) players[i] = joined(i, i & 1, "p");
    // Slot 31 is the receiver, which leaves 31 records plus the state: the table needs room for 32
    // messages.
    players[31].team = -1;
    auto out = std::make_unique<JoinMessages>();
    EXPECT_EQ(gamestatebuild(*out, players.data(), 31, ObjectTable{}), 32);
}

}  // namespace
