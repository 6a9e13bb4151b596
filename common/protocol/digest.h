// The version digest: the CRC-32 of the whole client program file as ENet's enet_crc32 returns
// it for one buffer (already in network byte order). A client's connect data must equal the
// server's digest of its copy of the client program.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t versiondigest(const uint8_t* data, size_t len);

// Reads the whole file at path and stores its digest in digest. Returns 1, or 0 when the file
// cannot be opened or read (digest unchanged).
int versiondigestfile(const char* path, uint32_t& digest);
