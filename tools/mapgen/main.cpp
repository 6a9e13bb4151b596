// mapgen-write: writes one generated map as a VXL file (used by the build for the shipped maps).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/protocol/bigalloc.h"
#include "common/world/mapgen.h"

// Flags are read in pairs, and both a seed of zero or more and an output path are required. The
// whole map is generated in memory before the file is opened, so a failed generation leaves an
// existing file untouched. Exit status is 2 for bad usage, 1 for a failure.
int main(int argc, char** argv) {
    long seed = -1;
    const char* out = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--seed")) seed = strtol(argv[i + 1], nullptr, 10);
        else if (!strcmp(argv[i], "-o")) out = argv[i + 1];
    }
    if (seed < 0 || !out) {
        fprintf(stderr, "usage: mapgen-write --seed N -o FILE.vxl\n");
        return 2;
    }
    auto bytes = bigalloc<uint8_t>(GENMAP_MAX_BYTES);
    GameRand rand;
    size_t len = bytes ? genmap(uint32_t(seed), rand, bytes.get()) : 0;
    if (!len) {
        fprintf(stderr, "mapgen-write: no memory to generate a map\n");
        return 1;
    }
    FILE* f = fopen(out, "wb");
    // fclose belongs to the test because buffered bytes may be written only then.
    if (!f || fwrite(bytes.get(), 1, len, f) != len || fclose(f) != 0) {
        fprintf(stderr, "mapgen-write: cannot write %s: %s\n", out, strerror(errno));
        return 1;
    }
    return 0;
}
