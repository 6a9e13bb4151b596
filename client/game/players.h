// Client helpers on player records (crouched models, the gun) and the parts of the player
// update that all players share.
#pragma once

struct ClientGame;
struct Player;
struct Weapon;

// Torso and leg models standing or crouched, by team.
void playercrouchmodels(ClientGame& g, int slot, int crouched);
// The weapon record of a player; a weapon number other than 1 reads as weapon 0.
const Weapon& playergun(const ClientGame& g, const Player& p);
// Physics with its jump, landing and footstep sounds: flat for the local player, at the eye
// for the others.
void playermotion(ClientGame& g, int slot);
// A falling eye (death camera, corpses) that just moved from old: when it entered solid ground
// or z 63, reverses one velocity component, puts it back and keeps a quarter of the speed; 1 then.
int fallbounce(ClientGame& g, float eye[3], const float old[3], float vel[3]);
// The player update over all slots: the local player, and the others that are nearby.
void playersupdate(ClientGame& g);
