// World objects in motion: grenade bounces and explosions, tracers running out, a piece of
// the map that a dig cuts loose turning into a falling object, freed when it bursts or when
// the game's assets go, and the particle ring.
#include "client/game/objects.h"
#include "client/game/startup.h"
#include "fixture.h"

namespace {

class ObjectTest : public ClientTest {
protected:
    ModelInstance& grenadeat(float x, float y, float z, float vx, float vy, float vz, float explode) {
        grenadecreate(*g, 5, explode);
        ModelInstance& o = g->objects[g->objectcount - 1];
        o.pos[0] = x;
        o.pos[1] = y;
        o.pos[2] = z;
        o.vel[0] = vx;
        o.vel[1] = vy;
        o.vel[2] = vz;
        return o;
    }
    void step(float dt) {
        g->frametime = dt;
        g->clock += dt;
        objectupdate(*g);
    }
    // A two-voxel pillar on a one-voxel stem at column (x, y); digging the stem leaves it floating.
    void cutloose(int x, int y) {
        World& w = *g->world;
        for (int z = GROUND - 3; z < GROUND; z++) voxbuild(w, x, y, z, 0x808080);
        receive(encode(MsgBlockServer{BLOCK_DIG, x, y, GROUND - 1, 0}));
        newpieces(*g);
    }
};

TEST_F(ObjectTest, GrenadeOnTheGroundKeepsAThirdOfItsSpeedPerBounce) {
    addplayer(5, 1, "Bob");
    ModelInstance& o = grenadeat(100.5f, 100.5f, GROUND - 0.1f, 0, 0, 0.5f, 100);
    step(1.0f / 60);
    EXPECT_FLOAT_EQ(o.pos[2], GROUND - 0.1f);  // restored above the ground
    EXPECT_NEAR(o.vel[2], -(0.5f + 1.0f / 60) * 0.36f, 1e-6);
}

TEST_F(ObjectTest, GrenadeHittingAWallReversesOnlyTheHorizontalSpeed) {
    voxbuild(*g->world, 101, 100, GROUND - 1, 0x808080);
    ModelInstance& o = grenadeat(100.9f, 100.5f, GROUND - 0.5f, 0.5f, 0, 0.01f, 100);
    step(1.0f / 60);
    EXPECT_LT(o.vel[0], 0);
    EXPECT_GT(o.vel[2], 0);
    EXPECT_FLOAT_EQ(o.pos[0], 100.9f);
}

TEST_F(ObjectTest, GrenadeInTheWaterLayerExplodesInBlue) {
    grenadeat(100.5f, 100.5f, 63.2f, 0, 0, 0, 0.5f);
    grenadeat(110.5f, 100.5f, 20.0f, 0, 0, 0, 0.5f);
    g->clock = 0.49f;
    step(0.02f);
    EXPECT_EQ(g->objectcount, 4);
    ASSERT_EQ(g->particlecount, 48);
    EXPECT_EQ(g->particles[0].color, 0x7F99CCFFu);
    EXPECT_EQ(g->particles[24].color, 0x7F606060u);
}

TEST_F(ObjectTest, TracerOfRange128RunsOutInAboutHalfASecond) {
    const float aim[3] = {1, 0, 0};
    tracercreate(*g, 0, aim, 128);
    float t = 0;
    while (g->objectcount > 4 && t < 2) {
        step(1.0f / 60);
        t += 1.0f / 60;
    }
    EXPECT_NEAR(t, 0.47f, 0.03f);
}

TEST_F(ObjectTest, TracersStopAtTheObjectLimit) {
    const float aim[3] = {1, 0, 0};
    while (g->objectcount < MAXOBJECTS) tracercreate(*g, 0, aim, 128);
    EXPECT_EQ(tracercreate(*g, 0, aim, 128), 0);
    EXPECT_EQ(g->objectcount, MAXOBJECTS);
}

TEST_F(ObjectTest, ACutLoosePieceFallsAndBurstsWhenItsTimeIsUp) {
    cutloose(200, 200);
    ASSERT_EQ(g->objectcount, 5);
    ModelInstance& piece = g->objects[4];
    EXPECT_EQ(piece.kind, OBJ_PIECE);
    ASSERT_NE(piece.model, nullptr);
    EXPECT_EQ(voxsurface(g->world->map, 200, 200, GROUND - 3), nullptr);  // gone from the map
    float start = piece.pos[2];
    step(0.1f);
    EXPECT_GT(piece.pos[2], start);  // falling
    g->clock = piece.timer + 0.01f;
    step(0.01f);
    EXPECT_EQ(g->objectcount, 4);
}

TEST_F(ObjectTest, ParticleRingReplacesTheOldest) {
    float at[3] = {10, 10, 10};
    debrisburst(*g, at, 0.25f, 1, 100);
    debrisburst(*g, at, 0.25f, 2, 100);
    EXPECT_EQ(g->particlecount, MAXPARTICLES);
    int ones = 0;
    for (const Particle& p : g->particles) ones += p.color == 1;
    EXPECT_EQ(ones, 28);
    EXPECT_EQ(g->particles[g->particlefirst].color, 1u);
    g->clock = 1;
    particleupdate(*g);
    EXPECT_EQ(g->particlecount, 0);
}

// The leak itself shows under the sanitizer build; the list shows which objects were let go.
TEST_F(ObjectTest, PiecesStillFallingAtShutdownGoWithTheAssets) {
    const float aim[3] = {1, 0, 0};
    cutloose(200, 200);
    ASSERT_NE(tracercreate(*g, 0, aim, 128), 0);
    cutloose(210, 200);
    ASSERT_EQ(g->objectcount, 7);
    freeassets(*g);
    ASSERT_EQ(g->objectcount, 5);
    EXPECT_EQ(g->objects[4].kind, OBJ_TRACER);
}

}  // namespace
