// Playing bots: a path plan across a whole shipped map, bot-only 4-against-4 matches with a
// capture limit of one on every shipped map (skill 3 against skill 1), and 31 playing bots in
// one process (processor time and resident memory). Prints its figures; asserts nothing.
// BOT_BENCH_MATCHES (default 2) sets the matches per map, BOT_BENCH_LIMIT (default 600) the
// seconds a match may last, BOT_BENCH_MAPS (a comma-separated list, default every shipped map)
// the maps of the matches and BOT_BENCH_PARTS (any of plan, crowd, matches; default all) the
// parts that run, so several processes can share the matches out; with the plan part alone,
// every plan gets its own line.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/timing.h"
#include "common/protocol/playerinit.h"
#include "common/world/physics.h"
#include "common/world/pieces.h"
#include "common/world/query.h"
#include "tests/e2e/server/serverprocess.h"
#include "tools/bot/bot.h"
#include "tools/bot/play.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const MAPS[] = {"hills", "river", "valley"};


int envnumber(const char* name, int fallback) {
    const char* v = getenv(name);
    return v && atoi(v) > 0 ? atoi(v) : fallback;
}

// One plan, timed: what the planner part prints.
struct PlanFigures {
    double ms = 0.0;
    bool found = false, partial = false;
    int steps = 0, expanded = 0, digs = 0, builds = 0;
    float cost = 0.0f;
};

PlanFigures timedplan(const VoxelMap& m, const int s[3], const int g[3], const NavRules& rules, NavScratch& scratch,
                      NavPath& path) {
    PlanFigures f;
    auto t0 = Clock::now();
    f.found = navplan(m, s[0], s[1], s[2], g[0], g[1], g[2], rules, path, scratch);
    f.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    f.partial = path.partial;
    f.steps = static_cast<int>(path.steps.size());
    f.expanded = path.expanded;
    f.cost = path.cost;
    for (const NavStep& st : path.steps) {
        f.digs += st.move == NAV_DIG;
        f.builds += st.move == NAV_BUILD;
    }
    return f;
}

// The search without its bound: the whole way in one plan, for comparison.
NavRules unbounded() {
    NavRules r;
    r.blocks = SPAWN_BLOCKS;
    r.maxnodes = 1 << 24;
    r.maxms = 0.0f;
    return r;
}

// The plans of one kind on one map, summed up in one printed line.
struct PlanSet {
    std::vector<double> ms;
    int complete = 0, partial = 0, expanded = 0, steps = 0;
    double cost = 0.0;

    void add(const PlanFigures& f) {
        ms.push_back(f.ms);
        complete += f.found && !f.partial;
        partial += f.partial;
        expanded = std::max(expanded, f.expanded);
        steps += f.steps;
        cost += f.cost;
    }
    void print(const char* what) const {
        printf("%s: %zu plans, %d reach the goal, %d stop at their bound; median %.2f ms, max %.2f ms, up to %d places "
               "expanded; %d steps, %.0f s in all\n",
               what, ms.size(), complete, partial, median(ms), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()),
               expanded, steps, cost);
    }
};

void printplan(bool each, const char* kind, const char* map, const int s[3], const int g[3], const PlanFigures& f) {
    if (!each) return;
    printf("  %s %s (%d,%d,%d) -> (%d,%d,%d): %s, %.2f ms, %d expanded, %d steps, %d digs, %d builds, cost %.1f s\n",
           kind, map, s[0], s[1], s[2], g[0], g[1], g[2], !f.found ? "none" : f.partial ? "partial" : "found", f.ms,
           f.expanded, f.steps, f.digs, f.builds, f.cost);
}

// Plans the way as a bot follows bounded plans: each plan's work is done on the map and the
// next plan starts where it ended, until one reaches the goal, one gets no nearer, or 40
// plans. The edits are undone after. Adds every plan to `set`; returns the plans made and
// the seconds of all the ways together (cost), and whether the goal was reached.
struct Chase {
    int plans = 0, digs = 0, builds = 0;
    bool reached = false;
    double cost = 0.0;
};

Chase chase(World& w, const int start[3], const int goal[3], NavScratch& scratch, PlanSet& set) {
    Chase c;
    struct Undo {
        int x, y, z;
        bool solid;
    };
    std::vector<Undo> undo;
    int at[3] = {start[0], start[1], start[2]};
    NavRules rules;
    rules.blocks = SPAWN_BLOCKS;
    NavPath path;
    for (; c.plans < 40 && !c.reached; c.plans++) {
        PlanFigures f = timedplan(w.map, at, goal, rules, scratch, path);
        set.add(f);
        if (!f.found) break;
        c.cost += f.cost;
        c.digs += f.digs;
        c.builds += f.builds;
        c.reached = !f.partial;
        for (const NavStep& st : path.steps) {
            const int* t = st.work;
            if (st.move == NAV_DIG) {
                for (int z = t[2] - 1; z <= t[2] + 1; z++) undo.push_back(Undo{t[0], t[1], z, voxsolidraw(w.map, t[0], t[1], z) != 0});
                voxdig3(w, t[0], t[1], t[2]);
            } else if (st.move == NAV_BUILD) {
                undo.push_back(Undo{t[0], t[1], t[2], false});
                voxbuild(w, t[0], t[1], t[2], 0x808080);
            }
        }
        const NavStep& end = path.steps.back();
        at[0] = end.x, at[1] = end.y, at[2] = end.z;
    }
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
        if (u->solid) voxbuild(w, u->x, u->y, u->z, 0x808080);
        else voxdig(w, u->x, u->y, u->z);
    }
    return c;
}

// The planner on a shipped map: across it, west to east and back from the column tops of
// sixteen rows; between places picked at random anywhere (caves and water included); and the
// hard plans: across a wall six columns thick and twelve levels high over the whole map (dig
// through it or build over it), followed plan by plan as a bot does, into sealed pockets
// under the ground (no way in), and out of pits dug to the water floor (the first plans, and
// plan after plan). With `each`, every plan gets its own line.
void planmap(const char* map, bool each, NavScratch& scratch) {
    GameRand rand;
    auto w = worldcreate(&rand);
    auto pieces = piecefindercreate();
    w->pieces = pieces.get();
    MapError err;
    if (mapreadvxl(w->map, (std::string(SHIPPED_MAPS) + "/" + map + ".vxl").c_str(), &err) != 1) {
        printf("plan %s: the map cannot be read\n", map);
        return;
    }
    mapfinish(*w);
    NavPath path;
    NavRules bounded;  // as a bot plans, with the blocks it spawns with
    bounded.blocks = SPAWN_BLOCKS;
    char what[160];

    PlanSet across;
    for (int back = 0; back < 2; back++) {
        for (int y = 136; y < 384; y += 16) {
            int s[3] = {8, y, 0}, g[3] = {503, 511 - y, 0};
            if (back) std::swap(s, g);
            s[2] = coltop(w->map, s[0], s[1]);
            g[2] = coltop(w->map, g[0], g[1]);
            PlanFigures f = timedplan(w->map, s, g, bounded, scratch, path);
            across.add(f);
            printplan(each, "across", map, s, g, f);
        }
    }
    snprintf(what, sizeof what, "plan across %s (x 8 <-> 503)", map);
    across.print(what);

    PlanSet random;
    uint32_t seed = 12345u;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    auto randomplace = [&](int out[3]) {
        for (;;) {
            out[0] = 1 + next(MAP_SIZE - 2), out[1] = 1 + next(MAP_SIZE - 2);
            int places[MAP_DEPTH], n = 0;
            for (int z = 1; z < MAP_DEPTH; z++)
                if (navplace(w->map, out[0], out[1], z)) places[n++] = z;
            if (n) {
                out[2] = places[next(n)];
                return;
            }
        }
    };
    for (int i = 0; i < 64; i++) {
        int s[3], g[3];
        randomplace(s);
        randomplace(g);
        PlanFigures f = timedplan(w->map, s, g, bounded, scratch, path);
        random.add(f);
        printplan(each, "random", map, s, g, f);
    }
    snprintf(what, sizeof what, "plan between random places on %s", map);
    random.print(what);

    for (int y = 0; y < MAP_SIZE; y++)
        for (int x = 250; x < 256; x++) {
            int top = coltop(w->map, x, y);
            for (int z = std::max(1, top - 12); z < top; z++) voxbuild(*w, x, y, z, 0x808080);
        }
    PlanSet walled, whole;
    int reached = 0, plans = 0;
    double chased = 0.0, direct = 0.0;
    for (int i = 0; i < 16; i++) {
        int y = 136 + i * 16;
        int s[3] = {8, y, coltop(w->map, 8, y)}, g[3] = {503, 511 - y, coltop(w->map, 503, 511 - y)};
        PlanFigures one = timedplan(w->map, s, g, unbounded(), scratch, path);
        whole.add(one);
        printplan(each, "walled, unbounded", map, s, g, one);
        size_t before = walled.ms.size();
        Chase c = chase(*w, s, g, scratch, walled);
        if (each)
            printf("  walled %s (%d,%d,%d) -> (%d,%d,%d): %s after %d plans (max %.2f ms), %d digs, %d builds, %.1f s of "
                   "way against %.1f s in one plan\n",
                   map, s[0], s[1], s[2], g[0], g[1], g[2], c.reached ? "reached" : "not reached", c.plans,
                   *std::max_element(walled.ms.begin() + before, walled.ms.end()), c.digs, c.builds, c.cost, one.cost);
        plans += c.plans;
        if (!c.reached || !one.found) continue;
        reached++;
        chased += c.cost;
        direct += one.cost;
    }
    snprintf(what, sizeof what, "plan across %s walled, in one unbounded plan", map);
    whole.print(what);
    snprintf(what, sizeof what, "plan across %s walled, plan after plan", map);
    walled.print(what);
    printf("plan across %s walled: %d of 16 reached in %d plans; their ways %.0f s against %.0f s in one plan (%+.1f %%)\n",
           map, reached, plans, chased, direct, direct > 0 ? 100.0 * (chased - direct) / direct : 0.0);

    PlanSet pocket;
    for (int i = 0; i < 8; i++) {
        int y = 136 + i * 32;
        int s[3] = {8, y, coltop(w->map, 8, y)}, g[3] = {503, 511 - y, 0};
        g[2] = std::min(56, coltop(w->map, g[0], g[1]) + 12);
        for (int z = g[2] - 3; z < g[2]; z++) voxdig(*w, g[0], g[1], z);
        PlanFigures f = timedplan(w->map, s, g, bounded, scratch, path);
        pocket.add(f);
        printplan(each, "pocket", map, s, g, f);
    }
    snprintf(what, sizeof what, "plan into sealed pockets on %s (walled)", map);
    pocket.print(what);

    // Pits of three by three columns dug down to the water floor: their sides are sheer, and
    // no block can be built low enough to climb them.
    PlanSet pit, outof;
    int escaped = 0;
    for (int i = 0; i < 8; i++) {
        int y = 136 + i * 32;
        for (int py = y - 1; py <= y + 1; py++)
            for (int px = 301; px <= 303; px++) {
                for (int z = coltop(w->map, px, py); z < MAP_DEPTH - 2; z += 3) voxdig3(*w, px, py, z + 1);
                voxdig(*w, px, py, MAP_DEPTH - 2);
            }
        int s[3] = {302, y, MAP_DEPTH - 1}, g[3] = {503, 511 - y, coltop(w->map, 503, 511 - y)};
        PlanFigures f = timedplan(w->map, s, g, bounded, scratch, path);
        pit.add(f);
        printplan(each, "pit", map, s, g, f);
        Chase c = chase(*w, s, g, scratch, outof);
        escaped += c.reached;
        if (each)
            printf("  out of the pit %s (%d,%d,%d) -> (%d,%d,%d): %s after %d plans, %d digs, %d builds, %.1f s of way\n", map,
                   s[0], s[1], s[2], g[0], g[1], g[2], c.reached ? "reached" : "not reached", c.plans, c.digs, c.builds,
                   c.cost);
    }
    snprintf(what, sizeof what, "plan out of pits dug to the water floor on %s, first plans", map);
    pit.print(what);
    snprintf(what, sizeof what, "plan out of pits dug to the water floor on %s, plan after plan", map);
    outof.print(what);
    printf("plan out of pits dug to the water floor on %s: %d of 8 reached\n", map, escaped);
    fflush(stdout);
}

// Walks without a server: a bot on its own copy of a shipped map, its edits applied as the
// server's answers would be, from eight places on the Blue side to a place on the Green side
// (and back), at 60 frames a second of game time. Prints the seconds each way takes against
// the straight line at the walking speed, with the time spent standing still, slower than
// 6 units a second, in the air, and by the kind of step walked to. BOT_BENCH_MAPS may also
// name "flat", a level map for comparison.
void walkmap(const char* map) {
    auto b = botcreate(true);
    MapError err;
    if (std::string(map) == "flat") mapfromsolid(*b->world, [](int, int, int z) { return z >= 40; }, 0x406040);
    else if (mapreadvxl(b->world->map, (std::string(SHIPPED_MAPS) + "/" + map + ".vxl").c_str(), &err) != 1) return;
    mapfinish(*b->world);
    std::vector<double> ratios;
    double total = 0.0, ideal = 0.0, still = 0.0;
    for (int i = 0; i < 8; i++) {
        int from[2] = {20 + (i % 4) * 30, 140 + i * 30}, to[2] = {400 + (i % 3) * 40, 370 - i * 28};
        if (i % 2) std::swap(from, to);
        b->play.reset();
        b->self = 0;
        b->spawned = true;
        b->behaviour = BOT_PLAY;
        b->skill = 3;
        b->log = true;  // the sent edits come back from the outbox
        gamesrand(b->rand, 11u + i);
        Player& me = b->players[0];
        playerinit(me, 0, 0, 0, TOOL_WEAPON, 0x7F7F7F, 0, "walker", nullptr);
        playerspawn(b->world->map, me, from[0], from[1], nullptr);
        b->objects.pos[OBJ_GREEN_INTEL][0] = to[0];
        b->objects.pos[OBJ_GREEN_INTEL][1] = to[1];
        b->objects.pos[OBJ_GREEN_INTEL][2] = coltop(b->world->map, to[0], to[1]);
        for (int k = 2; k < 4; k++) b->objects.pos[k][0] = from[0], b->objects.pos[k][1] = from[1];
        b->objects.pos[OBJ_BLUE_INTEL][0] = from[0], b->objects.pos[OBJ_BLUE_INTEL][1] = from[1];
        const float FRAME = 1.0f / 60.0f;
        float bymove[8] = {};  // seconds by the move of the step being walked to
        float t = FRAME, stood = 0.0f, travelled = 0.0f, airborne = 0.0f, slow = 0.0f;
        size_t seen = 0;
        for (; t < 300.0f; t += FRAME) {
            float before[2] = {me.pos[0], me.pos[1]};
            if (b->play && b->play->next < b->play->path.steps.size()) bymove[b->play->path.steps[b->play->next].move] += FRAME;
            botplaytick(*b, FRAME, t);
            float dx = me.pos[0] - before[0], dy = me.pos[1] - before[1];
            if (dx * dx + dy * dy < 0.0001f) stood += FRAME;
            travelled += std::sqrt(dx * dx + dy * dy);
            airborne += me.airborne ? FRAME : 0.0f;
            slow += std::sqrt(dx * dx + dy * dy) / FRAME < 6.0f ? FRAME : 0.0f;
            seen = playechoedits(*b, seen);
            float gx = to[0] + 0.5f - me.pos[0], gy = to[1] + 0.5f - me.pos[1];
            if (gx * gx + gy * gy < 2.0f * 2.0f) break;
        }
        b->outbox.clear();
        seen = 0;
        float line = std::sqrt(static_cast<float>((to[0] - from[0]) * (to[0] - from[0]) + (to[1] - from[1]) * (to[1] - from[1])));
        printf("  walk %s (%d,%d) -> (%d,%d): %.1f s, straight %.1f s, standing %.1f s, slower than 6/s %.1f s, airborne %.1f s, travelled %.0f, digs %d, builds %d\n", map, from[0],
               from[1], to[0], to[1], t, line / 8.0f, stood, slow, airborne, travelled, b->play->digs, b->play->builds);
        static const char* const MOVES[] = {"start", "walk", "step", "jump", "drop", "dig", "build"};
        printf("    seconds by the step walked to:");
        for (int k = 0; k < 7; k++)
            if (bymove[k] > 0) printf(" %s %.1f", MOVES[k], bymove[k]);
        printf("\n");
        ratios.push_back(t / (line / 8.0f));
        total += t, ideal += line / 8.0f, still += stood;
    }
    printf("walk %s: %.0f s in all against %.0f s straight (median ratio %.2f), %.0f s standing\n", map, total, ideal,
           median(ratios), still);
    fflush(stdout);
}

// Starts the real server on a copy of a shipped map.
bool startserver(ServerProcess& srv, const char* map, int players) {
    fs::copy_file(std::string(SHIPPED_MAPS) + "/" + map + ".vxl", srv.dir + "/vxl/test.vxl",
                  fs::copy_options::overwrite_existing);
    return srv.startwith(players);
}

std::unique_ptr<Bot> playbot(ServerProcess& srv, int team, int skill, int index) {
    auto b = botcreate(true);
    if (!botconnect(*b, "127.0.0.1", srv.port, srv.digest) || botdownload(*b) != 1) return nullptr;
    b->behaviour = BOT_PLAY;
    b->skill = skill;
    gamesrand(b->rand, 77u + static_cast<uint32_t>(index) * 131u);
    char name[NAMELEN];
    snprintf(name, sizeof name, "s%d-%d", skill, index);
    botjoin(*b, team, index % 2, name);
    botwait(*b, 3000, [](Bot& x) { return x.spawned; });
    return b;
}

// Services and steps the bots at 60 Hz for at most `seconds`, or until `done` holds.
template <class Done>
double play(std::vector<std::unique_ptr<Bot>>& bots, double seconds, Done done) {
    auto start = Clock::now(), last = start;
    double elapsed = 0.0;
    while (elapsed < seconds && !done()) {
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        for (auto& b : bots) {
            botservice(*b);
            botstep(*b, dt);
        }
        elapsed = std::chrono::duration<double>(now - start).count();
        std::this_thread::sleep_until(now + std::chrono::microseconds(16667));
    }
    return elapsed;
}

struct MatchFigures {
    double seconds = 0.0;
    int winner = -1;            // team, -1 none within the limit
    int kills = 0, corrections = 0, digs = 0, picks = 0, builds = 0;
    float stall = 0.0f;
};

MatchFigures match(const char* map, int strong_team, int limit) {
    MatchFigures f;
    ServerProcess srv(1);
    if (!startserver(srv, map, 16)) return f;
    std::vector<std::unique_ptr<Bot>> bots;
    for (int i = 0; i < 8; i++) {
        int team = i % 2;
        auto b = playbot(srv, team, team == strong_team ? 3 : 1, i);
        if (b) bots.push_back(std::move(b));
    }
    auto won = [&] {
        for (auto& b : bots)
            if (b->play && b->play->wins[0] + b->play->wins[1] > 0) return true;
        return false;
    };
    f.seconds = play(bots, limit, won);
    for (auto& b : bots) {
        if (!b->play) continue;
        if (b->play->wins[0] > 0) f.winner = 0;
        if (b->play->wins[1] > 0) f.winner = 1;
        f.kills += b->play->kills;
        f.corrections += b->play->corrections;
        f.digs += b->play->digs;
        f.picks += b->play->picks;
        f.builds += b->play->builds;
        f.stall = std::max(f.stall, b->play->longest_stall);
    }
    for (auto& b : bots) botdisconnect(*b, 100);
    return f;
}

// True when the comma-separated list in the environment variable holds the word (or the
// variable is unset).
bool listed(const char* variable, const std::string& word) {
    const char* v = getenv(variable);
    if (!v) return true;
    std::string list = std::string(",") + v + ",";
    return list.find("," + word + ",") != std::string::npos;
}

void matches(int permap, int limit) {
    std::vector<double> times;
    int strongwins = 0, decided = 0, total = 0;
    double kills = 0.0, minutes = 0.0, corrections = 0.0;
    float stall = 0.0f;
    for (const char* map : MAPS) {
        if (!listed("BOT_BENCH_MAPS", map)) continue;
        for (int m = 0; m < permap; m++) {
            int strong = m % 2;  // the skill 3 team alternates between Blue and Green
            MatchFigures f = match(map, strong, limit);
            total++;
            printf("match %s #%d: skill 3 on %s, %s after %.0f s, %d kills, digs %d (pickaxe %d), builds %d, longest stall "
                   "%.1f s, %.2f corrections per bot-minute\n",
                   map, m + 1, strong ? "Green" : "Blue",
                   f.winner < 0 ? "no winner" : f.winner == strong ? "skill 3 won" : "skill 1 won", f.seconds, f.kills, f.digs,
                   f.picks, f.builds, f.stall, f.corrections / (8.0 * f.seconds / 60.0));
            fflush(stdout);
            if (f.winner >= 0) {
                times.push_back(f.seconds);
                decided++;
                strongwins += f.winner == strong;
            }
            kills += f.kills;
            minutes += f.seconds / 60.0;
            corrections += f.corrections;
            stall = std::max(stall, f.stall);
        }
    }
    printf("matches: %d, decided %d; median time to the winning capture %.0f s; %.1f kills per minute; longest time without "
           "progress %.1f s; %.2f corrections per bot-minute; skill 3 won %d of %d (%.0f %%)\n",
           total, decided, median(times), minutes > 0 ? kills / minutes : 0.0, stall,
           minutes > 0 ? corrections / (8.0 * minutes) : 0.0, strongwins, decided,
           decided ? 100.0 * strongwins / decided : 0.0);
}

// One bot alone on each map, skill 3, no enemies: the seconds it takes to reach the enemy
// Intel and to bring it home, the way alone without fights.
void solo(int limit) {
    for (const char* map : MAPS) {
        if (!listed("BOT_BENCH_MAPS", map)) continue;
        ServerProcess srv(1);
        if (!startserver(srv, map, 16)) continue;
        std::vector<std::unique_ptr<Bot>> bots;
        auto b = playbot(srv, 0, 3, 0);
        if (!b) continue;
        bots.push_back(std::move(b));
        Bot& bot = *bots[0];
        double taken = -1.0;
        auto start = Clock::now();
        auto done = [&] {
            if (taken < 0.0 && bot.play && bot.play->taken > 0)
                taken = std::chrono::duration<double>(Clock::now() - start).count();
            return bot.play && bot.play->wins[0] > 0;
        };
        double seconds = play(bots, limit, done);
        printf("solo %s: the Intel taken after %.0f s, %s after %.0f s; digs %d (pickaxe %d), builds %d, longest stall %.1f s\n",
               map, taken, bot.play && bot.play->wins[0] ? "captured" : "not captured", seconds, bot.play ? bot.play->digs : 0,
               bot.play ? bot.play->picks : 0, bot.play ? bot.play->builds : 0, bot.play ? bot.play->longest_stall : 0.0f);
        fflush(stdout);
        botdisconnect(bot, 100);
    }
}

double cpuseconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void crowd() {
    ServerProcess srv(3);
    if (!startserver(srv, "hills", 32)) return;
    std::vector<std::unique_ptr<Bot>> bots;
    for (int i = 0; i < 31; i++) {
        auto b = playbot(srv, i % 2, 2, i);
        if (b) bots.push_back(std::move(b));
    }
    play(bots, 5.0, [] { return false; });  // settle: first plans
    double cpu0 = cpuseconds();
    auto t0 = Clock::now();
    const double seconds = 60.0;
    play(bots, seconds, [] { return false; });
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = cpuseconds() - cpu0;
    printf("%zu playing bots in one process on hills: %.0f %% of one processor, %.0f MB resident\n", bots.size(),
           100.0 * cpu / wall, rsskb(getpid()) / 1024.0);
    for (auto& b : bots) botdisconnect(*b, 50);
}

}  // namespace

int main() {
    const char* parts = getenv("BOT_BENCH_PARTS");
    const bool planonly = parts && std::string(parts) == "plan";
    if (listed("BOT_BENCH_PARTS", "plan")) {
        NavScratch scratch;  // kept from plan to plan, as a bot keeps it
        {
            // The first plan sets the scratch up: once per bot, so timed apart.
            GameRand rand;
            auto w = worldcreate(&rand);
            NavPath path;
            auto t0 = Clock::now();
            navplan(w->map, 0, 0, MAP_DEPTH - 1, 1, 1, -1, NavRules{}, path, scratch);
            printf("planner scratch set up by the first plan: %.2f ms, %.1f MB\n",
                   std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                   scratch.columns.size() * sizeof(NavColumn) / 1048576.0);
        }
        for (const char* map : MAPS) planmap(map, planonly, scratch);
    }
    fflush(stdout);
    if (enet_initialize() != 0) return 1;
    if (listed("BOT_BENCH_PARTS", "crowd")) crowd();
    fflush(stdout);
    if (parts && listed("BOT_BENCH_PARTS", "walk"))
        for (const char* map : MAPS)
            if (listed("BOT_BENCH_MAPS", map)) walkmap(map);
    if (parts && listed("BOT_BENCH_PARTS", "walk") && listed("BOT_BENCH_MAPS", "flat")) walkmap("flat");
    if (parts && listed("BOT_BENCH_PARTS", "solo")) solo(envnumber("BOT_BENCH_LIMIT", 600));
    fflush(stdout);
    if (listed("BOT_BENCH_PARTS", "matches")) matches(envnumber("BOT_BENCH_MATCHES", 2), envnumber("BOT_BENCH_LIMIT", 600));
    enet_deinitialize();
    return 0;
}
