// Fuzz target for the server's console: arbitrary key bytes typed into a running server whose
// slots 0..7 are in use as the first input byte says. The typed line must stay within its
// 63 characters and terminated, and a kick (or ban) may only free a slot that was in use.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "server/console.h"
#include "server/join.h"
#include "server/state.h"

// A folder of the fuzzer's own for the ban list a typed "ban" rewrites, removed at exit.
struct BanFolder {
    std::string path;
    BanFolder() {
        char folder[] = "/tmp/brickmire-console-fuzz-XXXXXX";
        if (mkdtemp(folder)) path = folder;
    }
    ~BanFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

static ServerState& fuzzserver() {
    static BanFolder bans;
    static std::unique_ptr<ServerState> s = [] {
        auto st = servercreate();
        st->out = fopen("/dev/null", "w");
        st->max_players = 32;
        if (!bans.path.empty()) st->bans_path = bans.path + "/bans.txt";
        return st;
    }();
    return *s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ServerState& s = fuzzserver();
    for (int p = 0; p < MAXPLAYERS; p++) {
        if (s.players[p].ingame) {
            s.players[p].ingame = 0;
            s.player_count--;
        }
        if (p < 8 && (data[0] >> p & 1)) slotopen(s, p, nullptr);
    }
    s.console_len = 0;
    s.console_line[0] = 0;
    s.quit = 0;
    s.bans.bans.clear();
    s.banned_host = 0;
    for (size_t i = 1; i < size; i++) {
        int before = s.player_count;
        consolekey(s, data[i]);
        if (s.console_len < 0 || s.console_len > CONSOLE_LINE) abort();
        if (strlen(s.console_line) != static_cast<size_t>(s.console_len)) {
            // A typed zero byte is ignored, so the length always matches the text.
            abort();
        }
        if (s.player_count < before - 1 || s.player_count > before) abort();
    }
    return 0;
}
