// The path planner over the places of the bot's map copy (see nav.h).
#include "tools/bot/nav.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_map>

#include "common/world/query.h"

namespace {

constexpr float DIAGONAL_SECONDS = NAV_WALK_SECONDS * 1.4142f;
constexpr float CROUCH_FACTOR = 3.3f;        // crouched walking is 0.3 of the acceleration
constexpr float WATER_FACTOR = 1.6f;         // wading has the stronger friction
constexpr float STEP_SECONDS = 0.25f;        // a step-up halves the speed
constexpr float JUMP_SECONDS = 0.6f;
constexpr int MAX_DROP = 20;                 // deeper drops are looked at only into water
constexpr int SAFE_HEALTH = 20;              // health a drop must leave
constexpr int HIGHEST_BUILD = 61;            // a client builds only above level 62
constexpr int HIGHEST_DIG = 61;              // the spade never digs levels 62 and 63

bool onmap(int x, int y) { return x >= 0 && y >= 0 && x < MAP_SIZE && y < MAP_SIZE; }

// The map as the planner reads it: every column's solidity as 64 bits, taken from the
// compressed column once per plan (a scratch of null reads the map directly).
struct View {
    const VoxelMap& m;
    NavScratch* scratch;

    uint64_t column(int x, int y) const {
        int i = y * MAP_SIZE + x;
        if (scratch && scratch->stamp[i] == scratch->gen) return scratch->mask[i];
        int list[SPAN_LIST_INTS];
        colunpack(colptr(m, x, y), list);
        uint64_t bits = 0;
        for (int k = 0; k + 1 < SPAN_LIST_INTS; k += 2) {
            int s0 = list[k], e0 = std::min(list[k + 1], MAP_DEPTH);
            for (int z = s0; z < e0; z++) bits |= uint64_t(1) << z;
            if (list[k + 1] >= MAP_DEPTH) break;
        }
        bits |= uint64_t(1) << (MAP_DEPTH - 1);
        if (scratch) scratch->mask[i] = bits, scratch->stamp[i] = scratch->gen;
        return bits;
    }
    bool solid(int x, int y, int z) const {
        if (!onmap(x, y)) return true;
        if (z < 0) return false;
        if (z >= MAP_DEPTH - 1) return true;
        return (column(x, y) >> z) & 1;
    }
    bool air(int x, int y, int z) const { return !solid(x, y, z); }
    int place(int x, int y, int z) const {
        if (!onmap(x, y) || z < 1 || z > MAP_DEPTH - 1 || !solid(x, y, z)) return 0;
        if (solid(x, y, z - 1) || solid(x, y, z - 2)) return 0;
        return solid(x, y, z - 3) ? 2 : 1;
    }
};

int key(int x, int y, int z) { return (y * MAP_SIZE + x) * MAP_DEPTH + z; }

struct Open {
    float f;
    int key;
    bool operator<(const Open& o) const { return f > o.f; }
};

float heuristic(int x, int y, int gx, int gy) {
    int dx = std::abs(x - gx), dy = std::abs(y - gy);
    int lo = std::min(dx, dy), hi = std::max(dx, dy);
    return (hi - lo) * NAV_WALK_SECONDS + lo * DIAGONAL_SECONDS;
}

float dangerextra(const NavRules& r, int x, int y) {
    float extra = 0.0f;
    for (int i = 0; i < r.dangers; i++) {
        float dx = x + 0.5f - r.danger[i][0], dy = y + 0.5f - r.danger[i][1];
        if (dx * dx + dy * dy < 144.0f) extra += r.dangercost;
    }
    return extra;
}

// A client builds on a face of a solid voxel its ray meets, so a new block leans on a solid
// neighbour inside the map, or on the floor of the place the player stands on (which may be a
// block built earlier on the same path).
bool buildable(const View& m, const NavStep& from, int x, int y, int z) {
    if (z > HIGHEST_BUILD || z < 1 || !onmap(x, y) || m.solid(x, y, z)) return false;
    if (std::abs(x - from.x) + std::abs(y - from.y) + std::abs(z - from.z) == 1) return true;
    static const int SIDES[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& d : SIDES) {
        int sx = x + d[0], sy = y + d[1];
        if (onmap(sx, sy) && m.solid(sx, sy, z + d[2])) return true;
    }
    return false;
}

// Every place reachable in one move from `from`, added through `add`.
template <class Add>
void neighbours(const View& m, const NavStep& from, const NavRules& r, Add add) {
    const int x = from.x, y = from.y, z = from.z;
    const bool standing = !from.crouch;
    const float water = z >= MAP_DEPTH - 1 ? WATER_FACTOR : 1.0f;
    static const int DIRS[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int d = 0; d < 8; d++) {
        int nx = x + DIRS[d][0], ny = y + DIRS[d][1];
        if (!onmap(nx, ny)) continue;
        if (d >= 4) {
            // Diagonals only on the level, past two free corners, standing.
            if (!standing || m.place(nx, ny, z) != 1 || m.place(nx, y, z) != 1 || m.place(x, ny, z) != 1)
                continue;
            add(NavStep{nx, ny, z, NAV_WALK, false, {0, 0, 0}}, DIAGONAL_SECONDS * water);
            continue;
        }
        int kind = m.place(nx, ny, z);
        if (kind) {
            bool crouch = kind == 2 || from.crouch;
            add(NavStep{nx, ny, z, NAV_WALK, kind == 2, {0, 0, 0}}, NAV_WALK_SECONDS * water * (crouch ? CROUCH_FACTOR : 1.0f));
        }
        // Up one (step-up) or two (jump) levels: standing only, with room to rise.
        // In water the feet sink one level below the water floor (level 63 counts as 62 for
        // the physics), so the first level up out of it takes a jump.
        if (standing && m.air(x, y, z - 4) && m.place(nx, ny, z - 1) == 1) {
            bool wading = z == MAP_DEPTH - 1;
            add(NavStep{nx, ny, z - 1, wading ? NAV_JUMP : NAV_STEP, false, {0, 0, 0}}, wading ? JUMP_SECONDS : STEP_SECONDS);
        }
        if (standing && z < MAP_DEPTH - 1 && m.air(x, y, z - 4) && m.air(x, y, z - 5) && m.place(nx, ny, z - 2) == 1 &&
            m.air(nx, ny, z - 5))
            add(NavStep{nx, ny, z - 2, NAV_JUMP, false, {0, 0, 0}}, JUMP_SECONDS);
        // Off an edge: the body passes over at its own level, then falls to the first floor.
        int headroom = standing ? 3 : 2;
        bool passage = true;
        for (int k = 0; k <= headroom; k++) passage = passage && m.air(nx, ny, z - k);
        if (passage) {
            int g = z + 1;
            while (g < MAP_DEPTH - 1 && m.air(nx, ny, g)) g++;
            int levels = g - z;
            int damage = navfalldamage(levels);
            bool safe = levels <= MAX_DROP || g == MAP_DEPTH - 1;
            if (safe && damage < r.health - SAFE_HEALTH && m.place(nx, ny, g))
                add(NavStep{nx, ny, g, NAV_DROP, m.place(nx, ny, g) == 2, {0, 0, 0}},
                    NAV_WALK_SECONDS + levels * 0.05f + damage * 0.1f);
            // Or build a bridge block at the own level and walk on.
            if (r.build && standing && buildable(m, from, nx, ny, z))
                add(NavStep{nx, ny, z, NAV_BUILD, false, {nx, ny, z}}, NAV_BUILD_SECONDS);
        }
        if (!standing) continue;
        // A step built one level up, where the neighbour has room above it.
        if (r.build && m.air(x, y, z - 4) && m.air(nx, ny, z - 2) && m.air(nx, ny, z - 3) && m.air(nx, ny, z - 4) &&
            buildable(m, from, nx, ny, z - 1))
            add(NavStep{nx, ny, z - 1, NAV_BUILD, false, {nx, ny, z - 1}}, NAV_BUILD_SECONDS + STEP_SECONDS);
        // A wall: one spade dig clears the three levels above a solid floor at the own level.
        if (r.dig && z - 1 <= HIGHEST_DIG && m.solid(nx, ny, z) &&
            (m.solid(nx, ny, z - 1) || m.solid(nx, ny, z - 2) || m.solid(nx, ny, z - 3)) && !kind)
            add(NavStep{nx, ny, z, NAV_DIG, false, {nx, ny, z - 2}}, NAV_DIG_SECONDS);
    }
}

}  // namespace

int navplace(const VoxelMap& m, int x, int y, int z) { return View{m, nullptr}.place(x, y, z); }

int navfloor(const VoxelMap& m, const float pos[3]) {
    int x = static_cast<int>(pos[0]), y = static_cast<int>(pos[1]);
    if (!onmap(x, y)) return -1;
    int feet = static_cast<int>(std::floor(pos[2] + 2.3f));
    for (int z : {feet, feet + 1, feet - 1, feet + 2})
        if (z >= 0 && z < MAP_DEPTH && navplace(m, x, y, z)) return z;
    if (feet >= MAP_DEPTH - 1 && navplace(m, x, y, MAP_DEPTH - 1)) return MAP_DEPTH - 1;
    return -1;
}

int navfalldamage(int levels) {
    static const auto table = [] {
        std::vector<int> t(MAP_DEPTH + 1, 0);
        const float dt = 1.0f / 60.0f;
        for (int h = 1; h <= MAP_DEPTH; h++) {
            float v = 0.0f, fallen = 0.0f;
            while (fallen < static_cast<float>(h)) {
                v = (v + dt) / (dt + 1.0f);
                fallen += v * dt * 32.0f;
            }
            t[h] = v <= 0.48f ? 0 : static_cast<int>(256.0f * v * v * v) - 27;
        }
        return t;
    }();
    return levels <= 0 ? 0 : table[std::min(levels, MAP_DEPTH)];
}

bool navplan(const VoxelMap& map, int sx, int sy, int sz, int gx, int gy, int gz, const NavRules& r, NavPath& path,
             NavScratch& scratch) {
    path = NavPath{};
    if (scratch.mask.empty()) {
        scratch.mask.assign(MAP_COLUMNS, 0);
        scratch.stamp.assign(MAP_COLUMNS, 0);
    }
    if (++scratch.gen == 0) {
        std::fill(scratch.stamp.begin(), scratch.stamp.end(), 0);
        scratch.gen = 1;
    }
    const View m{map, &scratch};
    int startkind = m.place(sx, sy, sz);
    if (!startkind) return false;
    auto& nodes = scratch.nodes;
    nodes.clear();
    std::priority_queue<Open> open;
    int start = key(sx, sy, sz);
    nodes[start] = NavNode{0.0f, -1, NavStep{sx, sy, sz, NAV_START, startkind == 2, {0, 0, 0}}, false};
    open.push(Open{heuristic(sx, sy, gx, gy) * r.greed, start});
    int goal = -1;
    while (!open.empty() && path.expanded < r.maxnodes) {
        Open top = open.top();
        open.pop();
        NavNode& n = nodes[top.key];
        if (n.closed) continue;
        n.closed = true;
        path.expanded++;
        const NavStep here = n.step;
        if (std::abs(here.x - gx) <= r.range && std::abs(here.y - gy) <= r.range &&
            (gz < 0 || std::abs(here.z - gz) <= r.range + 1)) {
            goal = top.key;
            break;
        }
        const float g = n.g;
        const int from = top.key;
        neighbours(m, here, r, [&](const NavStep& s, float cost) {
            int k = key(s.x, s.y, s.z);
            float ng = g + cost + (r.dangers ? dangerextra(r, s.x, s.y) : 0.0f);
            auto it = nodes.find(k);
            if (it != nodes.end() && (it->second.closed || it->second.g <= ng)) return;
            nodes[k] = NavNode{ng, from, s, false};
            open.push(Open{ng + heuristic(s.x, s.y, gx, gy) * r.greed, k});
        });
    }
    if (goal < 0) return false;
    for (int k = goal; k >= 0; k = nodes[k].parent) path.steps.push_back(nodes[k].step);
    std::reverse(path.steps.begin(), path.steps.end());
    path.cost = nodes[goal].g;
    path.found = true;
    return true;
}
