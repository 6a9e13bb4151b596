// The game's limits and the per-player record, the same layout in the server and the client;
// both index 32 of them by player number.
#pragma once
#include <cstdint>

#include "model.h"

struct _ENetPeer;

constexpr int MAXPLAYERS = 32;
constexpr int MAP_SIZE = 512;          // columns along x and along y
constexpr int MAP_DEPTH = 64;          // levels per column, z 0 (top) .. 63
constexpr int NAMELEN = 16;            // 15 characters and the terminating zero
constexpr int SPAWN_BLOCKS = 50;
constexpr int SPAWN_GRENADES = 2;
constexpr int SPAWN_HEALTH = 100;
constexpr int DEFAULT_BLOCK_COLOR = 0x7F7F7F;
constexpr int MAX_PENDING_PIECES = 32; // detached pieces waiting for removal
constexpr int MAX_PIECE_CANDIDATES = 4096;
constexpr int CONFIG_LINE = 63;        // characters of config.ini read per line
constexpr int CONFIG_KEY = 15;         // longest config.ini key that can match

enum Tool { TOOL_SPADE = 0, TOOL_PICKAXE = 1, TOOL_BLOCK = 2, TOOL_WEAPON = 3, TOOL_GRENADE = 4 };

// Model instance slots of a player.
enum PlayerModelSlot {
    PM_HELD = 0, PM_DEAD = 1, PM_TORSO = 2, PM_ARMS = 3, PM_LEG1 = 4, PM_LEG2 = 5, PM_HEAD = 6, PM_INTEL = 7,
    PM_COUNT = 8
};

struct Player {
    ModelInstance models[PM_COUNT];
    float pos[3];      // z down; the top of the box is pos.z - 0.45
    float eye[3];      // pos after each physics step, z lowered after a step-up
    float vel[3];      // units per 1/32 s
    float strafe[3];   // unit vector to the right
    float down[3];     // unit vector down out of the head
    float forward[3];  // unit view direction; z > 0 looks down
    int32_t weapon;
    int32_t key_forward, key_back, key_left, key_right;
    int32_t key_jump;
    int32_t key_crouch;
    int32_t key_sneak;
    int32_t key_fire;
    int32_t tool;
    int32_t color;     // 0x00RRGGBB of blocks this player builds
    int32_t team;      // 0 Blue, 1 Green, -1 on the server until joined
    int32_t has_intel;
    int32_t alive;
    int32_t ingame;
    int32_t airborne;
    int32_t wading;
    int32_t score;
    int32_t blocks;
    int32_t clip;
    int32_t reserve;
    int32_t grenades;
    int32_t health;
    double tooltimer, nextstep;        // client only; game time
    double lastclimb;                  // game time of the last step-up
    int64_t respawn_time, grief_time;  // server only, wall-clock seconds
    int32_t onscreen, aimedat, nearby; // client only
    int32_t slot;
    int32_t block_actions;             // server only
    _ENetPeer* connection;             // server only
    char name[NAMELEN];
};
