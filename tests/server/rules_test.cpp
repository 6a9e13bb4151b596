// Game rules: kills and scores, respawn timing, the Intel, captures and the winning round,
// refills and object settling, driven through the tick without sockets.
#include "common/world/query.h"
#include "server/loop.h"
#include "server/rules.h"
#include "serverfixture.h"

using Rules = ServerFixture;

// One tick at wall-clock second now with a 1/60 s step.
static void tick(ServerState& s, int64_t now) {
    // The game time advances on each call, but the wall-clock second is the caller's, so several
    // ticks can share one second.
    s.game_time += 1.0f / 60.0f;
    s.tick_delta = 1.0f / 60.0f;
    servertick(s, now);
}

TEST_F(Rules, KillsScoreOnlyAcrossTeams) {
    join(0, 0);
    join(1, 0);
    join(2, 1);
    // The victim comes before the attacker. Slots 0 and 1 share a team, so this kill earns
    // nothing.
    hurtplayer(*s, 1, 0, 100);
    EXPECT_EQ(s->players[0].score, 0);
    hurtplayer(*s, 2, 0, 100);
    EXPECT_EQ(s->players[0].score, 1);
    hurtplayer(*s, 0, 0, 100);  // own grenade
    EXPECT_EQ(s->players[0].score, 1);
    const Sent* k = last(2, MSG_KILL);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->bytes, (std::vector<uint8_t>{0x1D, 0x00}));  // victim 0 by player 0
}

TEST_F(Rules, DamageThatDoesNotKillTellsOnlyTheVictim) {
    join(0, 0);
    join(1, 1);
    sent.clear();
    // The second byte is the health left: 100 - 30 = 70, then 65 after the next 5. The high half
    // of the first byte is 1 for a hit by a player and 0 when the attacker is -1.
    hurtplayer(*s, 1, 0, 30);
    EXPECT_EQ(last(1, MSG_HIT)->bytes, (std::vector<uint8_t>{0x14, 70}));
    hurtplayer(*s, 1, -1, 5);
    EXPECT_EQ(last(1, MSG_HIT)->bytes, (std::vector<uint8_t>{0x04, 65}));
    EXPECT_EQ(count(0, MSG_HIT), 0);
}

TEST_F(Rules, TheDeadRespawnInTheFirstTickOfSecondSPlusSix) {
    join(0, 1);
    s->now = 2000;
    // Death in second 2000 sets the respawn for 2006, so the tick at 2005 must still find the
    // player dead.
    hurtplayer(*s, 0, -1, 200);
    tick(*s, 2005);
    EXPECT_FALSE(s->players[0].alive);
    sent.clear();
    tick(*s, 2006);
    EXPECT_TRUE(s->players[0].alive);
    EXPECT_GE(s->players[0].pos[0], 384.0f);  // Green side
    const Sent* m = last(0, MSG_SPAWN);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bytes.size(), 4u);
}

TEST_F(Rules, CarrierDeathDropsTheIntelOnTheFloorBelowBeforeTheKillNotice) {
    join(0, 0);
    // Carriers are indexed by their own team but object positions by owner: a Blue carrier at
    // index 0 holds the Green Intel, whose position is pos[1].
    s->objects.intel_carrier[0] = 0;
    Player& p = s->players[0];
    // The fractions are cut off, so the Intel lands in column 100, 200. Height grows downward:
    // 30.5 is above the floor at 40, and the drop has to go down to it.
    p.pos[0] = 100.7f, p.pos[1] = 200.2f, p.pos[2] = 30.5f;
    sent.clear();
    hurtplayer(*s, 0, -1, 100);
    EXPECT_EQ(s->objects.pos[1][0], 100);
    EXPECT_EQ(s->objects.pos[1][1], 200);
    EXPECT_EQ(s->objects.pos[1][2], FLOOR_Z);
    EXPECT_EQ(s->objects.intel_carrier[0], -1);
    // With a single slot open each notice is sent once, so exactly two messages prove both the
    // order and that nothing else went out.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes[0], 0x29);  // Intel dropped first
    EXPECT_EQ(sent[1].bytes[0] & 15, MSG_KILL);
}

TEST_F(Rules, LowerSlotTakesTheIntelThenCapturesAtItsBase) {
    // Both players stand on the same spot, so only the slot order can decide who picks the Intel
    // up.
    join(3, 1, 50.5f, 200.5f);
    join(5, 1, 50.5f, 200.5f);
    int blueintel[3] = {50, 200, FLOOR_Z};
    memcpy(s->objects.pos[0], blueintel, sizeof blueintel);
    // Positions 0 and 1 are the Blue and Green Intel, 2 and 3 the Blue and Green bases.
    int greenbase[3] = {450, 200, FLOOR_Z};
    memcpy(s->objects.pos[3], greenbase, sizeof greenbase);
    tick(*s, 1000);
    EXPECT_EQ(s->objects.intel_carrier[1], 3);
    EXPECT_EQ(last(5, MSG_EVENT)->bytes, (std::vector<uint8_t>{0x19, 3}));
    place(3, 450.5f, 200.5f);
    // The same second again: touching objects is checked on each tick, not once a second.
    tick(*s, 1000);
    EXPECT_EQ(s->players[3].score, 10);
    EXPECT_EQ(s->objects.team_score[1], 1);
    EXPECT_EQ(s->objects.intel_carrier[1], -1);
    EXPECT_LT(s->objects.pos[0][0], 128);  // back on its owner's side
    EXPECT_EQ(last(5, MSG_EVENT)->bytes.size(), 4u);
}

TEST_F(Rules, AWinningCaptureStartsANewRoundAndRespawnsTheLive) {
    s->objects.cap_limit = 1;
    join(0, 0, 450.5f, 200.5f);
    join(1, 1, 300.5f, 300.5f);
    join(2, 1, 300.5f, 300.5f);
    s->players[2].alive = 0;
    // Far beyond the tick at 1000, so the ordinary respawn cannot bring this player back and only
    // the new round could.
    s->players[2].respawn_time = 5000;
    s->objects.team_score[1] = 0;
    s->objects.intel_carrier[0] = 0;
    int bluebase[3] = {450, 200, FLOOR_Z};  // a base where the carrier stands
    memcpy(s->objects.pos[2], bluebase, sizeof bluebase);
    sent.clear();
    tick(*s, 1000);
    EXPECT_EQ(s->players[0].score, 10);
    EXPECT_EQ(s->objects.intel_carrier[0], -1);
    // The capture made it 1, which met the limit, and the new round set it back to 0.
    EXPECT_EQ(s->objects.team_score[0], 0);
    const Sent* win = last(1, MSG_EVENT);
    ASSERT_NE(win, nullptr);
    // A winning capture sends a longer event than the 4 bytes of an ordinary one.
    EXPECT_EQ(win->bytes.size(), 10u);
    EXPECT_LT(s->players[0].pos[0], 128.0f);  // respawned on the Blue side
    EXPECT_EQ(count(1, MSG_SPAWN), 2);        // players 0 and 1; 2 is still dead
    EXPECT_FALSE(s->players[2].alive);
}

TEST_F(Rules, BaseRefillsMissingStockButNotMissingGrenades) {
    join(0, 0, 60.5f, 200.5f);
    int bluebase[3] = {60, 200, FLOOR_Z};
    memcpy(s->objects.pos[2], bluebase, sizeof bluebase);
    // Grenades alone do not trigger a refill; once the blocks are short too, the refill restores
    // both.
    s->players[0].grenades = 0;
    sent.clear();
    tick(*s, 1000);
    EXPECT_EQ(count(0, MSG_EVENT), 0);
    s->players[0].blocks = 10;
    tick(*s, 1000);
    EXPECT_EQ(last(0, MSG_EVENT)->bytes, (std::vector<uint8_t>{0x49}));
    EXPECT_EQ(s->players[0].blocks, 50);
    EXPECT_EQ(s->players[0].grenades, 2);
}

TEST_F(Rules, ObjectsRiseOntoBuiltBlocksAndFallWhenDugOut) {
    int intel[3] = {100, 200, FLOOR_Z};
    memcpy(s->objects.pos[0], intel, sizeof intel);
    // Height grows downward, so the block at 39 lies on top of the floor at 40 and becomes the
    // column's new top.
    voxbuild(*s->world, 100, 200, FLOOR_Z - 1, 0xFF0000);
    objectsettle(*s);
    EXPECT_EQ(s->objects.pos[0][2], FLOOR_Z - 1);
    const Sent* h = sent.empty() ? nullptr : &sent.back();
    ASSERT_EQ(h, nullptr);  // nobody in game: no receiver in the tap
    // An open slot is enough to receive object events; it need not have joined.
    slotopen(*s, 0, nullptr);
    // Digging out both 39 and 40 leaves 41 as the top, so the object falls two levels.
    voxdig(*s->world, 100, 200, FLOOR_Z - 1);
    voxdig(*s->world, 100, 200, FLOOR_Z);
    objectsettle(*s);
    EXPECT_EQ(s->objects.pos[0][2], FLOOR_Z + 1);
    // The object's index takes the low two bits and its height the six above: object 0 at 41 gives
    // 41 << 2 = 164.
    EXPECT_EQ(last(0, MSG_EVENT)->bytes, (std::vector<uint8_t>{0x09, static_cast<uint8_t>(0 | (FLOOR_Z + 1) << 2)}));
}

TEST_F(Rules, OnceASecondPositionsGoToJoinedOthersAndBlockActionsDecay) {
    join(0, 0);
    join(1, 1);
    slotopen(*s, 2, nullptr);
    s->players[0].block_actions = 2;
    sent.clear();
    // The fixture starts in second 1000, so 1001 is a new second and the once-a-second work runs.
    // Each joined player hears only of the other.
    tick(*s, 1001);
    // The count drops below zero rather than stopping there.
    EXPECT_EQ(s->players[0].block_actions, -1);
    EXPECT_EQ(count(1, MSG_POSITION), 1);
    EXPECT_EQ(count(0, MSG_POSITION), 1);
    EXPECT_EQ(count(2, MSG_POSITION), 0);
    // Still second 1001, so no further positions may go out.
    tick(*s, 1001);
    EXPECT_EQ(count(1, MSG_POSITION), 1);
}

TEST_F(Rules, SpawnsStayOnTheTeamsSide) {
    // Many picks per team, as one could land inside the bounds by luck.
    for (int team = 0; team < 2; team++)
        for (int i = 0; i < 50; i++) {
            int x, y, z;
            pickspawn(*s, team, x, y, z);
            EXPECT_EQ(x >= 384, team == 1);
            EXPECT_TRUE(x < 128 || x >= 384);
            EXPECT_TRUE(y >= 128 && y < 384);
            EXPECT_EQ(z, FLOOR_Z);
        }
}
