// Player movement: standing, walking, the landing table, the step-up with its eye smoothing,
// blocked climbs, the map's side walls, crouching; and the falling-piece bounce.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/world/physics.h"
#include "common/world/query.h"
#include "testworld.h"

namespace {

constexpr float DT = 1.0f / 60;

// Ground from z 40; from x 260 on (rows below 256) one block higher; a one-block roof at
// z 37 over x 295..305, y 295..305.
bool physicsmap(int x, int y, int z) {
    if (x >= 295 && x <= 305 && y >= 295 && y <= 305 && z == 37) return true;
    if (x >= 260 && y < 256) return z >= 39;
    return z >= 40;
}

class PhysicsTest : public SharedWorldTest<physicsmap> {
protected:
    // A team 0 player spawned on column (x, y) and settled on the ground.
    static Player standing(int x, int y) {
        Player p{};
        p.team = 0;
        EXPECT_EQ(playerspawn(map(), p, x, y, nullptr), 1);
        for (int i = 0; i < 30; i++) playermove(map(), p, DT, 100);
        EXPECT_EQ(p.airborne, 0);
        return p;
    }
};

TEST_F(PhysicsTest, StandingStillStaysPut) {
    Player p{};
    p.team = 1;
    ASSERT_EQ(playerspawn(map(), p, 100, 100, nullptr), 1);
    EXPECT_FLOAT_EQ(p.pos[2], 40 - 2.4f);
    EXPECT_EQ(p.forward[0], -1.0f);
    EXPECT_EQ(p.clip, 10);
    for (int i = 0; i < 30; i++) EXPECT_EQ(playermove(map(), p, DT, 100), 0);
    const float rest[3] = {p.pos[0], p.pos[1], p.pos[2]};
    EXPECT_GT(rest[2] + 2.25f, 39.9f);  // the feet rest on the ground at z 40
    EXPECT_LT(rest[2] + 2.25f, 40.0f);
    for (int i = 0; i < 60; i++) {
        EXPECT_EQ(playermove(map(), p, DT, 100), 0);
        EXPECT_EQ(p.airborne, 0);
        EXPECT_EQ(p.vel[0], 0);
        EXPECT_EQ(p.vel[1], 0);
        EXPECT_EQ(p.vel[2], 0);
    }
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(p.pos[i], rest[i]);
        EXPECT_EQ(p.eye[i], p.pos[i]);
    }
}

TEST_F(PhysicsTest, WalkingDiagonallyScalesEachKey) {
    Player straight = standing(100, 100), diagonal = standing(100, 100);
    straight.key_forward = 1;
    diagonal.key_forward = 1;
    diagonal.key_right = 1;
    playermove(map(), straight, DT, 100);
    playermove(map(), diagonal, DT, 100);
    EXPECT_GT(straight.vel[0], 0);
    EXPECT_EQ(straight.vel[1], 0);
    EXPECT_FLOAT_EQ(diagonal.vel[0] / straight.vel[0], 0.70710677f);
    EXPECT_FLOAT_EQ(diagonal.vel[1], diagonal.vel[0]);  // strafe is +y for team 0

    Player sneaking = standing(100, 100);
    sneaking.key_forward = sneaking.key_sneak = 1;
    playermove(map(), sneaking, DT, 100);
    EXPECT_FLOAT_EQ(sneaking.vel[0] / straight.vel[0], 0.5f);
}

// vel.z after gravity equals v exactly: solves (vin + dt) / (dt + 1) = v in floats.
float fallspeedfor(float v, float dt) {
    float vin = v * (dt + 1) - dt;
    for (int i = 0; i < 64 && (vin + dt) / (dt + 1) != v; i++)
        vin = std::nextafter(vin, (vin + dt) / (dt + 1) < v ? 1.0f : -1.0f);
    return vin;
}

TEST_F(PhysicsTest, LandingTable) {
    struct Case {
        float v;
        int result;
        bool halved;
    };
    const Case cases[] = {
        {0.2f, 0, false}, {0.24f, 0, false}, {0.3f, -1, true}, {0.48f, -1, true},
        {0.49f, 3, true}, {0.5f, 5, true},   {1.0f, 229, true},
    };
    const float dt = 1.0f / 64;
    for (const Case& c : cases) {
        Player p{};
        p.pos[0] = 100.5f, p.pos[1] = 100.5f, p.pos[2] = 40 - 2.25f - 0.001f;  // feet just above the ground
        p.airborne = 1;
        p.vel[0] = 0.1f;
        p.vel[2] = fallspeedfor(c.v, dt);
        ASSERT_EQ((p.vel[2] + dt) / (dt + 1), c.v);
        EXPECT_EQ(playermove(map(), p, dt, 100), c.result) << c.v;
        EXPECT_EQ(p.airborne, 0) << c.v;
        EXPECT_EQ(p.vel[2], 0) << c.v;
        float slid = 0.1f / (dt + 1);
        EXPECT_FLOAT_EQ(p.vel[0], c.halved ? slid * 0.5f : slid) << c.v;
    }
}

// Walking into the one-block step at x 260: the body rises one block, the horizontal
// velocity halves and the view follows over 0.25 s.
TEST_F(PhysicsTest, StepUpWithEyeSmoothing) {
    Player p = standing(259, 100);
    p.pos[0] = 259.5f;
    float z = p.pos[2];
    p.vel[0] = 0.3f, p.vel[1] = 0.02f, p.vel[2] = 0;
    playerboxmove(map(), p, DT, 5.0f);
    EXPECT_FLOAT_EQ(p.pos[0], 259.5f + 0.3f * DT * 32);
    EXPECT_NEAR(p.pos[2], z - 1, 1e-5);
    EXPECT_FLOAT_EQ(p.vel[0], 0.15f);
    EXPECT_FLOAT_EQ(p.vel[1], 0.01f);
    EXPECT_EQ(p.lastclimb, 5.0f);
    EXPECT_FLOAT_EQ(p.eye[2], p.pos[2] + 1);

    p.vel[0] = p.vel[1] = 0;
    const float later[][2] = {{5.125f, 0.5f}, {5.25f, 0}, {6.0f, 0}};
    for (const auto& t : later) {
        playerboxmove(map(), p, DT, t[0]);
        EXPECT_FLOAT_EQ(p.eye[2] - p.pos[2], t[1]) << t[0];
    }
}

// A walk up the step at x 260 with its eye smoothing gives the same positions, bit for bit,
// whether the game time starts near 0 or 30 days into the server's uptime. The times are
// binary fractions, so both runs see the same differences between them.
TEST_F(PhysicsTest, WalkUpAStepIsTheSameAfterThirtyDays) {
    auto walk = [](double start) {
        Player p = standing(255, 100);
        p.key_forward = 1;
        std::vector<float> track;
        for (int k = 1; k <= 120; k++) {
            playermove(map(), p, DT, start + k / 64.0);
            track.insert(track.end(), {p.pos[0], p.pos[2], p.eye[2], p.vel[0]});
        }
        EXPECT_GT(p.pos[0], 261) << "the walk crosses the step";
        return track;
    };
    EXPECT_EQ(walk(100), walk(100 + 30.0 * 24 * 3600));
}

TEST_F(PhysicsTest, StepUpBlockedWhenCrouchedOrLookingDown) {
    struct Case {
        const char* what;
        bool crouch;
        float forwardz;
        bool climbs;
    };
    const Case cases[] = {
        {"level", false, 0, true},
        {"looking down a little", false, 0.49f, true},
        {"looking down steeply", false, 0.5f, false},
        {"crouched", true, 0, false},
    };
    for (const Case& c : cases) {
        Player p = standing(259, 100);
        p.pos[0] = 259.5f;
        if (c.crouch) playercrouch(p);
        p.forward[2] = c.forwardz;
        float z = p.pos[2];
        p.vel[0] = 0.3f;
        p.vel[2] = 0;
        playerboxmove(map(), p, DT, 5.0f);
        if (c.climbs) {
            EXPECT_NEAR(p.pos[2], z - 1, 1e-5) << c.what;
            EXPECT_GT(p.pos[0], 259.5f) << c.what;
        } else {
            EXPECT_NEAR(p.pos[2], z, 1e-5) << c.what;
            EXPECT_EQ(p.pos[0], 259.5f) << c.what;
            EXPECT_EQ(p.vel[0], 0) << c.what;
        }
    }
}

TEST_F(PhysicsTest, MapSidesAreWalls) {
    struct Case {
        int x, y;
        float fx, fy;
    };
    const Case cases[] = {{2, 100, -1, 0}, {100, 2, 0, -1}, {509, 300, 1, 0}, {100, 509, 0, 1}};
    for (const Case& c : cases) {
        Player p = standing(c.x, c.y);
        p.forward[0] = c.fx, p.forward[1] = c.fy;
        p.key_forward = 1;
        for (int i = 0; i < 300; i++) playermove(map(), p, DT, 100);
        for (int a = 0; a < 2; a++) {
            EXPECT_GE(p.pos[a], 0.45f) << c.x << "," << c.y;
            EXPECT_LE(p.pos[a], MAP_SIZE - 0.45f) << c.x << "," << c.y;
        }
        EXPECT_LT(std::fabs(c.fx ? p.pos[0] - (c.fx < 0 ? 0.45f : MAP_SIZE - 0.45f)
                                 : p.pos[1] - (c.fy < 0 ? 0.45f : MAP_SIZE - 0.45f)),
                  0.5f);
    }
}

TEST_F(PhysicsTest, HeadAboveTheMapIsNotStopped) {
    Player p{};
    p.pos[0] = 100.5f, p.pos[1] = 100.5f, p.pos[2] = 0.2f;
    p.airborne = 1;
    p.vel[2] = -0.36f;
    playermove(map(), p, DT, 100);
    EXPECT_LT(p.pos[2], 0.2f);
    EXPECT_LT(p.vel[2], 0);
}

TEST_F(PhysicsTest, CrouchAndStandUp) {
    // In the air: crouching keeps pos, standing up lets the legs extend downwards.
    Player air{};
    air.pos[0] = 100.5f, air.pos[1] = 100.5f, air.pos[2] = 20;
    air.airborne = 1;
    playercrouch(air);
    EXPECT_EQ(air.key_crouch, 1);
    EXPECT_EQ(air.pos[2], 20);
    EXPECT_EQ(playeruncrouch(map(), air), 1);
    EXPECT_EQ(air.pos[2], 20);

    // On the ground: the head drops by 0.9 and rises again.
    Player ground = standing(100, 100);
    float z = ground.pos[2];
    playercrouch(ground);
    EXPECT_FLOAT_EQ(ground.pos[2], z + 0.9f);
    playercrouch(ground);  // already crouched: nothing more
    EXPECT_FLOAT_EQ(ground.pos[2], z + 0.9f);
    EXPECT_EQ(playeruncrouch(map(), ground), 1);
    EXPECT_FLOAT_EQ(ground.pos[2], z);

    // Under the roof at z 37 a crouched player fits but cannot stand.
    Player roofed = standing(100, 100);
    playercrouch(roofed);
    roofed.pos[0] = 300.5f, roofed.pos[1] = 300.5f;
    float crouchedz = roofed.pos[2];
    for (int i = 0; i < 10; i++) playermove(map(), roofed, DT, 100);
    EXPECT_NEAR(roofed.pos[2], crouchedz, 0.05f);
    EXPECT_EQ(playeruncrouch(map(), roofed), 0);
    EXPECT_NEAR(roofed.pos[2], crouchedz, 0.05f);
}

// A relayed crouch key moves another player at once, with no check for room (the server
// already decided); a key that did not change does nothing.
TEST_F(PhysicsTest, RelayedCrouchKeyChangesStateOnlyOnAChange) {
    Player p = standing(100, 100);
    float z = p.pos[2];
    EXPECT_EQ(playercrouchkey(p, 0), 0);
    EXPECT_EQ(playercrouchkey(p, 1), 1);
    EXPECT_FLOAT_EQ(p.pos[2], z + 0.9f);
    EXPECT_EQ(playercrouchkey(p, 1), 0);
    EXPECT_FLOAT_EQ(p.pos[2], z + 0.9f);
    EXPECT_EQ(playercrouchkey(p, 0), 1);
    EXPECT_EQ(p.key_crouch, 0);
    EXPECT_FLOAT_EQ(p.pos[2], z);
}

TEST(PlayerView, BasisFromFacingAndRefusals) {
    Player p{};
    const float east[3] = {0.6f, 0.8f, 0};
    ASSERT_EQ(playerview(p, east), 1);
    EXPECT_FLOAT_EQ(p.strafe[0], -0.8f);
    EXPECT_FLOAT_EQ(p.strafe[1], 0.6f);
    EXPECT_FLOAT_EQ(p.down[2], 1.0f);  // level view: down is straight down

    const float nan = std::nanf("");
    const float refused[][3] = {{0, 0, 1}, {0, 0, -1}, {nan, 0.5f, 0}, {INFINITY, 0, 0}};
    for (const auto& f : refused) {
        Player q = p;
        EXPECT_EQ(playerview(q, f), 0) << f[0] << "," << f[1] << "," << f[2];
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(q.forward[i], p.forward[i]);
            EXPECT_EQ(q.strafe[i], p.strafe[i]);
            EXPECT_EQ(q.down[i], p.down[i]);
        }
    }
}

TEST_F(PhysicsTest, FallingPieceBouncesOffTheGround) {
    float pos[3] = {100.5f, 100.5f, 38.5f}, vel[3] = {0.2f, 0.1f, 0.5f};
    int bounces = 0;
    for (int i = 0; i < 600 && bounces < 3; i++) {
        float before[3] = {pos[0], pos[1], pos[2]}, v[3] = {vel[0], vel[1], vel[2]};
        if (!piecefallstep(map(), pos, vel, DT)) {
            EXPECT_FALSE(voxsolid(map(), int(std::floor(pos[0])), int(std::floor(pos[1])), int(std::floor(pos[2]))));
            continue;
        }
        bounces++;
        for (int a = 0; a < 3; a++) EXPECT_EQ(pos[a], before[a]);
        EXPECT_FLOAT_EQ(vel[2], -(v[2] + DT) * 0.5f);
        EXPECT_FLOAT_EQ(vel[0], v[0] * 0.5f);
        EXPECT_FLOAT_EQ(vel[1], v[1] * 0.5f);
    }
    EXPECT_EQ(bounces, 3);
}

}  // namespace
