// The server's table of the four map objects and the round's score: what the game state of a
// joining player describes. Owned by the server's game state.
#pragma once

enum MapObject { OBJ_BLUE_INTEL = 0, OBJ_GREEN_INTEL = 1, OBJ_BLUE_BASE = 2, OBJ_GREEN_BASE = 3 };

struct ObjectTable {
    // x, y, z of each object; z is the level of the solid voxel it rests on. A carried Intel's
    // stored position is not updated while it is carried.
    int pos[4][3] = {};
    int intel_carrier[2] = {-1, -1};  // per team, its player carrying the enemy Intel, or -1
    int team_score[2] = {};           // captures of each team this round
    int cap_limit = 3;                // captures needed to win, 1..63
};
