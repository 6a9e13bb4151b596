// Every ENet packet of both programs and the tools is made here. ENet's range coder reads the
// data of every packet it compresses, also of an empty one, and so crashes the sender: an
// empty message is never handed to ENet (there is no empty message in the protocol).
#pragma once
#include <enet/enet.h>

#include <cstddef>
#include <cstdint>

// A packet holding a copy of data, or nullptr when len is 0 or ENet has no memory.
inline ENetPacket* packetcreate(const void* data, size_t len, uint32_t flags) {
    if (len == 0) return nullptr;
    return enet_packet_create(data, len, flags);
}
