// Tick timing lines of --stats.
#include "server/tickstats.h"

int tickstatsopen(TickStats& t, const char* path) {
    t = TickStats{};
    t.file = fopen(path, "w");
    return t.file != nullptr;
}

static void writesecond(TickStats& t) {
    if (!t.file || t.count == 0) return;
    fprintf(t.file, "%lld %d", static_cast<long long>(t.second), t.count);
    for (int i = 0; i < t.count; i++) fprintf(t.file, " %u", t.us[i]);
    fputc('\n', t.file);
    fflush(t.file);  // readers follow the file while the server runs
    t.count = 0;
}

void tickstatsadd(TickStats& t, int64_t second, uint32_t us) {
    if (!t.file) return;
    if (second != t.second) {
        writesecond(t);
        t.second = second;
    }
    if (t.count < TICKSTATS_MAX) t.us[t.count++] = us;
}

void tickstatsclose(TickStats& t) {
    writesecond(t);
    if (t.file) fclose(t.file);
    t.file = nullptr;
}
