// The play behaviour's fighting: what the bot sees (clear lines of sight within the fog), which
// enemy it fights, how it aims by skill (reaction, error, tracking, leading, recoil), when it
// shoots (the client's shot test, rates, clip, reload, bursts) and when it throws a grenade.
#pragma once
#include "tools/bot/play.h"

// Per skill 0..3.
struct BotSkill {
    float reaction;      // seconds from first sight to the first shot
    float aimerror;      // radians, scale of the aim's random error
    float turnrate;      // radians a second the view turns while tracking
    float lead;          // share of the target's motion the aim leads by
    int burst;           // rounds of the submachine gun before a rest
    float burstrest;     // seconds of that rest
    float recoilfix;     // share of the recoil pulled back at once
    float notice;        // half angle of view in which enemies are noticed, radians
    int retreathealth;   // goes home to refill below this health (0: never)
    bool grenades;
};

const BotSkill& botskill(int skill);

// Sight distance: the fog hides everything farther than this horizontally.
constexpr float SIGHT_DISTANCE = 128.0f;

// 1 when the segment from a to b crosses no solid voxel of the map.
bool combatclear(const VoxelMap& m, const float a[3], const float b[3]);
// 1 when the bot's eye sees the player's head or body within the fog distance.
bool combatsees(const VoxelMap& m, const Player& me, const Player& other);

// The client's shot test against one player: the body part a ray along aim from eye meets
// before any voxel (1 torso, 2 head, 3 limbs), or 0.
int combatshotpart(VoxelMap& m, const float eye[3], const float aim[3], const Player& target);

// Where a grenade thrown now by the player lands (it leaves the eye along the view, as the
// server throws it); false when it flies on for more than 3 s.
bool combatgrenadelanding(const VoxelMap& m, const Player& thrower, float land[3]);

// Notes every enemy the bot sees now (within its notice angle, or any that hurt it).
void combatlook(Bot& b, BotPlay& s, Player& me, float now);

// Updates what the bot sees, picks its target and, when it has one, aims and fires.
// Returns true while it fights (the walk then keeps the view on the target).
bool combatstep(Bot& b, BotPlay& s, Player& me, float dt, float now);

// Between fights: reloads when the clip is not full and no enemy was seen lately.
void combatreload(BotPlay& s, Player& me, float now);
