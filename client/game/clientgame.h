// The client game's whole state: one plain struct owned by the program entry and passed to
// every client-game function, so that a test can hold several clients in one process.
#pragma once
#include <cstdint>
#include <memory>

#include "common/protocol/gameclock.h"
#include "common/protocol/gamerand.h"
#include "common/protocol/model.h"
#include "common/protocol/modeltable.h"
#include "common/protocol/objects.h"  // MapObject: the four fixed objects lead g.objects
#include "common/protocol/player.h"
#include "common/protocol/weapons.h"
#include "common/world/map.h"
#include "common/world/pieces.h"
#include "client/game/settings.h"
#include "client/game/stats.h"

struct _ENetHost;
struct Platform;
struct RenderState;
struct SoundState;
struct _ENetPeer;

constexpr int MAXOBJECTS = 128;
constexpr int MAXPARTICLES = 128;
constexpr int FEEDLINES = 6;
constexpr int FEEDTEXT = 96;        // 95 characters and the terminator
constexpr int CHATTYPED = 79;       // typed characters; the cursor makes 80

// World-object kinds besides a grenade's owner number 0..31.
enum ObjectKind { OBJ_RESTING = -1, OBJ_TRACER = -2, OBJ_PIECE = -3, OBJ_CARRIED = -4 };

// Feed colours, indices into feedcolor().
// FEED_NEUTRAL (grey) is ours: kills between other players.
enum FeedColor { FEED_LIGHTBLUE = 0, FEED_LIGHTGREEN = 1, FEED_BLUE = 2, FEED_GREEN = 3, FEED_RED = 4, FEED_NEUTRAL = 5 };

struct FeedLine {
    char text[FEEDTEXT];
    int color;
    double expiry;  // game time
    int kill;       // a kill line: kept above other lines while young
};

struct Particle {
    float pos[3];
    float vel[3];
    double expiry;  // game time
    uint32_t color;
};

// A fixed-size 32-bit image (HUD pictures, minimap, palette); pixels null when absent.
struct Image {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
};

// Input as the frame sees it, taken from the platform after each poll (or set by a test).
// keydown points at the platform's table so that keys the game uses up are cleared there.
struct GameInput {
    uint8_t* keydown = nullptr;  // 256 entries by set-1 code
    int mousedx = 0, mousedy = 0, mousewheel = 0, mousebuttons = 0;
    int prevmousebuttons = 0;    // buttons before this frame's poll, to see presses
    int typedkey = 0;            // key code of this frame's key-event entry (0 when none)
};

struct ClientGame {
    ClientGame();   // out of line: the renderer state is complete only where it is drawn
    ClientGame(const ClientGame&) = delete;
    ClientGame& operator=(const ClientGame&) = delete;
    ~ClientGame();  // frees the models and images

    // Settings of the run.
    int xres = 800, yres = 600, volume = 10, inverty = 0;
    int threads = 0;               // renderer threads from config.ini, 0 = automatic
    uint32_t digest = 0;
    ClientSettings settings;  // sensitivity and key bindings

    // Players and the local player.
    Player players[MAXPLAYERS] = {};
    int local = -1;
    char localname[NAMELEN] = "Deuce";

    // Local control (selection, sight, reload, palette, death camera, due sends).
    int selectedtool = TOOL_WEAPON;
    double toolready = 0, reloadend = 0;  // game times
    int gunsight = 0;
    int selectedcolor = DEFAULT_BLOCK_COLOR;
    int palettecursor = 3;
    uint32_t palette[64] = {};
    int deathcamera = 0;
    float deathaxis[3] = {};
    double nextpositionsend = 0, nextfacingsend = 0;  // game times
    float recoilpitch = 0, recoilyaw = 0;  // this frame's shot
    float lookpitch = 0, lookyaw = 0;      // this frame's mouse-look angles
    double grenadepinned = 0;              // clock when the pin was pulled
    double deathtime = 0;                  // clock at the local player's death

    // What the HUD signals for a moment: the clock of the last own shot that hit a player and of
    // the last damage taken; far in the past before the first.
    double hitmarkertime = -1e9, damagetime = -1e9;

    // World objects and particles.
    ModelInstance objects[MAXOBJECTS] = {};
    int objectcount = 0;
    Particle particles[MAXPARTICLES] = {};
    int particlefirst = 0, particlecount = 0;

    // Feed, chat, screens and match state.
    FeedLine feed[FEEDLINES] = {};
    int chatmode = 0;
    char chatentry[CHATTYPED + 2] = {};
    int chatlen = 0;
    int joining = 1, teamscreen = 0, weaponscreen = 0, mapview = 0;
    int quitrequested = 0;  // Escape asked the window to close
    int captures[2] = {}, cap_limit = 0;
    int64_t intelreveal = 0;

    // The world (map, edit window, damage ring, detached pieces) and the weapon table, whose
    // scope images are set at start-up.
    std::unique_ptr<World> world;
    std::unique_ptr<PieceFinder> pieces;
    Weapon weapons[NUM_WEAPONS] = {WEAPON_TABLE[0], WEAPON_TABLE[1]};

    // Frame-wide values.
    GameClock gameclock;
    double clock = 0, lastframe = 0;  // game time now and at the last frame
    float frametime = 0;
    int ticks = 0;
    int repairsecond = 0;
    int framecounter = 0;
    int rayspacing = 1;
    GameInput input;
    GameRand rand;

    // The platform (window, input, sound) and the renderer this game draws with. Sound goes
    // through its own pointer so that game logic needs no window.
    Platform* platform = nullptr;
    SoundState* sound = nullptr;
    std::unique_ptr<RenderState> render;

    // Assets.
    KV6Model* models[MODEL_COUNT] = {};
    Image knumb, semisight, smgsight, target, iconown, iconmate, iconenemy;  // loaded PNGs
    uint32_t minimap[MAP_SIZE * MAP_SIZE] = {};      // one pixel per map column
    uint32_t minimapwindow[128 * 128] = {};  // the corner window, copied each frame
    uint32_t paletteimage[64 * 64] = {};
    uint32_t cursorwhite[8 * 8] = {}, cursorblack[8 * 8] = {};
    uint32_t arrowdown[7 * 4] = {}, arrowup[7 * 4] = {};
    ModelInstance hudmodel = {};

    // Network.
    _ENetHost* host = nullptr;
    _ENetPeer* server = nullptr;
    int enetstarted = 0;

    ClientStats stats;
};
