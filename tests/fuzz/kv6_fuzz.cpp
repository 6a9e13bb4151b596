// Fuzz target for the KV6 model loader: any bytes must be refused with a reason or give a
// model whose counts and heights stay inside its own block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/render/renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* reason = nullptr;
    KV6Model* m = kv6frombytes(data, size, &reason);
    if (!m) {
        if (!reason) std::abort();
        return 0;
    }
    uint64_t total = 0;
    for (int x = 0; x < m->xsiz; x++) total += m->xlen[x];
    if (total != uint64_t(m->numvoxs)) std::abort();
    for (int i = 0; i < m->numvoxs; i++)
        if (m->voxels[i].z >= m->zsiz) std::abort();
    freekv6(m);
    return 0;
}
