// Fuzz target for the column decoder: any column the validator accepts must decode to a span
// list, and compressing that list again must give a valid column with the same runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GameRand rand;
    static std::unique_ptr<World> w = worldcreate(&rand);
    size_t len = 0;
    if (size > COLUMN_BYTES_MAX || !colvalidate(data, size, &len, nullptr)) return 0;
    if (size_t(colbytes(data)) != len) std::abort();

    // Column (0, 0) becomes the fuzzed column, so the compressor reads its colours.
    std::memcpy(w->map.pool + 1, data, len);
    w->map.column[0] = 4;
    int own[SPAN_LIST_INTS], again[SPAN_LIST_INTS];
    colunpack(data, own);
    for (int z = 0; z < MAP_DEPTH; z++) voxsurface(w->map, 0, 0, z);
    const int solid[] = {0, 64};
    int packed = colpack(*w, own, solid, solid, solid, solid, 0, 0);
    size_t packedlen = 0;
    if (!colvalidate(w->edit.work, size_t(packed), &packedlen, nullptr) || packedlen != size_t(packed))
        std::abort();
    colunpack(w->edit.work, again);
    for (int i = 0;; i++) {
        if (own[i] != again[i]) std::abort();
        if (own[i] == 64 && (i & 1)) break;
    }
    return 0;
}
