// Creation, team models, held model and refill of a Player record.
#include "common/protocol/playerinit.h"

#include <cstring>
#include <initializer_list>

#include "common/protocol/modeltable.h"
#include "common/protocol/weapons.h"

namespace {

// Body and Intel models per team: dead body, torso, arms, both legs, head, enemy Intel.
struct TeamModels {
    int slot;
    int model[2];
};
constexpr TeamModels TEAM_MODELS[] = {
    {PM_DEAD, {MODEL_PLAYERDEAD_B, MODEL_PLAYERDEAD_G}},
    {PM_TORSO, {MODEL_PLAYERTORSO_B, MODEL_PLAYERTORSO_G}},
    {PM_ARMS, {MODEL_PLAYERARMS_B, MODEL_PLAYERARMS_G}},
    {PM_LEG1, {MODEL_PLAYERLEG_B, MODEL_PLAYERLEG_G}},
    {PM_LEG2, {MODEL_PLAYERLEG_B, MODEL_PLAYERLEG_G}},
    {PM_HEAD, {MODEL_PLAYERHEAD_B, MODEL_PLAYERHEAD_G}},
    {PM_INTEL, {MODEL_INTEL_G, MODEL_INTEL_B}},  // the enemy's Intel
};

KV6Model* modelat(KV6Model* const* models, int index) { return models ? models[index] : nullptr; }

void set3(float* v, float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

}  // namespace

int playerteammodels(Player& p, int team, KV6Model* const* models) {
    if (team != 0 && team != 1) return 0;
    p.team = team;
    for (const TeamModels& t : TEAM_MODELS) p.models[t.slot].model = modelat(models, t.model[team]);
    return 1;
}

void playertoolmodel(Player& p, int tool, KV6Model* const* models) {
    int index = tool >= 0 && tool <= TOOL_BLOCK ? MODEL_SPADE_3 + tool
                : tool == TOOL_WEAPON           ? weaponfor(p.weapon).heldmodel
                                                : MODEL_GRENADE_3;
    p.models[PM_HELD].model = modelat(models, index);
}

void playertoolmodelserver(Player& p) { playertoolmodel(p, TOOL_WEAPON, nullptr); }

void playerrefill(Player& p) {
    const Weapon& w = weaponfor(p.weapon);
    p.blocks = SPAWN_BLOCKS;
    p.clip = w.clipsize;
    p.reserve = w.reserve;
    p.grenades = SPAWN_GRENADES;
    p.health = SPAWN_HEALTH;
}

int playerinit(Player& p, int slot, int weapon, int team, int tool, int color, int score,
               const char* name, KV6Model* const* models) {
    if (slot < 0 || slot >= MAXPLAYERS || weapon < 0 || weapon >= NUM_WEAPONS || team < 0 || team > 1 ||
        tool < TOOL_SPADE || tool > TOOL_GRENADE)
        return 0;
    // The connection belongs to the network side, which attached it before the player joined.
    _ENetPeer* connection = p.connection;
    p = Player{};
    p.connection = connection;

    // Dead body and torso start with a thin third axis and no z in the second (the dead body
    // also none in the first); the drawing code turns them from there.
    for (int slot_index : {int(PM_DEAD), int(PM_TORSO)}) {
        ModelInstance& m = p.models[slot_index];
        set3(m.zaxis, 0.0f, 0.0f, 0.1f);
        m.yaxis[2] = 0.0f;
    }
    p.models[PM_DEAD].xaxis[2] = 0.0f;

    p.weapon = weapon;
    set3(p.pos, 256.0f, 256.0f, 128.0f);
    set3(p.eye, 256.0f, 256.0f, 128.0f);
    set3(p.strafe, 1.0f, 0.0f, 0.0f);
    set3(p.down, 0.0f, 0.0f, 1.0f);
    set3(p.forward, 0.0f, -1.0f, 0.0f);
    p.tool = tool;
    p.color = color;
    playerteammodels(p, team, models);
    playertoolmodel(p, tool, models);
    p.alive = 1;
    p.ingame = 1;
    p.score = score;
    playerrefill(p);
    p.slot = slot;
    size_t n = name ? strnlen(name, NAMELEN - 1) : 0;
    if (n) memcpy(p.name, name, n);
    p.name[n] = 0;
    return 1;
}

int playerinitserver(Player& p, int slot, int weapon, int team, const char* name) {
    return playerinit(p, slot, weapon, team, TOOL_WEAPON, DEFAULT_BLOCK_COLOR, 0, name, nullptr);
}
