// The weapon table: the two guns' models, damage per hit code, sounds, timings, spread, recoil,
// clip and reserve. WEAPON_TABLE holds the fixed values; the client keeps its own copy in its
// state and sets each gun's scope image there at start-up.
#pragma once

#include "common/protocol/modeltable.h"

constexpr int NUM_WEAPONS = 2;

struct Weapon {
    int fpmodel;            // first-person model, seen by the local player (ModelIndex)
    int heldmodel;          // held model, seen on other players (ModelIndex)
    const void* scope;      // client only: this gun's gunsight image record; nullptr elsewhere
    int damage[3];          // damage for hit code 1 (torso), 2 (head), 3 (arms or legs)
    const char* firesound;
    const char* reloadsound;
    float shotdelay;        // seconds between shots
    float reloadtime;       // seconds
    float spread;           // scale of a random offset in -1..1 added to each aim component
    float recoil;           // vertical recoil added to the view; negative is up
    float recoilh;          // horizontal recoil factor
    int clipsize;
    int reserve;            // reserve rounds on spawn
};

inline constexpr Weapon WEAPON_TABLE[NUM_WEAPONS] = {
    {MODEL_SEMI, MODEL_SEMI_3, nullptr, {49, 100, 33}, "wav/semishoot.wav", "wav/gunreload.wav",
     0.5f, 2.5f, 0.005f, -0.05f, 0.0001f, 10, 50},
    {MODEL_SMG, MODEL_SMG_3, nullptr, {24, 49, 14}, "wav/smgshoot.wav", "wav/gunreload.wav",
     0.1f, 2.5f, 0.008f, -0.025f, 0.0001f, 30, 120},
};

// The weapon record for a weapon number; numbers outside 0..1 are taken as weapon 0 so that a
// bad value from the network never indexes past the table.
inline const Weapon& weaponfor(int weapon) {
    return WEAPON_TABLE[weapon == 1 ? 1 : 0];
}

// Damage of a hit with hit code 1..3; 0 for any other code.
inline int weapondamage(const Weapon& w, int hitcode) {
    return hitcode >= 1 && hitcode <= 3 ? w.damage[hitcode - 1] : 0;
}
