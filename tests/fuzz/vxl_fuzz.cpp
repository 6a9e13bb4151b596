// Fuzz target for map input: the bytes are the first columns of a map (the rest of the
// 262,144 columns are filled with a plain bottom column), validated and, when accepted,
// finished. Nothing may read or write outside the pool, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GameRand rand;
    static std::unique_ptr<World> w = worldcreate(&rand);
    static const std::vector<uint8_t> filler = [] {
        std::vector<uint8_t> f;
        for (int i = 0; i < MAP_COLUMNS; i++) f.insert(f.end(), {0, 63, 63, 0, 1, 2, 3, 0});
        return f;
    }();
    mapclear(w->map);
    if (!mapappend(w->map, data, size)) return 0;
    mapappend(w->map, filler.data(), filler.size());
    MapError err;
    if (mapvalidate(w->map, &err)) mapfinish(*w);
    return 0;
}
