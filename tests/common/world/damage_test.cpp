// The client's damaged-block ring: darkening per hit, the third hit, timed repair and the
// ring's limit of 32 blocks.
#include <gtest/gtest.h>

#include "tests/common/world/worldcheck.h"

namespace {

uint32_t darker(uint32_t c) {
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t ch = (c >> shift) & 0xFF;
        out |= (ch - ch / 4) << shift;
    }
    return out;
}

TEST(Damage, ThreeHitsDarkenThenRepairRestoresTheColour) {
    GameRand rand;
    auto w = flatworld(&rand, 40, 0xC08040);
    uint32_t* c = voxsurface(w->map, 10, 10, 40);
    const uint32_t original = *c;
    uint32_t expect = original;
    const float hits[] = {1.0f, 2.0f, 3.0f};
    const int broke[] = {0, 0, 1};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(voxdamage(*w, 10, 10, 40, hits[i]), broke[i]) << "hit " << i + 1;
        expect = darker(expect);
        EXPECT_EQ(*c, expect) << "hit " << i + 1;
    }
    *c = (*c & 0xFFFFFF) | (0x20u << 24);  // re-shading while damaged survives the repair
    voxrepair(*w, 12.9f);                   // ten seconds after the last hit not yet passed
    EXPECT_EQ(*c & 0xFFFFFF, expect & 0xFFFFFF);
    voxrepair(*w, 13.1f);
    EXPECT_EQ(*c, (original & 0xFFFFFF) | (0x20u << 24));
    EXPECT_EQ(w->damage.count, 0);
    EXPECT_EQ(voxdamage(*w, 10, 10, 40, 20.0f), 0);  // a fresh first hit again
}

TEST(Damage, ThirtyThirdBlockRestoresTheOldest) {
    GameRand rand;
    auto w = flatworld(&rand, 40, 0xC08040);
    const uint32_t original = *voxsurface(w->map, 0, 0, 40);
    for (int i = 0; i < DAMAGE_RING_SIZE; i++) voxdamage(*w, i, 0, 40, 1.0f);
    EXPECT_NE(*voxsurface(w->map, 0, 0, 40), original);
    voxdamage(*w, 0, 1, 40, 2.0f);
    EXPECT_EQ(*voxsurface(w->map, 0, 0, 40), original);
    EXPECT_NE(*voxsurface(w->map, 1, 0, 40), original);
    EXPECT_EQ(w->damage.count, DAMAGE_RING_SIZE);
    // Block (0, 0) starts over; the second-oldest, (1, 0), is the one restored next.
    EXPECT_EQ(voxdamage(*w, 0, 0, 40, 3.0f), 0);
    EXPECT_EQ(*voxsurface(w->map, 1, 0, 40), original);
}

TEST(Damage, RepairOnlyExpiredAndForgetWithoutRestoring) {
    GameRand rand;
    auto w = flatworld(&rand, 40, 0xC08040);
    const uint32_t original = *voxsurface(w->map, 0, 0, 40);
    voxdamage(*w, 1, 0, 40, 0.0f);
    voxdamage(*w, 2, 0, 40, 5.0f);
    voxdamage(*w, 3, 0, 40, 0.0f);
    voxrepair(*w, 10.5f);
    EXPECT_EQ(*voxsurface(w->map, 1, 0, 40), original);
    EXPECT_NE(*voxsurface(w->map, 2, 0, 40), original);
    EXPECT_EQ(*voxsurface(w->map, 3, 0, 40), original);
    EXPECT_EQ(w->damage.count, 1);

    // Building over a damaged voxel drops its entry: the new block is not "repaired" later.
    voxbuild(*w, 2, 0, 40, 0x00FF00);
    EXPECT_EQ(w->damage.count, 0);
    const uint32_t built = *voxsurface(w->map, 2, 0, 40);
    voxrepair(*w, 100.0f);
    EXPECT_EQ(*voxsurface(w->map, 2, 0, 40), built);
    EXPECT_EQ(voxdamage(*w, 5, 5, 63, 0.0f), 0);  // levels 62 and 63 take no damage
    EXPECT_EQ(w->damage.count, 0);
}

}  // namespace
