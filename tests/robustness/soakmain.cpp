// soak: the real server with 31 mixed-behaviour bots (some leaving and rejoining) for a given
// time. Every 10 s it prints the tick-time percentiles of that stretch and the server's
// resident memory; at the end the whole run after warm-up, the memory drift, and every
// long-running bot's map digest beside a freshly joined bot's. Exit 0 when the server is still
// running and every map agrees.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crowd.h"
#include "serverwatch.h"

int main(int argc, char** argv) {
    long seconds = argc > 1 ? strtol(argv[1], nullptr, 10) : 300;
    if (argc > 2 || seconds < 20) {
        fprintf(stderr, "usage: soak [SECONDS]   (at least 20; default 300)\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (enet_initialize() != 0) return 1;
    int status = 1;
    {
        ServerProcess srv;
        if (!startwithstats(srv, 32)) {
            fprintf(stderr, "soak: the server did not start\n%s", srv.output().c_str());
            return 1;
        }
        pid_t pid = srv.processid();
        Crowd crowd;
        crowd.host = "127.0.0.1";
        crowd.port = srv.port;
        crowd.digest = srv.digest;
        crowd.waitms = 10000;  // a busy machine (CI) may be slow to hand out a map
        int joined = crowdstart(crowd, 31, 6);
        printf("soak: %d of 31 bots joined; running %ld s\n", joined, seconds);
        // Warm-up: the first tenth of the run, at least 10 s, is left out of the figures.
        long warmup = std::max(10L, seconds / 10);
        long rss_warm = -1, rss_max = 0, rss_last = 0;
        size_t window = 0;
        crowdrun(crowd, static_cast<double>(seconds), [&](double elapsed) {
            long t = static_cast<long>(elapsed + 0.5);
            long rss = rsskb(pid);
            rss_last = rss;
            if (t == warmup) rss_warm = rss;
            if (t >= warmup) rss_max = std::max(rss_max, rss);
            if (t % 10 != 0) return;
            auto lines = readtickstats(statspath(srv));
            TickSummary w = ticksummary(lines, std::min(window, lines.size()));
            window = lines.empty() ? 0 : lines.size() - 1;
            printf("%5ld s  bots %2d  rss %6ld kB  %s\n", t, crowdconnected(crowd), rss, tickline(w).c_str());
        });
        crowdquiet(crowd, CROWD_SETTLE_MS);
        bool alive = srv.running();
        auto lines = readtickstats(statspath(srv));
        TickSummary all = ticksummary(lines, std::min(static_cast<size_t>(warmup), lines.size()));
        printf("soak: %ld s with %d bots connected at the end; %d behaviour changes, %d leaves, %d rejoins, %d failed joins\n",
               seconds, crowdconnected(crowd), crowd.switches, crowd.leaves, crowd.rejoins, crowd.failed_joins);
        printf("soak: after warm-up (%ld s): %s\n", warmup, tickline(all).c_str());
        if (rss_warm > 0)
            printf("soak: server memory %ld kB after warm-up, %ld kB at most after it, %ld kB at the end: drift %+.1f%%\n",
                   rss_warm, rss_max, rss_last, 100.0 * (rss_last - rss_warm) / rss_warm);
        std::string out = srv.output();
        auto lines_with = [&](const char* word) {
            size_t n = 0;
            for (size_t at = out.find(word); at != std::string::npos; at = out.find(word, at + 1)) n++;
            return n;
        };
        printf("soak: the server printed %zu kicks and %zu disconnects\n", lines_with(" kicked\n"),
               lines_with(" disconnected\n"));
        std::string report;
        int agree = crowdmapsagree(crowd, report);
        fputs(report.c_str(), stdout);
        printf("soak: maps %s\n", agree == 1 ? "agree" : "DISAGREE");
        crowdstop(crowd);
        if (!alive) printf("soak: the server stopped during the run\n%s", srv.output().c_str());
        status = alive && agree == 1 && joined == 31 ? 0 : 1;
        srv.type("quit\r");
        if (srv.wait(5000) != 0) status = 1;
    }
    enet_deinitialize();
    return status;
}
