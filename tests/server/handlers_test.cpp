// Message handling: checks, state changes and who receives each relay in which mode.
#include <cmath>
#include <limits>

#include "common/world/query.h"
#include "server/rules.h"
#include "serverfixture.h"

using Handlers = ServerFixture;

TEST_F(Handlers, JoinSpawnsForEverybodyAndNamesDeuceBySlot) {
    slotopen(*s, 3, nullptr);  // connected, not joined: still an all-peers receiver
    join(12, 1, 400, 200, 1, "Deuce");
    EXPECT_STREQ(s->players[12].name, "Deuce12");
    EXPECT_TRUE(s->players[12].alive);
    const Sent* m = last(3, MSG_SPAWN);
    ASSERT_NE(m, nullptr);
    MsgSpawn spawn{};
    ASSERT_TRUE(msgdecode(m->bytes.data(), m->bytes.size(), spawn));
    EXPECT_EQ(spawn.player, 12);
    EXPECT_EQ(spawnteam(spawn), 1);
    EXPECT_EQ(spawn.weapon, 1);
    EXPECT_STREQ(spawn.name, "Deuce12");
}

TEST_F(Handlers, JoinWithTeamOrWeaponOutOfRangeIsDropped) {
    slotopen(*s, 0, nullptr);
    // The low four bits are the message type and the weapon starts at bit 5, so 0x40 is weapon 2.
    // On a slot that has not joined, type 8 is the join itself, and team -1 afterwards shows that
    // it was refused.
    send(0, {0x08 | 0x40, 'a', 0});  // weapon 2
    EXPECT_EQ(s->players[0].team, -1);
    send(0, {0x08, 'a'});             // name without its terminating zero
    EXPECT_EQ(s->players[0].team, -1);
}

// The distance is measured from the last accepted position: 100 to 102 is exactly 2 and passes
// without a message, then 102 to 104.01 is 2.01 and is refused. A refused move leaves the stored
// position alone and sends the correction, which the sender needs to get back in step.
TEST_F(Handlers, PositionWithinTwoUnitsIsTakenElseCorrectedToJoinedIncludingSender) {
    join(0, 0, 100, 200);
    join(1, 0, 120, 200);
    slotopen(*s, 2, nullptr);  // not joined: no correction
    sent.clear();
    sendmsg(0, MsgPositionClient{{102.0f, 200.0f, 5.0f}});  // z far off is not compared
    EXPECT_FLOAT_EQ(s->players[0].pos[0], 102.0f);
    EXPECT_FLOAT_EQ(s->players[0].pos[2], 5.0f);
    EXPECT_TRUE(sent.empty());
    sendmsg(0, MsgPositionClient{{104.01f, 200.0f, 5.0f}});
    EXPECT_FLOAT_EQ(s->players[0].pos[0], 102.0f);
    EXPECT_EQ(count(0, MSG_POSITION), 1);
    EXPECT_EQ(count(1, MSG_POSITION), 1);
    EXPECT_EQ(count(2, MSG_POSITION), 0);
    EXPECT_EQ(last(0, MSG_POSITION)->flags, DELIVERY_UNSEQUENCED);
}

TEST_F(Handlers, NonFiniteFloatsAreDropped) {
    join(0, 0, 100, 200);
    join(1, 0, 110, 200);
    sent.clear();
    float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The bad value sits in z, the coordinate that the distance check does not compare, so that
    // check alone would let it through.
    sendmsg(0, MsgPositionClient{{100.0f, 200.0f, nan}});
    sendmsg(0, MsgFacingClient{{inf, 0.0f, 0.0f}});
    sendmsg(0, MsgFacingClient{{0.0f, 0.0f, 1.0f}});  // no horizontal direction
    // A refused throw must not cost a grenade, so the stock is compared as well as the list of
    // grenades in flight.
    int before = s->players[0].grenades;
    sendmsg(0, MsgGrenadeClient{nan});
    EXPECT_FALSE(std::isnan(s->players[0].pos[2]));
    EXPECT_EQ(s->players[0].grenades, before);
    EXPECT_EQ(s->grenade_count, 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(Handlers, FacingReachesOthersWithin128UnitsWhateverTheHeight) {
    join(0, 0, 100, 200);
    join(1, 1, 200, 200);  // 100 away
    join(2, 1, 230, 200);  // 130 away
    // Sets the receiver's eye to the top of the map. The distance is taken in x and y only, so 100
    // stays within 128 and the message still arrives.
    s->players[1].eye[2] = 0.0f;
    sent.clear();
    sendmsg(0, MsgFacingClient{{0.0f, 1.0f, 0.0f}});
    EXPECT_EQ(count(1, MSG_FACING), 1);
    EXPECT_EQ(count(2, MSG_FACING), 0);
    EXPECT_EQ(count(0, MSG_FACING), 0);
    // The strafe vector is the horizontal facing turned by a quarter: (0, 1) gives (-1, 0). A
    // facing straight up or down has no horizontal part to turn, which is why such a message is
    // dropped.
    EXPECT_FLOAT_EQ(s->players[0].strafe[0], -1.0f);
    EXPECT_FLOAT_EQ(s->players[0].strafe[1], 0.0f);
}

TEST_F(Handlers, KeysAreRelayedToOthersIncludingUnjoined) {
    join(0, 0);
    slotopen(*s, 1, nullptr);
    sent.clear();
    sendmsg(0, MsgWalkKeysClient{1, 0, 1, 0});
    EXPECT_TRUE(s->players[0].key_forward && s->players[0].key_left);
    EXPECT_EQ(count(1, MSG_WALKKEYS), 1);
    EXPECT_EQ(count(0, MSG_WALKKEYS), 0);
    // 0x52 is type 2 in the low four bits with the keys above it: forward is bit 4 and left is bit
    // 6, together 0x50. The second byte is the slot of the sender, added by the server.
    EXPECT_EQ(last(1, MSG_WALKKEYS)->bytes, (std::vector<uint8_t>{0x52, 0}));
}

TEST_F(Handlers, CrouchMovesTheBodyUnlessAirborneAndFiringEmptiesTheClip) {
    join(0, 0);
    float z = s->players[0].pos[2];
    sendmsg(0, MsgActionKeysClient{0, 0, 1, 0});
    // z grows downwards, so adding 0.9 lowers the body, and releasing the key takes the same
    // amount off again. While airborne neither happens, or a player could shift his height in
    // mid-jump.
    EXPECT_FLOAT_EQ(s->players[0].pos[2], z + 0.9f);
    sendmsg(0, MsgActionKeysClient{0, 0, 0, 0});
    EXPECT_FLOAT_EQ(s->players[0].pos[2], z);
    s->players[0].airborne = 1;
    sendmsg(0, MsgActionKeysClient{0, 0, 1, 0});
    EXPECT_FLOAT_EQ(s->players[0].pos[2], z);
    // One press of the fire key takes the clip straight to 0, not down by one round.
    sendmsg(0, MsgActionKeysClient{1, 0, 1, 0});
    EXPECT_EQ(s->players[0].clip, 0);
}

TEST_F(Handlers, ToolColorAndWeaponValuesOutsideTheirTablesAreDropped) {
    join(0, 0);
    // Tool in the high four bits, type 6 in the low ones. The spawn tool must still be selected
    // afterwards.
    send(0, {0x56});  // tool 5
    EXPECT_EQ(s->players[0].tool, TOOL_WEAPON);
    send(0, {0x07, 0, 0, 0xF0});  // colour word with bits 28..31 set
    EXPECT_EQ(s->players[0].color, DEFAULT_BLOCK_COLOR);
    // With bit 4 set, type 8 changes the weapon, and without it the team. An accepted change would
    // have killed the player, so being alive shows that the message was dropped.
    send(0, {0x08 | 0x10 | (2 << 5)});  // weapon 2
    EXPECT_TRUE(s->players[0].alive);
    send(0, {0x08 | (3 << 5)});  // team 3
    EXPECT_EQ(s->players[0].team, 0);
}

TEST_F(Handlers, WeaponChangeKillsAndTellsAllPeers) {
    join(0, 0);
    slotopen(*s, 1, nullptr);
    sent.clear();
    sendmsg(0, MsgTeamChange{1, 1});
    EXPECT_FALSE(s->players[0].alive);
    EXPECT_EQ(s->players[0].weapon, 1);
    // Type 13 in the low four bits, then slot 0 as the one who died.
    EXPECT_EQ(last(1, MSG_KILL)->bytes, (std::vector<uint8_t>{0x0D, 0x00}));
    // 0x38 is type 8, plus 0x10 for a weapon change, plus weapon 1 shifted up to bit 5. Slot 1 has
    // not joined but gets both messages, so that its picture of the players is right when it does.
    EXPECT_EQ(last(1, MSG_TEAM)->bytes, (std::vector<uint8_t>{0x38, 0}));
}

TEST_F(Handlers, TeamChangeKillsSilentlyAndTheNextSpawnIsOnTheNewSide) {
    join(0, 0);
    slotopen(*s, 1, nullptr);
    // Sets a known time of death for the respawn further down.
    s->now = 3000;
    sent.clear();
    sendmsg(0, MsgTeamChange{0, 1});
    EXPECT_EQ(s->players[0].team, 1);
    EXPECT_FALSE(s->players[0].alive);
    EXPECT_EQ(count(1, MSG_KILL), 1);
    EXPECT_EQ(count(1, MSG_TEAM), 0);  // the others learn the team from the next spawn
    // Six seconds after the death the wait is over, and playerpass spawns the player again. That
    // spawn message is what carries the new team to the other peers.
    s->now = 3006;
    s->tick_delta = 1.0f / 60.0f;
    playerpass(*s);
    MsgSpawn spawn{};
    ASSERT_NE(last(1, MSG_SPAWN), nullptr);
    ASSERT_TRUE(msgdecode(last(1, MSG_SPAWN)->bytes.data(), last(1, MSG_SPAWN)->bytes.size(), spawn));
    EXPECT_EQ(spawnteam(spawn), 1);
}

TEST_F(Handlers, ShortMessagesOfEveryTypeChangeNothing) {
    join(0, 0);
    // A copy of the whole player, compared byte by byte at the end, also notices a change in a
    // field that no other check reads.
    Player before = s->players[0];
    sent.clear();
    const std::vector<std::vector<uint8_t>> cases = {
        {0x00, 1, 2, 3},  // position, 4 of 13 bytes
        {0x01, 0, 0},     // facing
        {0x04},           // hit without a victim
        {0x05, 0, 0},     // grenade without its fuse
        {0x07, 0x10},     // colour, 2 of 4 bytes
        {0x0B, 0, 0},     // block, 3 of 4 bytes
        {0x0E, 'h', 'i'}, // chat without its zero
        {0x09, 0}, {0x0A, 0, 0, 0}, {0x0C, 0}, {0x0D, 0}, {0x0F, 1},  // server-only types
    };
    for (const auto& c : cases) send(0, c);
    EXPECT_EQ(memcmp(&before, &s->players[0], sizeof before), 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(Handlers, BuildDigAndSpadeChangeTheMapAndReachEveryPeer) {
    join(0, 0, 100.5f, 200.5f);
    slotopen(*s, 1, nullptr);
    const VoxelMap& m = s->world->map;
    sendmsg(0, MsgToolClient{TOOL_BLOCK});
    sent.clear();
    sendmsg(0, MsgBlockClient{BLOCK_BUILD, 101, 200, FLOOR_Z - 1});
    EXPECT_TRUE(voxsolidraw(m, 101, 200, FLOOR_Z - 1));
    // A build costs one block. The map, the builder's stock and the relay must change together, or
    // client and server would disagree about what is left.
    EXPECT_EQ(s->players[0].blocks, SPAWN_BLOCKS - 1);
    const Sent* b = last(1, MSG_BLOCK);
    ASSERT_NE(b, nullptr);
    // The client's message has four bytes. The relay adds the builder's slot as the fifth.
    EXPECT_EQ(b->bytes.size(), 5u);
    EXPECT_EQ(b->bytes[4], 0);
    // The player stands at x = 100.5, so this cell is more than nine units away.
    sendmsg(0, MsgBlockClient{BLOCK_BUILD, 110, 200, FLOOR_Z - 1});  // out of reach
    EXPECT_FALSE(voxsolidraw(m, 110, 200, FLOOR_Z - 1));

    sendmsg(0, MsgToolClient{TOOL_PICKAXE});
    sendmsg(0, MsgBlockClient{BLOCK_DIG, 99, 200, FLOOR_Z});
    EXPECT_FALSE(voxsolidraw(m, 99, 200, FLOOR_Z));
    EXPECT_EQ(s->players[0].blocks, SPAWN_BLOCKS);  // 49 + 1
    // The stock is back at 50 after the first dig, so this one removes its cell but adds nothing.
    sendmsg(0, MsgBlockClient{BLOCK_DIG, 99, 201, FLOOR_Z});
    EXPECT_EQ(s->players[0].blocks, SPAWN_BLOCKS);  // never above 50

    sendmsg(0, MsgToolClient{TOOL_SPADE});
    sendmsg(0, MsgBlockClient{BLOCK_DIG3, 100, 199, FLOOR_Z});
    // One spade action aimed at FLOOR_Z also takes the cell below it.
    EXPECT_FALSE(voxsolidraw(m, 100, 199, FLOOR_Z + 1));
    EXPECT_EQ(s->players[0].blocks, SPAWN_BLOCKS);
    EXPECT_EQ(s->players[0].grief_time, s->now);  // Blue dug at x < 256
    // The number of messages so far. Neither of the next two actions may be relayed, so it has to
    // stay the same.
    size_t n = sent.size();
    sendmsg(0, MsgBlockClient{BLOCK_DIG3, 100, 199, FLOOR_Z - 5});  // air: nothing to remove
    sendmsg(0, MsgBlockClient{BLOCK_BLAST, 100, 199, FLOOR_Z});     // blasts are the server's own
    EXPECT_EQ(sent.size(), n);
}

TEST_F(Handlers, TwelfthBlockActionInARowKicksButWeaponRemovalsNeverCount) {
    join(0, 0, 100.5f, 200.5f);
    for (int i = 0; i < 20; i++) sendmsg(0, MsgBlockClient{BLOCK_DIG, 300, 300, FLOOR_Z});  // weapon: no reach limit
    EXPECT_EQ(s->players[0].block_actions, 0);
    sendmsg(0, MsgToolClient{TOOL_BLOCK});
    // i % 3 walks over three cells, so from the fourth action on the cell is already solid. Those
    // attempts count as well: the limit is on actions received, not on blocks placed. The clock
    // does not move, so the count has no chance to run out.
    for (int i = 0; i < 11; i++) sendmsg(0, MsgBlockClient{BLOCK_BUILD, 101, 200, FLOOR_Z - 1 - i % 3});
    EXPECT_TRUE(s->players[0].ingame);
    // The twelfth action. The cell it names does not matter, because the kick comes from the count
    // alone.
    sendmsg(0, MsgBlockClient{BLOCK_BUILD, 101, 200, 20});
    EXPECT_FALSE(s->players[0].ingame);
    EXPECT_NE(console().find("\nPlayer 0 kicked\n"), std::string::npos);
}

TEST_F(Handlers, BlockZOutsideTheMapIsDroppedBeforeTheCounter) {
    join(0, 0);
    sendmsg(0, MsgToolClient{TOOL_BLOCK});
    // The last byte is z, and 63 is the bottom layer, which players may not change. The counter
    // staying at 0 shows that the range check comes first, so malformed messages do not lead to a
    // kick by this route.
    send(0, {0x0B, 0, 0, 63});
    send(0, {0x0B, 0, 0, 0x80});
    EXPECT_EQ(s->players[0].block_actions, 0);
}

// A weapon, a body part and the health it takes off. Parts 0 and 4 lie just outside the valid 1 to
// 3 and must do no damage at all, so the tables are not read past their ends.
struct DamageCase {
    int weapon, part, damage;
};

TEST_F(Handlers, HitsDamageByWeaponAndBodyPart) {
    const DamageCase cases[] = {{0, 1, 49}, {0, 2, 100}, {0, 3, 33}, {1, 1, 24}, {1, 2, 49}, {1, 3, 14}, {0, 0, 0}, {0, 4, 0}};
    for (const DamageCase& c : cases) {
        // Both players join again for each case, which restores full health and gives the shooter
        // the weapon under test.
        join(0, 0, 100.5f, 200.5f, c.weapon);
        join(1, 1, 110.5f, 200.5f);
        // The view directions are set by hand so that the victim is 10 units straight ahead along
        // x, whatever the spawn facing was. All three axes are needed, because the server places
        // the victim relative to them before it accepts a hit.
        s->players[0].forward[0] = 1, s->players[0].forward[1] = 0, s->players[0].forward[2] = 0;
        s->players[0].strafe[0] = 0, s->players[0].strafe[1] = 1;
        s->players[0].down[0] = 0, s->players[0].down[1] = 0, s->players[0].down[2] = 1;
        // z grows downwards, so this puts the shooter's eye one unit below the victim's.
        s->players[0].eye[2] = s->players[1].eye[2] + 1.0f;
        // The body part goes into the high four bits above type 4, and the second byte is the
        // victim's slot.
        send(0, {static_cast<uint8_t>(0x04 | c.part << 4), 1});
        EXPECT_EQ(s->players[1].health, 100 - c.damage) << "weapon " << c.weapon << " part " << c.part;
    }
}

TEST_F(Handlers, SameTeamHitsOnlyInsideTheGriefWindow) {
    join(0, 0, 100.5f, 200.5f);
    join(1, 0, 110.5f, 200.5f);
    Player& a = s->players[0];
    a.forward[0] = 1, a.forward[1] = 0, a.forward[2] = 0, a.strafe[0] = 0, a.strafe[1] = 1, a.down[2] = 1;
    a.eye[2] = s->players[1].eye[2] + 1.0f;
    // 0x14 is a hit on part 1, worth 49 with weapon 0. Outside the window it does nothing to a
    // teammate, and inside it health goes from 100 to 51.
    send(0, {0x14, 1});
    EXPECT_EQ(s->players[1].health, 100);
    s->players[1].grief_time = s->now - 1;  // dug on his own side last second
    send(0, {0x14, 1});
    EXPECT_EQ(s->players[1].health, 51);
    // Two seconds after the digging the window is closed again, so health stays at 51.
    s->players[1].grief_time = s->now - 2;
    send(0, {0x14, 1});
    EXPECT_EQ(s->players[1].health, 51);
    send(0, {0x14, 40});  // no such slot
}

TEST_F(Handlers, ChatGoesToJoinedOthersAndTeamChatToTheTeamCutTo95) {
    join(0, 1);
    join(1, 1);
    join(2, 0);
    slotopen(*s, 3, nullptr);
    sent.clear();
    // Type 14 with kind 2, the team chat. Kind 1, as in 0x1E below, goes to both teams.
    std::vector<uint8_t> msg = {0x2E};
    msg.insert(msg.end(), 120, 'a');
    msg.push_back(0);
    send(0, msg);
    EXPECT_EQ(count(1, MSG_CHAT), 1);
    EXPECT_EQ(count(2, MSG_CHAT), 0);
    EXPECT_EQ(count(3, MSG_CHAT), 0);
    EXPECT_EQ(count(0, MSG_CHAT), 0);
    // The 120 letters are cut to 95. The other three bytes are the type with its kind, the
    // sender's slot and the terminating zero.
    EXPECT_EQ(last(1, MSG_CHAT)->bytes.size(), 3u + 95u);
    send(0, {0x1E, 'h', 'i', 0});
    EXPECT_EQ(count(2, MSG_CHAT), 1);
    send(0, {0x0E, 'f', 'a', 'k', 'e', 0});  // kind 0 would pose as a server notice
    EXPECT_EQ(count(2, MSG_CHAT), 1);
}

TEST_F(Handlers, CommandsAreNeverPassedOnAndBadVotesAreIgnored) {
    join(0, 0);
    join(1, 0);
    sent.clear();
    // In order: a slot that does not exist, a yes with no vote running, an empty slot, and an
    // unknown command. None may start a vote or show up as chat.
    for (const char* c : {"/votekick 40", "/y", "/votekick 5", "/hello"}) {
        std::vector<uint8_t> m = {0x1E};
        // The + 1 copies the terminating zero too. Without it the message would be dropped as too
        // short and the commands would not be tested.
        m.insert(m.end(), c, c + strlen(c) + 1);
        send(0, m);
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(s->vote_target, -1);
}

TEST_F(Handlers, GrenadeThrowsNeedAGrenadeAndAFreePlace) {
    join(0, 0);
    join(1, 1);
    sent.clear();
    sendmsg(0, MsgGrenadeClient{9.0f});
    EXPECT_EQ(s->grenade_count, 1);
    EXPECT_FLOAT_EQ(s->grenades[0].explode_time, s->game_time + 3.0f);  // fuse clamped
    EXPECT_EQ(count(1, MSG_GRENADE), 1);
    EXPECT_EQ(s->players[0].grenades, 1);
    // With the list full the throw is refused before the stock is touched, so the player keeps his
    // last grenade.
    s->grenade_count = MAXGRENADES;
    sendmsg(0, MsgGrenadeClient{1.0f});
    EXPECT_EQ(s->players[0].grenades, 1);
    // One place in use again: the first throw spends the last grenade and the second has none
    // left, so the count ends at 2, not 3.
    s->grenade_count = 1;
    sendmsg(0, MsgGrenadeClient{1.0f});
    sendmsg(0, MsgGrenadeClient{1.0f});
    EXPECT_EQ(s->players[0].grenades, 0);
    EXPECT_EQ(s->grenade_count, 2);
}

TEST_F(Handlers, DeadPlayersMessagesAreDropped) {
    join(0, 0);
    join(1, 1);
    // Killed by setting the flag directly, so no kill message or other effect of a death gets in
    // the way.
    s->players[0].alive = 0;
    sent.clear();
    sendmsg(0, MsgWalkKeysClient{1, 0, 0, 0});
    sendmsg(0, MsgToolClient{1});
    EXPECT_FALSE(s->players[0].key_forward);
    EXPECT_EQ(s->players[0].tool, TOOL_WEAPON);
    EXPECT_TRUE(sent.empty());
}
