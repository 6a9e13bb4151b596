// Player records on the client and the shared part of every player's update: physics with
// its sounds, footsteps and the fall of dead bodies.
#include "client/game/players.h"

#include <cmath>
#include <cstring>

#include "client/game/clientgame.h"
#include "client/game/sound.h"
#include "client/game/world.h"

namespace {

// Plays a player's movement sounds around the shared physics step, swaps body models for crouching
// and lets dead bodies fall. playermotion handles the jump sound, the move, the landing sounds and
// the footstep in that order, since the landing sounds need the result of the move. corpsefall
// moves an eye first and then lets fallbounce undo the move if it ended in the ground. z grows
// downward, so falling means a rising z.
constexpr float FOOTSTEP_MOVING = 0.1f;   // |vel| on an axis that counts as walking

// Body models by team: dead, torso, crouched torso, arms, leg, crouched leg, head, carried Intel.
struct TeamModels { int dead, torso, torsoc, arms, leg, legc, head, intel; };
constexpr TeamModels TEAMMODELS[2] = {
    {MODEL_PLAYERDEAD_B, MODEL_PLAYERTORSO_B, MODEL_PLAYERTORSOC_B, MODEL_PLAYERARMS_B,
     MODEL_PLAYERLEG_B, MODEL_PLAYERLEGC_B, MODEL_PLAYERHEAD_B, MODEL_INTEL_G},
    {MODEL_PLAYERDEAD_G, MODEL_PLAYERTORSO_G, MODEL_PLAYERTORSOC_G, MODEL_PLAYERARMS_G,
     MODEL_PLAYERLEG_G, MODEL_PLAYERLEGC_G, MODEL_PLAYERHEAD_G, MODEL_INTEL_B},
};

const TeamModels& teammodels(int team) { return TEAMMODELS[team == 1 ? 1 : 0]; }

void playsound(ClientGame& g, int slot, const char* file, int volume) {
    if (slot == g.local) gamesound(g, file, volume);
    else gamesoundat(g, file, volume, g.players[slot].eye);
}

void footstep(ClientGame& g, int slot) {
    Player& p = g.players[slot];
    bool walking = p.key_forward || p.key_back || p.key_left || p.key_right;
    // A sneaking or airborne player leaves nextstep alone, so once that time has passed the first
    // step after landing sounds at once.
    if (!walking || p.key_sneak || p.airborne || g.clock < p.nextstep) return;
    // Held keys are not enough: a player stopped by a wall has almost no speed and stays silent.
    if (!(fabsf(p.vel[0]) > FOOTSTEP_MOVING || fabsf(p.vel[1]) > FOOTSTEP_MOVING)) return;
    static const char* const steps[2][4] = {
        {"wav/footstep1.wav", "wav/footstep2.wav", "wav/footstep3.wav", "wav/footstep4.wav"},
        {"wav/wade1.wav", "wav/wade2.wav", "wav/wade3.wav", "wav/wade4.wav"},
    };
    playsound(g, slot, steps[p.wading ? 1 : 0][g.ticks & 3], -1000);
    p.nextstep = g.clock + STEP_EVERY;
}

}  // namespace

void playercrouchmodels(ClientGame& g, int slot, int crouched) {
    Player& p = g.players[slot];
    const TeamModels& m = teammodels(p.team);
    p.models[PM_TORSO].model = g.models[crouched ? m.torsoc : m.torso];
    p.models[PM_LEG1].model = p.models[PM_LEG2].model = g.models[crouched ? m.legc : m.leg];
}

void playermotion(ClientGame& g, int slot) {
    Player& p = g.players[slot];
    if (p.key_jump) playsound(g, slot, p.wading ? "wav/waterjump.wav" : "wav/jump.wav", -500);
    int landing = worldplayermove(g, slot);
    if (landing != 0) {
        playsound(g, slot, p.wading ? "wav/waterland.wav" : "wav/land.wav", -500);
        // Any nonzero result is a landing, but only a positive one adds the hurt sound on top.
        if (landing > 0) playsound(g, slot, "wav/fallhurt.wav", -500);
    }
    footstep(g, slot);
}

int fallbounce(ClientGame& g, float eye[3], const float old[3], float vel[3]) {
    if (!worldsolidf(g, eye[0], eye[1], eye[2]) && eye[2] < 63.0f) return 0;
    // The first axis whose whole-number cell changed, z before x before y, counts as the side that
    // was struck, and only that one is reversed. Moving from z 40.9 to 41.1 into solid ground at
    // speed 2 turns vel[2] into -2, and the quartering below leaves -0.5.
    if (floorf(eye[2]) != floorf(old[2])) vel[2] = -vel[2];
    else if (floorf(eye[0]) != floorf(old[0])) vel[0] = -vel[0];
    else if (floorf(eye[1]) != floorf(old[1])) vel[1] = -vel[1];
    // Going back to the old position keeps the eye from starting the next frame inside the ground.
    memcpy(eye, old, sizeof(float) * 3);
    for (int i = 0; i < 3; i++) vel[i] *= 0.25f;
    return 1;
}

void corpsefall(ClientGame& g, Player& p) {
    p.vel[2] += g.frametime * 0.5f;
    float old[3] = {p.eye[0], p.eye[1], p.eye[2]};
    for (int i = 0; i < 3; i++) p.eye[i] += p.vel[i] * g.frametime * 32;
    fallbounce(g, p.eye, old, p.vel);
}
