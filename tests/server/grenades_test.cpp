// Grenades: fuse and explosion timing, damage with its bounds and teammates, the blast, bounces.
#include <cmath>

#include "common/world/query.h"
#include "server/grenades.h"
#include "server/loop.h"
#include "serverfixture.h"

using Grenades = ServerFixture;

// Moves the game clock on by one sixtieth of a second but leaves s.now alone, so timers counted in
// whole seconds stand still.
static void tick(ServerState& s) {
    s.game_time += 1.0f / 60.0f;
    s.tick_delta = 1.0f / 60.0f;
    servertick(s, s.now);
}

TEST_F(Grenades, FuseZeroExplodesNextTickHurtingTheThrowerNotTeammates) {
    join(0, 0, 100.5f, 200.5f);
    join(1, 0, 101.5f, 200.5f);
    join(2, 1, 101.5f, 200.5f);
    for (int p = 0; p < 3; p++) {
        // Without speed or a facing direction the throw gets no push, so the grenade is still at
        // the thrower's eye when it explodes. Players 1 and 2 stand on the same spot, which leaves
        // their team as the only difference between them.
        s->players[p].vel[0] = s->players[p].vel[1] = s->players[p].vel[2] = 0;
        s->players[p].forward[0] = 0, s->players[p].forward[1] = 0, s->players[p].forward[2] = 0;
    }
    // Thrown inside a tick: it moves in that tick and explodes in the next.
    s->game_time = 1.0f;
    s->tick_delta = 1.0f / 60.0f;
    sendmsg(0, MsgGrenadeClient{0.0f});
    servertick(*s, s->now);
    EXPECT_EQ(s->grenade_count, 1);
    tick(*s);
    EXPECT_EQ(s->grenade_count, 0);
    EXPECT_FALSE(s->players[0].alive);  // right at his eye: far more than 100
    EXPECT_EQ(s->players[1].health, 100);
    EXPECT_FALSE(s->players[2].alive);
}

// The expected damage follows 4096 divided by the squared distance: 4096 / 225 gives 18 at 15
// units and 4096 / 64 gives 64 at 8. At 16 the quotient would still be 16, but the range ends
// there. At distance 0 the damage is the full 4096, which takes 100 down to -3996.
struct BlastCase {
    float dx;
    int health;  // of a Green player at this x distance from a Blue player's grenade
};

TEST_F(Grenades, DamageFallsWithSquaredDistanceAndStopsAt16) {
    const BlastCase cases[] = {{16.0f, 100}, {15.0f, 100 - 18}, {8.0f, 100 - 64}, {0.0f, -3996}};
    join(0, 0, 100.5f, 100.5f);
    for (const BlastCase& c : cases) {
        // Joining again starts each case from full health, so the damage of one case does not
        // carry into the next.
        join(1, 1, 300.5f, 200.5f);
        // The grenade is level with the victim's eye and in the same row, so the distance is dx
        // alone.
        Grenade g{{300.5f + c.dx, 200.5f, s->players[1].eye[2]}, {0, 0, 0}, 0.0f, 0};
        grenadeexplode(*s, g);
        EXPECT_EQ(s->players[1].health, c.health) << "distance " << c.dx;
    }
}

TEST_F(Grenades, BlastAnnouncesAndClearsABoxButNothingAtTheBottomOrAboveTheTop) {
    join(0, 0, 100.5f, 100.5f);
    sent.clear();
    Grenade g{{300.5f, 200.5f, FLOOR_Z + 0.5f}, {0, 0, 0}, 0.0f, 0};
    grenadeexplode(*s, g);
    // The blast sits in cell 300, 200, FLOOR_Z, so this cell is its diagonal neighbour one layer
    // deeper. It shows that the whole box goes, while the message below carries just the centre.
    EXPECT_FALSE(voxsolidraw(s->world->map, 301, 201, FLOOR_Z + 1));
    const Sent* b = last(0, MSG_BLOCK);
    ASSERT_NE(b, nullptr);
    MsgBlockServer m{};
    ASSERT_TRUE(msgdecode(b->bytes.data(), b->bytes.size(), m));
    EXPECT_EQ(m.action, BLOCK_BLAST);
    EXPECT_EQ(m.x, 300);
    EXPECT_EQ(m.z, FLOOR_Z);
    EXPECT_EQ(s->players[0].grief_time, 0);  // Blue blasting the Green side
    Grenade own{{200.5f, 200.5f, FLOOR_Z + 0.5f}, {0, 0, 0}, 0.0f, 0};
    grenadeexplode(*s, own);
    EXPECT_EQ(s->players[0].grief_time, s->now);  // his own side opens the team-damage window
    // Emptied so that the count below sees the last two blasts alone.
    sent.clear();
    // z grows downwards: 63.5 lies in the bottom layer and -0.5 is above the top of the map.
    Grenade bottom{{50.5f, 50.5f, 63.5f}, {0, 0, 0}, 0.0f, 0};
    Grenade top{{50.5f, 50.5f, -0.5f}, {0, 0, 0}, 0.0f, 0};
    grenadeexplode(*s, bottom);
    grenadeexplode(*s, top);
    EXPECT_EQ(count(0, MSG_BLOCK), 0);
}

// A positive z speed is a fall. The step first adds 1/60 of gravity, then the hit reverses the sum
// and scales it by 0.36: 0.5 becomes about -0.186. The x speed is damped but keeps its sign, and
// the position goes back to where it was before the step.
TEST_F(Grenades, FallingOntoTheFloorReversesAndDampsTheVerticalSpeed) {
    Grenade g{{100.5f, 100.5f, FLOOR_Z - 0.05f}, {0.1f, 0.0f, 0.5f}, 10.0f, 0};
    bool bounced = grenademove(s->world->map, g, 1.0f / 60.0f);
    EXPECT_TRUE(bounced);
    EXPECT_FLOAT_EQ(g.pos[2], FLOOR_Z - 0.05f);
    EXPECT_FLOAT_EQ(g.vel[2], -(0.5f + 1.0f / 60.0f) * 0.36f);
    EXPECT_FLOAT_EQ(g.vel[0], 0.1f * 0.36f);
}

TEST_F(Grenades, DiagonalHitOnAWallReversesOnlyTheAxisThatExplainsIt) {
    for (int z = 0; z < FLOOR_Z; z++) voxbuild(*s->world, 101, 100, z, 0xFFFFFF);  // a wall at x = 101
    // Both speeds are equal, but x starts 0.05 short of the wall while y starts in the middle of
    // its row. Entering the wall is therefore explained by x alone, and y must keep its direction.
    Grenade g{{100.95f, 100.5f, 30.5f}, {0.2f, 0.2f, 0.0f}, 10.0f, 0};
    grenademove(s->world->map, g, 1.0f / 60.0f);
    EXPECT_LT(g.vel[0], 0.0f);
    EXPECT_GT(g.vel[1], 0.0f);
}

TEST_F(Grenades, ExpiredGrenadesAreRemovedAndTheMovedOneWaitsForTheNextTick) {
    join(0, 0, 100.5f, 100.5f);
    for (int i = 0; i < 3; i++) {
        sendmsg(0, MsgGrenadeClient{i == 0 ? 0.0f : 2.0f});
        // Restocked after each throw, because a player spawns with fewer grenades than the three
        // this test needs.
        s->players[0].grenades = 2;
    }
    // Half a second is past the first fuse of 0 and well before the two of 2 seconds.
    s->game_time += 0.5f;
    // Copied before the step, since removal moves this last entry into the first place.
    Grenade last = s->grenades[2];
    grenadestep(*s);
    EXPECT_EQ(s->grenade_count, 2);
    // The last grenade filled the exploded one's place unmoved.
    EXPECT_FLOAT_EQ(s->grenades[0].pos[0], last.pos[0]);
    // A grenade that had been moved would also have gained fall speed, so an equal z speed proves
    // it was left alone in this step.
    EXPECT_FLOAT_EQ(s->grenades[0].vel[2], last.vel[2]);
}
