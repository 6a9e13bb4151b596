// Fuzz target for map input: the validator and, when it accepts, mapfinish. Input: bytes 0..2
// (18 bits, little-endian) the column index where the input's columns go, then the bytes of
// those columns; the columns before and after are a plain bottom column, so most inputs make
// a whole map that mapfinish then builds. Nothing may read or write outside the pool.
// The filler column stores no colour (level 63 solid and unstored, which the validator
// accepts), so that mapfinish spends its time on the input's columns and their neighbours.
// One world serves every input: mapfinish rebuilds everything a map load sets, and the game
// rand is reset. Now and then (every input when BRICKMIRE_FUZZ_CHECK is set) the input is
// loaded again into a freshly made world and the two maps must be the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/world/map.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

constexpr uint8_t FILLER[4] = {0, 63, 62, 0};

// Loads the map the input describes into w; returns 1 when it was valid and finished.
int load(World& w, const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> filler = [] {
        std::vector<uint8_t> f;
        for (int i = 0; i < MAP_COLUMNS; i++) f.insert(f.end(), FILLER, FILLER + 4);
        return f;
    }();
    const size_t start = (data[0] | data[1] << 8 | data[2] << 16) & (MAP_COLUMNS - 1);
    data += 3, size -= 3;
    // Whole columns at the front of the input: the filler after them takes the map to 262,144.
    size_t columns = 0;
    for (size_t off = 0, len = 0; off < size && colvalidate(data + off, size - off, &len, nullptr); off += len)
        columns++;
    size_t after = MAP_COLUMNS - start - std::min(columns, MAP_COLUMNS - start);

    mapclear(w.map);
    mapappend(w.map, filler.data(), start * 4);
    if (!mapappend(w.map, data, size)) return 0;
    mapappend(w.map, filler.data(), after * 4);
    MapError err;
    if (!mapvalidate(w.map, &err)) return 0;
    mapfinish(w);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static GameRand rand;
    static std::unique_ptr<World> w = worldcreate(&rand);
    rand = GameRand{};
    int finished = load(*w, data, size);
    if (fuzzcheckdue()) {
        GameRand freshrand;
        std::unique_ptr<World> fresh = worldcreate(&freshrand);
        const VoxelMap &a = w->map, &b = fresh->map;
        if (load(*fresh, data, size) != finished || a.loaded != b.loaded ||
            (finished && (a.cursor != b.cursor || memcmp(a.column, b.column, sizeof a.column) != 0 ||
                          memcmp(a.bitmap, b.bitmap, sizeof a.bitmap) != 0 || !samemap(a, b)))) {
            fprintf(stderr, "vxl_fuzz: the outcome depends on earlier inputs\n");
            abort();
        }
    }
    return 0;
}
