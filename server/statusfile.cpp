// The --status JSON snapshot.
#include "server/statusfile.h"

#include <nlohmann/json.hpp>

#include "server/atomicfile.h"
#include "server/print.h"
#include "server/log.h"


// Builds a JSON snapshot of the server and writes it to the status file at intervals.
// statusfiletick decides when a write is due and passes the text of statusjson to writefileatomic.
// Both work from the same now, so the time stamp, the uptime and the tick window agree.
std::string statusjson(const ServerState& s, int64_t now) {
    using nlohmann::json;
    // Made an array explicitly, so that an empty server gives [] and not null.
    json players = json::array();
    for (int p = 0; p < MAXPLAYERS; p++) {
        const Player& pl = s.players[p];
        // A player in use but not yet on a team is listed too, with team "-".
        if (!pl.ingame) continue;
        players.push_back({{"slot", p},
                           {"name", pl.name},
                           {"team", teamname(pl.team)},
                           {"score", pl.score},
                           {"rtt_ms", pl.connection ? pl.connection->roundTripTime : 0}});
    }
    TickSummary t = tickwindowsummary(s.status.ticks, now);
    char stamp[21];
    isotime(now, stamp);
    json doc = {{"time", stamp},
                {"name", s.server_info + 1},
                {"map", s.map_name},
                {"max_players", s.max_players},
                {"players", players},
                {"captures", {{"blue", s.objects.team_score[0]}, {"green", s.objects.team_score[1]}, {"limit", s.objects.cap_limit}}},
                {"uptime_s", now - s.started},
                {"tick_us", {{"ticks", t.ticks}, {"p50", t.p50}, {"p99", t.p99}, {"max", t.max}}}};
    // Player names are whatever bytes a client sent: anything that is not UTF-8 is replaced
    // rather than failing the snapshot.
    return doc.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

void statusfiletick(ServerState& s, int64_t now) {
    StatusFile& f = s.status;
    if (f.path.empty() || now < f.next_write) return;
    // Moved on before the write, so a failure at second 100 is retried at 105 and not on the next
    // tick.
    f.next_write = now + STATUS_SECONDS;
    std::string error;
    if (writefileatomic(f.path, statusjson(s, now), error)) {
        f.failing = false;
    } else if (!f.failing) {
        f.failing = true;
        servernotice(s, "\nCould not write the status file %s: %s\n", f.path.c_str(), error.c_str());
    }
}
