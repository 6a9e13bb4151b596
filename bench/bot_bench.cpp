// Playing bots: a path plan across a whole shipped map, bot-only 4-against-4 matches with a
// capture limit of one on every shipped map (skill 3 against skill 1), and 31 playing bots in
// one process (processor time and resident memory). Prints its figures; asserts nothing.
// BOT_BENCH_MATCHES (default 2) sets the matches per map, BOT_BENCH_LIMIT (default 600) the
// seconds a match may last, BOT_BENCH_MAPS (a comma-separated list, default every shipped map)
// the maps of the matches and BOT_BENCH_PARTS (any of plan, crowd, matches; default all) the
// parts that run, so several processes can share the matches out.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/world/pieces.h"
#include "tests/e2e/server/serverprocess.h"
#include "tools/bot/bot.h"
#include "tools/bot/play.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const MAPS[] = {"hills", "river", "valley"};

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int envnumber(const char* name, int fallback) {
    const char* v = getenv(name);
    return v && atoi(v) > 0 ? atoi(v) : fallback;
}

void planacross(const char* map) {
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
    NavScratch scratch;
    std::vector<double> ms;
    int found = 0, steps = 0, expanded = 0;
    for (int y = 136; y < 384; y += 16) {
        int sx = 8, gx = 503;
        int sz = coltop(w->map, sx, y), gz = coltop(w->map, gx, 511 - y);
        NavRules rules;
        NavPath path;
        auto t0 = Clock::now();
        bool ok = navplan(w->map, sx, y, sz, gx, 511 - y, gz, rules, path, scratch);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        found += ok;
        steps = std::max(steps, static_cast<int>(path.steps.size()));
        expanded = std::max(expanded, path.expanded);
    }
    printf("plan across %s (x 8 -> 503): %d of %zu found, median %.2f ms, max %.2f ms, up to %d steps, %d places expanded\n",
           map, found, ms.size(), median(ms), *std::max_element(ms.begin(), ms.end()), steps, expanded);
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
    if (enet_initialize() != 0) return 1;
    if (listed("BOT_BENCH_PARTS", "plan"))
        for (const char* map : MAPS) planacross(map);
    fflush(stdout);
    if (listed("BOT_BENCH_PARTS", "crowd")) crowd();
    fflush(stdout);
    if (listed("BOT_BENCH_PARTS", "matches")) matches(envnumber("BOT_BENCH_MATCHES", 2), envnumber("BOT_BENCH_LIMIT", 600));
    enet_deinitialize();
    return 0;
}
