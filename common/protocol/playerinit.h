// The routines that set up a Player record: creation (client and server forms), team and held
// models, and refill.
//
// Model references: a Player's model instances point at loaded models, and the models live in
// the client's model table (ModelIndex order, MODEL_COUNT entries). Each routine that sets
// models takes that table as `models`; the server, which loads no models, passes nullptr, and
// entries of the table may be nullptr too: the instance's model is then nullptr.
#pragma once

#include "common/protocol/model.h"
#include "common/protocol/player.h"

// Client form. Clears p and sets it up as player `slot` in game and alive: position
// (256, 256, 128), looking along -y, the weapon's clip and reserve, 50 blocks, 2 grenades,
// 100 health, tool, colour and score as given, team models, the held model of the tool, and
// name cut to 15 characters.
// The server-only connection reference is kept. Returns 0 (and changes nothing) when slot,
// weapon (0..1), team (0..1) or tool (0..4) is out of range, else 1.
int playerinit(Player& p, int slot, int weapon, int team, int tool, int color, int score,
               const char* name, KV6Model* const* models);

// Server form: as the client form with tool 3 (the weapon), colour 0x7F7F7F and score 0.
int playerinitserver(Player& p, int slot, int weapon, int team, const char* name);

// Stores team (0..1) and sets the dead body, torso, arms, both legs, head and carried-Intel
// models of that team. Returns 0 for a team outside 0..1.
int playerteammodels(Player& p, int team, KV6Model* const* models);

// Sets the held-item model from the tool: tools 0..2 models 0..2, tool 3 the weapon's held
// model, any higher tool model 5.
void playertoolmodel(Player& p, int tool, KV6Model* const* models);

// Server form: always the weapon's held model; the server holds no models.
void playertoolmodelserver(Player& p);

// Blocks 50, clip and reserve full for the current weapon, grenades 2, health 100.
void playerrefill(Player& p);
