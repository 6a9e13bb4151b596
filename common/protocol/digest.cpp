// The version digest through ENet's own CRC-32, so both programs agree with any ENet build.
#include "common/protocol/digest.h"

#include <enet/enet.h>

#include <cstdio>
#include <vector>

uint32_t versiondigest(const uint8_t* data, size_t len) {
    ENetBuffer buf;
    buf.data = const_cast<uint8_t*>(data);
    buf.dataLength = len;
    return enet_crc32(&buf, 1);
}

int versiondigestfile(const char* path, uint32_t& digest) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) return 0;
    digest = versiondigest(bytes.data(), bytes.size());
    return 1;
}
