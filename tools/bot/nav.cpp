// The path planner over the places of the bot's map copy (see nav.h).
#include "tools/bot/nav.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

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

// A column's solidity as 64 bits, read from the compressed column; the water floor (level 63)
// counts as solid. Outside the map every level is solid.
uint64_t readcolumn(const VoxelMap& m, int x, int y) {
    if (!onmap(x, y)) return ~uint64_t(0);
    int list[SPAN_LIST_INTS];
    colunpack(colptr(m, x, y), list);
    uint64_t bits = 0;
    for (int k = 0; k + 1 < SPAN_LIST_INTS; k += 2) {
        int s0 = list[k], e0 = std::min(list[k + 1], MAP_DEPTH);
        if (e0 > s0) bits |= (e0 - s0 >= 64 ? ~uint64_t(0) : ((uint64_t(1) << (e0 - s0)) - 1)) << s0;
        if (list[k + 1] >= MAP_DEPTH) break;
    }
    return bits | uint64_t(1) << (MAP_DEPTH - 1);
}

// Level z of a column's bits: above the map is air, the water floor and below are solid.
bool at(uint64_t c, int z) { return z < 0 ? false : z >= MAP_DEPTH - 1 ? true : (c >> z) & 1; }

// 1 standing place, 2 crouched place, 0 none at level z of a column.
int placein(uint64_t c, int z) {
    if (z < 1 || z > MAP_DEPTH - 1 || !at(c, z) || at(c, z - 1) || at(c, z - 2)) return 0;
    return at(c, z - 3) ? 2 : 1;
}

// The first solid level below z (the water floor at the latest).
int floorbelow(uint64_t c, int z) {
    if (z + 1 >= MAP_DEPTH - 1) return MAP_DEPTH - 1;
    uint64_t below = c >> (z + 1);
    return below ? std::min(MAP_DEPTH - 1, z + 1 + __builtin_ctzll(below)) : MAP_DEPTH - 1;
}

// The edits of the way to the place being expanded, laid over the 5 x 5 columns about it
// that its moves look at (a block built beside it leans on voxels up to two columns away):
// per column the levels dug and the levels built, for the columns whose bit is in `touched`.
struct Overlay {
    int x = 0, y = 0;
    uint32_t touched = 0;
    uint64_t air[25], solid[25], decided[25];
};

// The map as one plan reads it: every column's bits taken once, with the column's nodes,
// and round the place being expanded the work done on the way there.
struct View {
    const VoxelMap& m;
    NavScratch& s;
    Overlay& o;

    NavColumn& entry(int x, int y) const {
        NavColumn& c = s.columns[y * MAP_SIZE + x];
        if (c.stamp != s.gen) c = NavColumn{readcolumn(m, x, y), 0, s.gen, 0};
        return c;
    }
    uint64_t column(int x, int y) const {
        if (!onmap(x, y)) return ~uint64_t(0);
        uint64_t c = entry(x, y).mask;
        if (o.touched) {
            const unsigned dx = static_cast<unsigned>(x - o.x + 2), dy = static_cast<unsigned>(y - o.y + 2);
            const unsigned i = dy * 5 + dx;
            if (dx < 5 && dy < 5 && ((o.touched >> i) & 1)) c = (c & ~o.air[i]) | o.solid[i];
        }
        return c;
    }
    bool solid(int x, int y, int z) const { return at(column(x, y), z); }

    // Lays the edits of the way to a node (the newest first, each level taken from the
    // newest edit that touches it) over the columns about (x, y).
    void layover(int x, int y, int edit) const {
        o.x = x, o.y = y, o.touched = 0;
        for (int e = edit; e >= 0; e = s.edits[e].next) {
            const NavEdit& d = s.edits[e];
            if (x + 2 < d.lo[0] || x - 2 > d.hi[0] || y + 2 < d.lo[1] || y - 2 > d.hi[1]) break;
            const unsigned dx = static_cast<unsigned>(d.x - x + 2), dy = static_cast<unsigned>(d.y - y + 2);
            if (dx >= 5 || dy >= 5) continue;
            const unsigned i = dy * 5 + dx;
            if (!((o.touched >> i) & 1)) {
                o.touched |= 1u << i;
                o.air[i] = o.solid[i] = o.decided[i] = 0;
            }
            o.air[i] |= d.air & ~o.decided[i];
            o.solid[i] |= d.solid & ~o.decided[i];
            o.decided[i] |= d.air | d.solid;
        }
    }

    // Adds an edit of column (x, y) after the edit `before`; returns it.
    int addedit(int x, int y, uint64_t air, uint64_t solid, int before) const {
        const int16_t cx = static_cast<int16_t>(x), cy = static_cast<int16_t>(y);
        NavEdit d{air, solid, cx, cy, {cx, cy}, {cx, cy}, before};
        if (before >= 0) {
            const NavEdit& b = s.edits[before];
            for (int k = 0; k < 2; k++) d.lo[k] = std::min(d.lo[k], b.lo[k]), d.hi[k] = std::max(d.hi[k], b.hi[k]);
        }
        s.edits.push_back(d);
        return static_cast<int>(s.edits.size()) - 1;
    }
};

// The levels a spade dig about level z clears (never 62 and 63).
uint64_t diglevels(int z) {
    const uint64_t three = z >= 1 ? uint64_t(7) << (z - 1) : uint64_t(3);
    return three & ((uint64_t(1) << (HIGHEST_DIG + 1)) - 1);
}

struct Goal {
    int x, y, z, range;
};

float heuristic(const Goal& g, int x, int y, int z) {
    int dx = std::max(0, std::abs(x - g.x) - g.range), dy = std::max(0, std::abs(y - g.y) - g.range);
    int lo = std::min(dx, dy), hi = std::max(dx, dy);
    float h = (hi - lo) * NAV_WALK_SECONDS + lo * DIAGONAL_SECONDS;
    // Every level up takes a step-up's time at least.
    int up = g.z < 0 ? 0 : z - g.z - (g.range + 1);
    return up > 0 ? std::max(h, up * STEP_SECONDS) : h;
}

float dangerextra(const NavRules& r, int x, int y) {
    float extra = 0.0f;
    for (int i = 0; i < r.dangers; i++) {
        float dx = x + 0.5f - r.danger[i][0], dy = y + 0.5f - r.danger[i][1];
        if (dx * dx + dy * dy < r.dangerradius * r.dangerradius) extra += r.dangercost;
    }
    return extra;
}

// A client builds on a face of a solid voxel its ray meets, so a new block leans on a solid
// neighbour inside the map, or on the floor of the place the player stands on. `above` false
// leaves out the voxel over the block (dug away before it is built).
bool buildable(const View& m, const NavStep& from, int x, int y, int z, bool above = true) {
    if (z > HIGHEST_BUILD || z < 1 || !onmap(x, y) || m.solid(x, y, z)) return false;
    if (std::abs(x - from.x) + std::abs(y - from.y) + std::abs(z - from.z) == 1) return true;
    static const int SIDES[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& d : SIDES) {
        int sx = x + d[0], sy = y + d[1], sz = z + d[2];
        if ((above || d[2] >= 0) && onmap(sx, sy) && m.solid(sx, sy, sz)) return true;
    }
    return false;
}

// Work done from the place before a step, standing there, ahead of the step itself (a node's
// `before`): the support of a stair, the level over the head a rise needs, and the three
// levels above the new floor one level up ahead.
enum Before : uint8_t { BEFORE_SUPPORT = 1, BEFORE_DIG_ABOVE = 2, BEFORE_DIG_AHEAD = 4 };

// Every place reachable in one move from `from`, added through add(step, seconds, blocks,
// before): blocks built and the Before work the move needs.
template <class Add>
void neighbours(const View& m, const NavStep& from, const NavRules& r, Add add) {
    const int x = from.x, y = from.y, z = from.z;
    const bool standing = !from.crouch;
    const float water = z >= MAP_DEPTH - 1 ? WATER_FACTOR : 1.0f;
    const uint64_t here = m.column(x, y);
    const bool headroom = !at(here, z - 4);  // room to rise a level
    static const int DIRS[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int d = 0; d < 8; d++) {
        int nx = x + DIRS[d][0], ny = y + DIRS[d][1];
        if (!onmap(nx, ny)) continue;
        const uint64_t c = m.column(nx, ny);
        if (d >= 4) {
            // Diagonals only on the level, past two free corners, standing.
            if (!standing || placein(c, z) != 1 || placein(m.column(nx, y), z) != 1 || placein(m.column(x, ny), z) != 1)
                continue;
            add(NavStep{nx, ny, z, NAV_WALK, false, {0, 0, 0}}, DIAGONAL_SECONDS * water, 0, 0);
            continue;
        }
        int kind = placein(c, z);
        if (kind) {
            bool crouch = kind == 2 || from.crouch;
            add(NavStep{nx, ny, z, NAV_WALK, kind == 2, {0, 0, 0}},
                NAV_WALK_SECONDS * water * (crouch ? CROUCH_FACTOR : 1.0f), 0, 0);
        }
        // Up one (step-up) or two (jump) levels: standing only, with room to rise.
        // In water the feet sink one level below the water floor (level 63 counts as 62 for
        // the physics), so the first level up out of it takes a jump.
        if (standing && headroom && placein(c, z - 1) == 1) {
            bool wading = z == MAP_DEPTH - 1;
            add(NavStep{nx, ny, z - 1, wading ? NAV_JUMP : NAV_STEP, false, {0, 0, 0}},
                wading ? JUMP_SECONDS : STEP_SECONDS, 0, 0);
        }
        const bool jump = standing && z < MAP_DEPTH - 1 && headroom && !at(here, z - 5) && placein(c, z - 2) == 1;
        if (jump)
            add(NavStep{nx, ny, z - 2, NAV_JUMP, false, {0, 0, 0}}, JUMP_SECONDS, 0, 0);
        // Off an edge: the body passes over at its own level, then falls to the first floor.
        bool passage = !at(c, z) && !at(c, z - 1) && !at(c, z - 2) && (!standing || !at(c, z - 3));
        if (passage) {
            int g = floorbelow(c, z);
            int levels = g - z;
            int damage = navfalldamage(levels);
            bool safe = levels <= MAX_DROP || g == MAP_DEPTH - 1;
            int landing = placein(c, g);
            if (safe && damage < r.health - SAFE_HEALTH && landing)
                add(NavStep{nx, ny, g, NAV_DROP, landing == 2, {0, 0, 0}}, NAV_WALK_SECONDS + levels * 0.05f + damage * 0.1f,
                    0, 0);
            // Or build a bridge block at the own level and walk on.
            if (r.build && standing && buildable(m, from, nx, ny, z))
                add(NavStep{nx, ny, z, NAV_BUILD, false, {nx, ny, z}}, NAV_BUILD_SECONDS, 1, 0);
        }
        // A step built one level up, where the neighbour has room above it: on a face that
        // is there, or else a stair block on a support built first beside the own floor.
        if (standing && r.build && headroom && !at(c, z - 2) && !at(c, z - 3) && !at(c, z - 4)) {
            NavStep step{nx, ny, z - 1, NAV_BUILD, false, {nx, ny, z - 1}};
            if (buildable(m, from, nx, ny, z - 1))
                add(step, NAV_BUILD_SECONDS + STEP_SECONDS, 1, 0);
            else if (passage && z <= HIGHEST_BUILD)
                add(step, 2.0f * NAV_BUILD_SECONDS + STEP_SECONDS, 2, BEFORE_SUPPORT);
        }
        // A wall: one spade dig clears the three levels above a solid floor at the own level.
        if (standing && r.dig && z - 1 <= HIGHEST_DIG && at(c, z) && (at(c, z - 1) || at(c, z - 2) || at(c, z - 3)) && !kind)
            add(NavStep{nx, ny, z, NAV_DIG, false, {nx, ny, z - 2}}, NAV_DIG_SECONDS, 0, 0);
        // One level up where the rise is blocked: dig the level over the head, dig the three
        // levels above the new floor ahead, build that floor where it is air, then step (or
        // out of water, jump) up. The way up through a ceiling, a shaft or a wall; off the
        // water floor between sheer sides the only one, as nothing is built below level 62
        // and the spade leaves level 62 of a wall for a floor. Not where a jump climbs two. A
        // crouched player digs the two levels over the head and stands.
        if (r.dig && z >= 2 && !jump) {
            const bool room = standing && headroom;
            const bool ahead = at(c, z - 2) || at(c, z - 3) || at(c, z - 4);
            const bool footing = at(c, z - 1);
            if ((ahead || !room) && (footing || (r.build && buildable(m, from, nx, ny, z - 1, false)))) {
                const bool wading = z == MAP_DEPTH - 1;
                const int digs = ahead + !room;
                const float seconds = digs * NAV_DIG_SECONDS + (footing ? 0.0f : NAV_BUILD_SECONDS) +
                                      (wading ? JUMP_SECONDS : STEP_SECONDS);
                const NavMove move = !footing ? NAV_BUILD : wading ? NAV_JUMP : NAV_STEP;
                const int work[3] = {footing ? 0 : nx, footing ? 0 : ny, footing ? 0 : z - 1};
                add(NavStep{nx, ny, z - 1, move, false, {work[0], work[1], work[2]}}, seconds, footing ? 0 : 1,
                    (ahead ? BEFORE_DIG_AHEAD : 0) | (room ? 0 : BEFORE_DIG_ABOVE));
            }
        }
    }
}

// The edits of the way to a node about to be expanded: those of the way to the place before
// (`b`), then the node's own work, joined only now as most nodes are never expanded. A move's
// dig or build lies in the column it moves to, as does the work before it but for the dig
// over the head.
int withwork(const View& m, const NavNode& n, const NavStep& b) {
    const NavStep& s = n.step;
    uint64_t air = 0, solid = 0;
    if (s.move == NAV_DIG) air |= diglevels(s.work[2]);
    if (s.move == NAV_BUILD) solid |= uint64_t(1) << s.work[2];
    if (n.before & BEFORE_DIG_AHEAD) air |= diglevels(b.z - 3);
    if (n.before & BEFORE_SUPPORT) solid |= uint64_t(1) << b.z;
    int edits = n.edits;
    if (n.before & BEFORE_DIG_ABOVE) edits = m.addedit(b.x, b.y, diglevels(b.z - 3), 0, edits);
    if (air | solid) edits = m.addedit(s.x, s.y, air, solid, edits);
    return edits;
}

struct Later {
    bool operator()(const NavOpen& a, const NavOpen& b) const { return a.f > b.f; }
};

}  // namespace

int navplace(const VoxelMap& m, int x, int y, int z) { return onmap(x, y) ? placein(readcolumn(m, x, y), z) : 0; }

int navfloor(const VoxelMap& m, const float pos[3]) {
    int x = static_cast<int>(pos[0]), y = static_cast<int>(pos[1]);
    if (!onmap(x, y)) return -1;
    int feet = static_cast<int>(std::floor(pos[2] + 2.3f));
    for (int z : {feet, feet + 1, feet - 1, feet + 2})
        if (z >= 0 && z < MAP_DEPTH && navplace(m, x, y, z)) return z;
    if (feet >= MAP_DEPTH - 1 && navplace(m, x, y, MAP_DEPTH - 1)) return MAP_DEPTH - 1;
    return -1;
}

bool navdigdone(const VoxelMap& m, const NavStep& step) {
    const int* w = step.work;
    if (w[0] == step.x && w[1] == step.y && w[2] == step.z - 2) return navplace(m, step.x, step.y, step.z) != 0;
    if (!onmap(w[0], w[1])) return true;
    const uint64_t c = readcolumn(m, w[0], w[1]);
    return !at(c, w[2] - 1) && !at(c, w[2]) && !at(c, w[2] + 1);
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

namespace {

int placekey(int x, int y, int z) { return (y * MAP_SIZE + x) * MAP_DEPTH + z; }

// The table slot of a place: its own when the plan has a node there, else the free one where
// it goes.
NavSlot& slotof(NavScratch& s, int place) {
    const size_t mask = s.table.size() - 1;
    // Hashed by column, then by level: the places of one column lie side by side, and the
    // moves into a column are looked up together.
    size_t i = (static_cast<uint32_t>(place / MAP_DEPTH) * 2654435761u + static_cast<uint32_t>(place % MAP_DEPTH)) & mask;
    while (s.table[i].stamp == s.gen && s.table[i].place != place) i = (i + 1) & mask;
    return s.table[i];
}

// The node of place (x, y, z) in column entry c, -1 none.
int nodeat(NavScratch& s, const NavColumn& c, int x, int y, int z) {
    if (c.first == 0) return -1;
    if (static_cast<int>(c.first & 63) == z) return static_cast<int>(c.first >> 7) - 1;
    if (!(c.first & 64)) return -1;
    const NavSlot& slot = slotof(s, placekey(x, y, z));
    return slot.stamp == s.gen ? slot.node : -1;
}

void addnode(NavScratch& s, NavColumn& c, int x, int y, int z, int node) {
    if (c.first == 0) {
        c.first = static_cast<uint32_t>(node + 1) << 7 | static_cast<uint32_t>(z);
        return;
    }
    c.first |= 64;
    int place = placekey(x, y, z);
    slotof(s, place) = NavSlot{s.gen, place, node};
}

// Doubles the table when it would be more than half full, keeping this plan's entries.
void roomfor(NavScratch& s, size_t nodes) {
    if (nodes * 2 < s.table.size()) return;
    std::vector<NavSlot> old;
    old.swap(s.table);
    s.table.assign(std::max<size_t>(old.size() * 2, 1 << 16), NavSlot{0, 0, 0});
    for (const NavSlot& e : old)
        if (e.stamp == s.gen) slotof(s, e.place) = e;
}

}  // namespace

bool navplan(const VoxelMap& map, int sx, int sy, int sz, int gx, int gy, int gz, const NavRules& r, NavPath& path,
             NavScratch& scratch) {
    path = NavPath{};
    if (scratch.columns.empty()) scratch.columns.assign(MAP_COLUMNS, NavColumn{0, 0, 0, 0});
    if (++scratch.gen == 0) {
        for (NavColumn& c : scratch.columns) c.stamp = 0;
        for (NavSlot& e : scratch.table) e.stamp = 0;
        scratch.gen = 1;
    }
    if (!onmap(sx, sy)) return false;
    const auto began = std::chrono::steady_clock::now();
    Overlay overlay;
    const View m{map, scratch, overlay};
    int startkind = placein(m.column(sx, sy), sz);
    if (!startkind) return false;
    const Goal goal{gx, gy, gz, r.range};
    auto& nodes = scratch.nodes;
    auto& open = scratch.open;
    nodes.clear();
    open.clear();
    scratch.edits.clear();
    roomfor(scratch, 1);
    nodes.push_back(NavNode{0.0f, -1, NavStep{sx, sy, sz, NAV_START, startkind == 2, {0, 0, 0}}, false, 0, 0, -1});
    addnode(scratch, m.entry(sx, sy), sx, sy, sz, 0);
    open.push_back(NavOpen{heuristic(goal, sx, sy, sz) * r.greed, 0});
    int reached = -1, nearest = 0;
    float nearest_h = heuristic(goal, sx, sy, sz);
    bool bounded = false;
    float greed = r.greed;
    int stage = 0;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), Later());
        const int from = open.back().node;
        open.pop_back();
        if (nodes[from].closed) continue;
        if (path.expanded >= r.maxnodes) {
            bounded = true;
            break;
        }
        if ((path.expanded & 63) == 63) {
            if (r.maxms > 0.0f &&
                std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - began).count() > r.maxms) {
                bounded = true;
                break;
            }
            // Past half its places the search leans harder on the estimate, and harder again
            // past three quarters: a longer way found in time serves better than a part of one.
            // (By places, not time, so that a plan on a busy machine is the same plan.)
            float spent = static_cast<float>(path.expanded) / static_cast<float>(r.maxnodes);
            int want = spent >= 0.75f ? 2 : spent >= 0.5f ? 1 : 0;
            if (want > stage) {
                stage = want;
                greed = r.greed * (stage == 1 ? 1.5f : 2.5f);
                open.push_back(NavOpen{0.0f, from});
                size_t kept = 0;
                for (const NavOpen& o : open)
                    if (!nodes[o.node].closed) {
                        const NavStep& st = nodes[o.node].step;
                        open[kept++] = NavOpen{nodes[o.node].g + heuristic(goal, st.x, st.y, st.z) * greed, o.node};
                    }
                open.resize(kept);
                std::make_heap(open.begin(), open.end(), Later());
                continue;
            }
        }
        nodes[from].closed = true;
        path.expanded++;
        const NavStep here = nodes[from].step;
        m.entry(here.x, here.y).closed |= uint64_t(1) << here.z;
        if (std::abs(here.x - gx) <= r.range && std::abs(here.y - gy) <= r.range &&
            (gz < 0 || std::abs(here.z - gz) <= r.range + 1)) {
            reached = from;
            break;
        }
        float h = heuristic(goal, here.x, here.y, here.z);
        if (h < nearest_h || (h == nearest_h && nodes[from].g < nodes[nearest].g)) nearest = from, nearest_h = h;
        const float g = nodes[from].g;
        const int blocks = nodes[from].blocks;
        const int edits = nodes[from].parent < 0 ? -1 : withwork(m, nodes[from], nodes[nodes[from].parent].step);
        nodes[from].edits = edits;
        roomfor(scratch, nodes.size() + 32);  // no place has more moves than that
        m.layover(here.x, here.y, edits);
        neighbours(m, here, r, [&](const NavStep& s, float cost, int built, uint8_t before) {
            if (blocks + built > r.blocks) return;
            NavColumn& c = m.entry(s.x, s.y);
            if ((c.closed >> s.z) & 1) return;
            float ng = g + cost + (r.dangers ? dangerextra(r, s.x, s.y) : 0.0f);
            int k = nodeat(scratch, c, s.x, s.y, s.z);
            if (k >= 0 && nodes[k].g <= ng) return;
            NavNode n{ng, from, s, false, before, static_cast<uint16_t>(blocks + built), edits};
            if (k >= 0) {
                nodes[k] = n;
            } else {
                k = static_cast<int>(nodes.size());
                addnode(scratch, c, s.x, s.y, s.z, k);
                nodes.push_back(n);
            }
            open.push_back(NavOpen{ng + heuristic(goal, s.x, s.y, s.z) * greed, k});
            std::push_heap(open.begin(), open.end(), Later());
        });
    }
    if (reached < 0 && (!bounded || nearest == 0)) return false;
    int last = reached >= 0 ? reached : nearest;
    if (reached < 0) {
        // A part of the way stops short of its first drop that cannot be climbed back: the
        // search has not seen that a way goes on from below (a trench, a pit, deep water), and
        // the next plan, made from the edge, looks again.
        int cut = -1;
        for (int k = last; nodes[k].parent >= 0; k = nodes[k].parent) {
            const NavStep& s = nodes[k].step;
            int levels = s.z - nodes[nodes[k].parent].step.z;
            if (s.move == NAV_DROP && (levels > 2 || (s.z >= MAP_DEPTH - 1 && levels > 1))) cut = nodes[k].parent;
        }
        if (cut == 0) return false;
        if (cut > 0) last = cut;
    }
    for (int k = last; k >= 0; k = nodes[k].parent) {
        const NavNode& n = nodes[k];
        path.steps.push_back(n.step);
        if (!n.before) continue;
        // The work before the step, each a step that stays on the place before, in the order
        // it is done (the list is reversed below): the level over the head, the way ahead,
        // the stair's support (beside the floor there, under the step). Once the digs for a
        // rise are begun the place is one to stand in.
        const NavStep& b = nodes[n.parent].step;
        const NavStep& s = n.step;
        if (n.before & BEFORE_SUPPORT) path.steps.push_back(NavStep{b.x, b.y, b.z, NAV_BUILD, b.crouch, {s.x, s.y, b.z}});
        if (n.before & BEFORE_DIG_AHEAD) path.steps.push_back(NavStep{b.x, b.y, b.z, NAV_DIG, false, {s.x, s.y, b.z - 3}});
        if (n.before & BEFORE_DIG_ABOVE) path.steps.push_back(NavStep{b.x, b.y, b.z, NAV_DIG, false, {b.x, b.y, b.z - 3}});
    }
    std::reverse(path.steps.begin(), path.steps.end());
    path.cost = nodes[last].g;
    path.partial = reached < 0;
    path.found = true;
    return true;
}
