// Local control and tool use: selection, reload, the gun's rate, recoil and spread, the
// spade, the pickaxe, building refusals and the grenade's fuse, with the packets they send.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "client/game/control.h"
#include "client/game/tools.h"
#include "client/game/world.h"
#include "client/game/input.h"
#include "common/world/raycast.h"
#include "fixture.h"

namespace {

class ControlTest : public ClientTest {
protected:
    void select(int tool) {
        g->selectedtool = tool;
        me().tool = tool;
        g->toolready = 0;
    }
    // One tool step at time t with fire held.
    void fireat(float t) {
        g->clock = t;
        me().key_fire = 1;
        tooluse(*g);
    }
    float readfloat(const Packet& p, size_t at) {
        float f;
        memcpy(&f, p.data() + at, 4);
        return f;
    }
};

TEST_F(ControlTest, WheelSkipsEmptyToolsBothWays) {
    struct Case { int from, wheel, blocks, rounds, grenades, to; };
    const Case cases[] = {
        {TOOL_SPADE, -1, 50, 1, 0, TOOL_WEAPON},     // wraps to grenade, none left
        {TOOL_SPADE, -1, 0, 0, 0, TOOL_PICKAXE},     // grenade, gun and block all empty
        {TOOL_PICKAXE, 1, 0, 1, 2, TOOL_WEAPON},     // no blocks
        {TOOL_PICKAXE, 1, 0, 0, 0, TOOL_SPADE},      // nothing after the pickaxe has stock
        {TOOL_BLOCK, 1, 5, 0, 2, TOOL_GRENADE},      // no rounds
        {TOOL_GRENADE, 1, 5, 1, 2, TOOL_SPADE},
        {TOOL_WEAPON, -5, 5, 1, 2, TOOL_BLOCK},      // only the sign counts
    };
    for (const Case& c : cases) {
        select(c.from);
        me().blocks = c.blocks;
        me().clip = c.rounds;
        me().reserve = 0;
        me().grenades = c.grenades;
        g->input.mousewheel = c.wheel;
        toolselect(*g);
        EXPECT_EQ(g->selectedtool, c.to) << c.from << " wheel " << c.wheel;
    }
}

TEST_F(ControlTest, NumberKeysChooseOnlyAvailableTools) {
    select(TOOL_SPADE);
    me().clip = me().reserve = 0;
    keys[KEY_4] = 1;
    toolselect(*g);
    EXPECT_EQ(g->selectedtool, TOOL_SPADE);
    keys[KEY_4] = 0;
    keys[KEY_3] = 1;
    g->clock = 7;
    toolselect(*g);
    EXPECT_EQ(g->selectedtool, TOOL_BLOCK);
    EXPECT_FLOAT_EQ(g->toolready, 7.5f);
}

TEST_F(ControlTest, ReloadMovesRoundsAndAToolChangeAbandonsIt) {
    select(TOOL_WEAPON);
    me().clip = 8;
    me().reserve = 5;
    g->clock = 1;
    reloadstart(*g);
    EXPECT_FLOAT_EQ(g->reloadend, 3.5f);
    EXPECT_FLOAT_EQ(g->toolready, 3.5f);
    g->clock = 3.4f;
    reloadstep(*g);
    EXPECT_EQ(me().clip, 8);
    g->clock = 3.5f;
    reloadstep(*g);
    EXPECT_EQ(me().clip, 10);
    EXPECT_EQ(me().reserve, 3);

    me().clip = 8;
    me().reserve = 5;
    g->clock = 10;
    reloadstart(*g);
    keys[KEY_1] = 1;
    toolselect(*g);
    EXPECT_EQ(g->reloadend, 0);
    g->clock = 20;
    reloadstep(*g);
    EXPECT_EQ(me().clip, 8);
    EXPECT_EQ(me().reserve, 5);
}

TEST_F(ControlTest, GunFiresAtItsRateAndSendsNothingWithoutATarget) {
    select(TOOL_WEAPON);
    look(0, 0, 0, -1);  // into the sky
    look(0, 1, 0, -3);
    fireat(1.0f);
    EXPECT_EQ(me().clip, 9);
    fireat(1.4f);
    EXPECT_EQ(me().clip, 9);
    fireat(1.51f);
    EXPECT_EQ(me().clip, 8);
    EXPECT_EQ(g->objects[g->objectcount - 1].kind, OBJ_TRACER);
    EXPECT_TRUE(sentof(MSG_HIT).empty());
}

TEST_F(ControlTest, RecoilDoublesWhenWalkingAndAirborneAndHalvesCrouched) {
    struct Case { int walk, sneak, airborne, crouch; float factor; };
    const Case cases[] = {
        {0, 0, 0, 0, 1}, {1, 0, 0, 0, 2}, {1, 1, 0, 0, 1}, {1, 0, 1, 0, 4},
        {0, 0, 1, 0, 2}, {0, 0, 0, 1, 0.5f}, {0, 0, 1, 1, 2},
    };
    select(TOOL_WEAPON);
    look(0, 1, 0, -3);
    float t = 1;
    for (const Case& c : cases) {
        me().key_forward = c.walk;
        me().key_sneak = c.sneak;
        me().airborne = c.airborne;
        me().key_crouch = c.crouch;
        me().clip = 10;
        fireat(t += 1);
        EXPECT_FLOAT_EQ(g->recoilpitch, -0.05f * c.factor) << c.walk << c.sneak << c.airborne << c.crouch;
        float h = ((g->ticks & 511) - 255.5f) * 0.0001f * c.factor;
        EXPECT_NEAR(fabsf(g->recoilyaw), fabsf(h), 1e-7);
    }
}

TEST_F(ControlTest, SpreadIsFourTimesWiderWithoutTheSight) {
    select(TOOL_WEAPON);
    look(0, 1, 0, -3);
    float widest[2] = {0, 0};
    for (int sight = 0; sight < 2; sight++) {
        g->gunsight = sight;
        for (int i = 0; i < 200; i++) {
            me().clip = 10;
            me().tooltimer = 0;
            fireat(1);
            const ModelInstance& tracer = g->objects[g->objectcount - 1];
            for (int k = 0; k < 3; k++) widest[sight] = fmaxf(widest[sight], fabsf(tracer.vel[k] - me().forward[k]));
            g->objectcount = 4;
        }
    }
    EXPECT_LE(widest[1], 0.005f);
    EXPECT_GT(widest[1], 0.004f);
    EXPECT_LE(widest[0], 0.02f);
    EXPECT_GT(widest[0], 0.016f);
}

TEST_F(ControlTest, SpadeDigsAfterOneSecondOfHolding) {
    select(TOOL_SPADE);
    look(0, 1, 0, 1);
    fireat(5.0f);
    fireat(5.9f);
    me().key_fire = 0;
    tooluse(*g);  // released at 0.9 s: nothing dug
    EXPECT_EQ(me().tooltimer, 0);
    EXPECT_TRUE(sentof(MSG_BLOCK).empty());
    fireat(6.0f);
    fireat(7.0f);
    EXPECT_TRUE(sentof(MSG_BLOCK).empty());
    fireat(7.01f);
    auto blocks = sentof(MSG_BLOCK);
    ASSERT_EQ(blocks.size(), 1u);
    MsgBlockClient b;
    ASSERT_TRUE(msgdecode(blocks[0].data(), blocks[0].size(), b));
    EXPECT_EQ(b.action, BLOCK_DIG3);
    EXPECT_EQ(b.z, GROUND);
    EXPECT_EQ(me().tooltimer, 0);
}

TEST_F(ControlTest, PickaxeRemovesTheBlockOnTheThirdHitAndGrantsOneUpToFifty) {
    select(TOOL_PICKAXE);
    look(0, 1, 0, 1);
    me().blocks = 49;
    fireat(1.0f);
    fireat(1.1f);  // too soon
    fireat(1.21f);
    EXPECT_TRUE(sentof(MSG_BLOCK).empty());
    EXPECT_EQ(me().blocks, 49);
    fireat(1.42f);
    auto blocks = sentof(MSG_BLOCK);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0][0] & 0x30, BLOCK_DIG << 4);
    EXPECT_EQ(me().blocks, 50);
    standat(0, 300, 300);  // a fresh block, with full stock
    look(0, 1, 0, 1);
    fireat(2.0f);
    fireat(2.3f);
    fireat(2.6f);
    EXPECT_EQ(sentof(MSG_BLOCK).size(), 1u);
    EXPECT_EQ(me().blocks, 50);
}

TEST_F(ControlTest, BuildingRefusesCellsTooFarTooLowOrInsideTheBody) {
    Player& p = me();
    // The built cell is the eye's cell moved by (ox, 0, oz); the ray met the voxel below it.
    struct Case { float eyez; int ox, oz, crouched; bool ok; };
    const Case cases[] = {
        {20.6f, 1, 0, 0, true},    // beside the head: d.x -1
        {20.6f, 3, 0, 0, false},   // 3 away: out of reach
        {20.1f, 0, -1, 0, false},  // straight above the head, d.z 0.6
        {20.6f, 0, -1, 0, true},   // above the head, d.z 1.1
        {20.6f, 0, 1, 1, false},   // inside the crouched body, d.z -0.9
        {20.6f, 0, 2, 0, false},   // 1.9 below the eye: inside the standing legs
        {20.6f, 0, 2, 1, true},    // ...but below a crouched body
        {20.6f, 0, 3, 0, true},    // 2.9 below: under the standing feet
    };
    for (const Case& c : cases) {
        p.eye[0] = p.eye[1] = 100.5f;
        p.eye[2] = c.eyez;
        p.key_crouch = c.crouched;
        WorldHit hit;
        hit.found = 1;
        hit.x = 100 + c.ox;
        hit.y = 100;
        hit.z = 20 + c.oz - 1;
        hit.face = FACE_ZNEG;
        int cell[3];
        EXPECT_EQ(buildtarget(*g, hit, cell) == 1, c.ok) << c.eyez << " " << c.ox << " " << c.oz << " crouched " << c.crouched;
    }
    p.eye[2] = 60.5f;
    WorldHit low;
    low.found = 1;
    low.x = low.y = 103;
    low.z = 61;
    low.face = FACE_ZNEG;
    int cell[3];
    EXPECT_EQ(buildtarget(*g, low, cell), 0);  // would be z 62
}

TEST_F(ControlTest, BuildingSendsTheBlockAndSpendsOne) {
    select(TOOL_BLOCK);
    look(0, 1, 0, 1);
    fireat(3.0f);
    auto blocks = sentof(MSG_BLOCK);
    ASSERT_EQ(blocks.size(), 1u);
    MsgBlockClient b;
    ASSERT_TRUE(msgdecode(blocks[0].data(), blocks[0].size(), b));
    EXPECT_EQ(b.action, BLOCK_BUILD);
    EXPECT_EQ(b.z, GROUND - 1);
    EXPECT_EQ(me().blocks, 49);
    EXPECT_FLOAT_EQ(g->toolready, 3.5f);
}

TEST_F(ControlTest, GrenadeFuseSentIsWhatIsLeft) {
    select(TOOL_GRENADE);
    fireat(10.0f);
    fireat(13.01f);  // held past 3 s: goes off in the hand
    auto fuses = sentof(MSG_GRENADE);
    ASSERT_EQ(fuses.size(), 1u);
    EXPECT_FLOAT_EQ(readfloat(fuses[0], 1), 0.0f);
    EXPECT_EQ(me().grenades, 1);

    fireat(20.0f);
    g->clock = 21.0f;
    me().key_fire = 0;
    tooluse(*g);
    fuses = sentof(MSG_GRENADE);
    ASSERT_EQ(fuses.size(), 1u);
    EXPECT_NEAR(readfloat(fuses[0], 1), 2.0f, 1e-5);
    EXPECT_EQ(me().grenades, 0);
    EXPECT_EQ(g->input.mousewheel, -1);  // the empty tool is left in the same frame
    EXPECT_EQ(g->objects[g->objectcount - 1].kind, 0);
}

TEST_F(ControlTest, GrenadeReleasedWithAFullListStaysInStock) {
    select(TOOL_GRENADE);
    fireat(1.0f);
    while (g->objectcount < MAXOBJECTS) grenadecreate(*g, 5, 100);
    g->clock = 2;
    me().key_fire = 0;
    tooluse(*g);
    EXPECT_EQ(me().grenades, 2);
    EXPECT_EQ(me().tooltimer, 0);
    EXPECT_TRUE(sentof(MSG_GRENADE).empty());
}

TEST_F(ControlTest, DyingWithThePinPulledDropsTheGrenade) {
    select(TOOL_GRENADE);
    fireat(1.0f);
    g->clock = 2.5f;
    localdeath(*g, 0);
    auto fuses = sentof(MSG_GRENADE);
    ASSERT_EQ(fuses.size(), 1u);
    EXPECT_NEAR(readfloat(fuses[0], 1), 1.5f, 1e-5);
    EXPECT_EQ(me().alive, 0);
}

TEST_F(ControlTest, WalkAndActionKeysAreSentOnChange) {
    select(TOOL_WEAPON);
    g->clock = 2;
    keys[KEY_W] = 1;
    keys[KEY_LSHIFT] = 1;
    localinput(*g);
    EXPECT_EQ(me().key_forward, 1);
    EXPECT_EQ(me().key_sneak, 1);
    EXPECT_FLOAT_EQ(me().nextstep, 2.256f);
    localinput(*g);  // nothing changed: nothing more is sent
    auto out = sent();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (Packet{0x83}));  // sneak
    EXPECT_EQ(out[1], (Packet{0x12}));  // forward
}

TEST_F(ControlTest, MouseLookStopsShortOfStraightUp) {
    look(0, 1, 0, -0.99f);
    Player& p = me();
    p.down[0] = 0;
    p.down[1] = 0;
    p.down[2] = 0.02f;
    float before[3] = {p.forward[0], p.forward[1], p.forward[2]};
    g->input.mousedy = -100;
    mouselook(*g);
    EXPECT_FLOAT_EQ(g->lookpitch, 0);
    EXPECT_FLOAT_EQ(p.forward[2], before[2]);
}

// The mouse turns by 0.004 radians per count times the sensitivity, half that through the sight.
TEST_F(ControlTest, SensitivityScalesTheTurnPerMouseCount) {
    struct Case { float sensitivity; int sight; float yaw; };
    const Case cases[] = {{1, 0, 0.4f}, {2.5f, 0, 1.0f}, {0.05f, 0, 0.02f}, {2.5f, 1, 0.5f}};
    for (const Case& c : cases) {
        standat(0, 256, 256);
        g->settings.sensitivity = c.sensitivity;
        g->gunsight = c.sight;
        g->input.mousedx = 100;
        g->input.mousedy = 0;
        mouselook(*g);
        EXPECT_NEAR(g->lookyaw, c.yaw, 1e-6f) << c.sensitivity << " sight " << c.sight;
        EXPECT_NEAR(atan2f(me().forward[1], me().forward[0]), c.yaw, 1e-4f) << c.sensitivity;
    }
}

// Walking follows the bound keys: the default key of a rebound action does nothing any more.
TEST_F(ControlTest, ReboundKeysMoveThePlayer) {
    select(TOOL_WEAPON);
    g->settings.bindings.key[ACT_FORWARD] = KEY_UP;
    g->settings.bindings.key[ACT_JUMP] = KEY_RCTRL;
    keys[KEY_W] = keys[KEY_SPACE] = 1;
    localinput(*g);
    EXPECT_EQ(me().key_forward, 0);
    EXPECT_EQ(me().key_jump, 0);
    EXPECT_TRUE(sent().empty());
    keys[KEY_UP] = keys[KEY_RCTRL] = 1;
    localinput(*g);
    EXPECT_EQ(me().key_forward, 1);
    EXPECT_EQ(me().key_jump, 1);
    EXPECT_EQ(keys[KEY_RCTRL], 0) << "a jump uses up its key press";
    auto out = sent();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], (Packet{0x12}));  // forward
    for (int i = 0; i < 30; i++) {
        g->frametime = 1.0f / 60;
        worldplayermove(*g, g->local);
    }
    EXPECT_GT(me().pos[0], 256.5f + 0.5f) << "the player walked along its view";
}

// Deaths in tight places: wherever the camera's fall ends, the view is drawn at least the near
// distance from every face along each axis, or midway where the gap is narrower than twice it.
TEST_F(ControlTest, DeathViewKeepsClearOfVoxelFaces) {
    // A wall of x = 300, a one-voxel pit at (260, 256) three deep, a low ceiling over (280, 256).
    for (int y = 250; y < 262; y++)
        for (int z = 20; z < GROUND; z++) voxbuild(*g->world, 300, y, z, 0x808080);
    for (int z = GROUND; z < GROUND + 3; z++) voxdig(*g->world, 260, 256, z);
    voxbuild(*g->world, 280, 256, GROUND - 2, 0x808080);
    // gap: the open width along each axis where it is narrower than twice the near distance.
    struct Case { float x, y, z; float gap[3]; const char* where; };
    const Case cases[] = {
        {299.97f, 256.5f, 35, {99, 99, 99}, "against a wall"},
        {256.5f, 256.5f, GROUND - 0.02f, {99, 99, 99}, "on the floor"},
        {260.02f, 256.9f, GROUND + 2.9f, {1, 1, 99}, "at the bottom of a one-voxel pit"},
        {280.5f, 256.5f, GROUND - 0.9f, {99, 99, 1}, "under a ceiling one voxel above the floor"},
        {299.9f, 256.5f, GROUND - 0.05f, {99, 99, 99}, "in the corner of wall and floor"},
    };
    for (const Case& c : cases) {
        const float eye[3] = {c.x, c.y, c.z};
        float view[3];
        deathview(*g, eye, view);
        ASSERT_FALSE(worldsolidf(*g, view[0], view[1], view[2])) << c.where;
        for (int axis = 0; axis < 3; axis++) {
            float need = std::min(DEATHVIEW_NEAR, c.gap[axis] / 2) - 1e-4f;
            for (float dir : {-1.0f, 1.0f}) {
                float probe[3] = {view[0], view[1], view[2]};
                probe[axis] += dir * need;
                EXPECT_FALSE(worldsolidf(*g, probe[0], probe[1], probe[2]) || probe[2] >= 63)
                    << c.where << ": axis " << axis << " side " << dir << " view " << view[0] << " " << view[1] << " "
                    << view[2];
            }
        }
        // Moved no farther than the near distance along any axis.
        for (int axis = 0; axis < 3; axis++) EXPECT_LE(fabsf(view[axis] - eye[axis]), DEATHVIEW_NEAR) << c.where;
    }
    // In the open the view stays where the fall left it.
    const float open[3] = {256.5f, 256.5f, GROUND - 3.0f};
    float view[3];
    deathview(*g, open, view);
    EXPECT_EQ(std::vector<float>(view, view + 3), std::vector<float>(open, open + 3));
}

}  // namespace
