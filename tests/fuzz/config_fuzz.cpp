// Feeds arbitrary config.ini contents to the key readers; each result must stay within its
// key's limits and no read may go past a buffer. Input: byte 0 picks the reader (0..10 one
// of them, 11 every reader in turn), the rest is the file. Each reader opens and reads the
// file itself, so running one per input instead of all eleven makes an input about ten times
// cheaper, and every reader still gets its share of the inputs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/protocol/config.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

void readkey(const char* p, int which) {
    char text[CONFIG_VALUE];
    switch (which) {
    case 0: confname(p, text), check(strlen(text) <= NAMELEN - 1); break;
    case 1: confmaster(p, text), check(strlen(text) <= CONFIG_LINE); break;
    case 2: check(confxres(p) <= MAX_XRES); break;
    case 3: check(confyres(p) <= MAX_YRES); break;
    case 4: { int v = confvol(p); check(v >= 0 && v <= MAX_VOL); } break;
    case 5: { int v = confcaplimit(p); check(v >= MIN_CAPLIMIT && v <= MAX_CAPLIMIT); } break;
    case 6: { int v = confport(p); check(v >= 1 && v <= 65535); } break;
    case 7: { int v = confmasterport(p); check(v >= 1 && v <= 65535); } break;
    case 8: check(confinverty(p) <= 1); break;
    case 9: check(conffullscreen(p) <= 1); break;
    case 10: {
        // The raw lookup, with a key taken from the file's first word.
        char key[CONFIG_VALUE] = {};
        FILE* f = fopen(p, "r");
        if (f) {
            if (fscanf(f, "%63s", key) != 1) key[0] = 0;
            fclose(f);
        }
        if (configread(p, key, text)) check(strlen(text) <= CONFIG_LINE);
    } break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // One file in memory (tmpfs) for the whole run, rewritten for each input and removed at
    // exit. A plain path: opening /proc/self/fd/N walks procfs, which cost more than the rest.
    static std::string path;
    static int fd = [] {
        char name[] = "/dev/shm/brickmire-config-fuzz-XXXXXX";
        int f = mkstemp(name);
        path = name;
        atexit([] { unlink(path.c_str()); });
        return f;
    }();
    const size_t len = size - 1;
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, len, 0) != static_cast<ssize_t>(len)) abort();
    const int which = data[0] % 12;
    if (which < 11) readkey(path.c_str(), which);
    else
        for (int k = 0; k < 11; k++) readkey(path.c_str(), k);
    return 0;
}
