// The bot's path planner: A* over the places where a player fits in its own copy of the map (a
// solid voxel with two or three levels of air above it, so column tops, caves and overhangs),
// joined by the moves the shared player physics allows (walk, step up one level, jump two, drop
// with its fall damage, wade) and by the work a player can do on the way (dig a passage with
// the spade, build a step or a bridge block, or a stair that stands on blocks built for it, dig
// the way a level up through a wall or a ceiling). The moves from a place are looked for in the
// map as the work on the way there leaves it (the digs and builds of the steps before), so a
// plan never rests on a voxel it dug nor passes through a block it built, and uses both. Costs
// are seconds of play. The search is bounded in places expanded (past half of them it leans
// harder on its distance estimate) and in milliseconds; at its bound it returns the way to the
// place nearest the goal it has seen, short of any drop that cannot be climbed back, for the
// player to follow and plan again from there, so a plan's time stays bounded wherever the goal
// lies.
#pragma once
#include <cstdint>
#include <vector>

#include "common/world/map.h"

// How a step of a path is made from the place before it.
enum NavMove : uint8_t {
    NAV_START,   // the first place: where the player stands
    NAV_WALK,    // same level
    NAV_STEP,    // one level up (the physics' step-up)
    NAV_JUMP,    // two levels up: jump, then the step-up
    NAV_DROP,    // down any safe height
    NAV_DIG,     // dig the passage (the three levels above the target floor) first; a dig that
                 // stays on the place before clears the three levels about `work` for the
                 // rise that follows (over the head, or above a floor one level up ahead)
    NAV_BUILD,   // build the block `work` first (a step up or a bridge), then walk onto it; a
                 // stair's support is a NAV_BUILD step that stays on the place before, its
                 // block beside the floor there, and the step block follows on top of it
};

// A place: column (x, y) and the level z of the solid voxel the player stands on.
struct NavStep {
    int x, y, z;
    NavMove move;
    bool crouch;    // only a crouched player fits here (two levels of air)
    int work[3];    // the voxel to dig (spade centre) or to build, for NAV_DIG and NAV_BUILD
};

// What the planner may do and how far it looks.
struct NavRules {
    int health = 100;        // drops whose fall damage leaves less than 20 are refused
    bool dig = true;         // may dig through walls
    bool build = true;       // may build steps and bridges (the caller knows its blocks)
    int maxnodes = 8000;     // places expanded before the search stops (see NavPath::partial);
                             // past half of them it leans harder on the distance estimate
    float maxms = 4.5f;      // milliseconds before it stops all the same, on a busy machine
                             // (0: no limit)

    int blocks = 1000;       // blocks a path may build (a stair level takes two)
    float greed = 1.8f;      // weight of the distance estimate: larger plans faster, less short
    int range = 1;           // a goal is reached within this many columns (and levels)
    float danger[32][3];     // points to keep away from (known enemies), `dangers` of them
    int dangers = 0;
    float dangercost = 0.0f; // extra seconds per step within dangerradius of a danger point
    float dangerradius = 12.0f;
};

struct NavPath {
    std::vector<NavStep> steps;  // from the start place to the goal place (or the nearest, below)
    float cost = 0.0f;           // seconds
    int expanded = 0;            // places expanded by the search
    bool found = false;          // steps to follow
    bool partial = false;        // the search hit its bound (maxnodes, maxms) first: the steps
                                 // lead to the place nearest the goal it expanded; plan again
                                 // from there
};

// The planner's working memory, kept between plans so a plan allocates nothing once it has
// grown: per column the solidity it looked at (64 levels as bits) and the levels it has
// expanded and its first node, valid for the plan numbered `stamp`; its nodes, the others of
// a column found by place through an open-addressed table (entries of other plans count as
// free); the open list; the edits of the ways to the nodes.
struct NavColumn {
    uint64_t mask;   // bit z set when level z is solid
    uint64_t closed; // bit z set when the place on level z has been expanded
    uint32_t stamp;
    uint32_t first;  // the column's first node, kept here as many columns have only one:
                     // (node + 1) << 7 | 64 when the table has more | its level; 0 none
};
struct NavNode {
    float g;
    int parent;      // node of the place before, -1 for the start
    NavStep step;
    bool closed;
    uint8_t before;  // work done from the place before, first: a stair's support block beside
                     // it, digs over the head and ahead for a rise (bits, see nav.cpp)
    uint16_t blocks; // blocks built on the way here
    int edits;       // the newest of the edits made on the way here (NavScratch::edits), -1
                     // none: those of the way to the place before until the node is expanded,
                     // then with its own work
};
// One move's change to one column: the levels it dug and those it built. The edits on the way
// to a node form a list through `next`, shared with the node before, which the search lays
// over the map when it looks round the node, so a plan sees the work of its own earlier steps.
// Each edit keeps the box of the columns of itself and the edits before it, so a look round a
// place far from all of them stops at once.
struct NavEdit {
    uint64_t air;    // levels dug
    uint64_t solid;  // levels built
    int16_t x, y;    // the column
    int16_t lo[2], hi[2];  // the box (x, y) of the columns of this edit and those before
    int32_t next;    // the edit before on the same way, -1 none
};
struct NavSlot {
    uint32_t stamp;
    int32_t place;   // (y * MAP_SIZE + x) * MAP_DEPTH + z
    int32_t node;
};
struct NavOpen {
    float f;
    int node;
};
struct NavScratch {
    std::vector<NavColumn> columns;  // one per column, set up by the first plan
    uint32_t gen = 0;
    std::vector<NavNode> nodes;
    std::vector<NavSlot> table;  // a power of two long, at most half full
    std::vector<NavOpen> open;
    std::vector<NavEdit> edits;
};

// 1 standing place, 2 crouched place, 0 no place at (x, y, z): z solid (level 63 counts as
// solid water floor), the levels above it air.
int navplace(const VoxelMap& m, int x, int y, int z);

// The floor level under a player's feet (pos of Player), or -1 when the feet are not over a
// place of the column (falling, or inside the ground).
int navfloor(const VoxelMap& m, const float pos[3]);

// True when the dig of a NAV_DIG step is done in the map: its place is there, or for a dig
// that stays on the place before, none of the three voxels about `work` is solid.
bool navdigdone(const VoxelMap& m, const NavStep& step);

// Fall damage of a drop of `levels` from standing still, by the shared physics at 60 Hz.
int navfalldamage(int levels);

// Plans from the place (sx, sy, sz) to any place within rules.range of (gx, gy, gz); gz < 0
// takes any level. Returns path.found: false when the start is no place, when no way exists
// (the search ran out of places) and when a bounded search got no nearer than the start.
bool navplan(const VoxelMap& m, int sx, int sy, int sz, int gx, int gy, int gz, const NavRules& rules,
             NavPath& path, NavScratch& scratch);

// Seconds a plain walk of one column takes (about 8 units a second).
constexpr float NAV_WALK_SECONDS = 0.13f;
// Seconds a spade dig and a block build cost the planner (the tool's time, aiming, waiting for
// the server's answer), so a wall is dug through when walking round it takes longer.
constexpr float NAV_DIG_SECONDS = 2.0f;
constexpr float NAV_BUILD_SECONDS = 1.2f;
