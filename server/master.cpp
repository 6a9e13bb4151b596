// Master-server registration: connect with data 17, send the server info, then keep the
// player count up to date. The game never depends on this connection.
#include "server/master.h"

#include "common/protocol/packet.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

#include "common/protocol/serverinfo.h"

namespace {

// Name lookup first; a text that gives no IPv4 address by name is tried as a dotted address.
bool resolve(const std::string& hostname, uint32_t& host) {
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostname.c_str(), nullptr, &hints, &found) == 0 && found) {
        // s_addr is in network byte order, which is also what ENetAddress.host holds.
        host = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(found);
        return true;
    }
    in_addr a{};
    if (inet_pton(AF_INET, hostname.c_str(), &a) == 1) {
        host = a.s_addr;
        return true;
    }
    return false;
}

// Returns 1 once ENet has taken the packet, which it then owns and frees; a refused packet still
// belongs to this function and is destroyed here.
int sendreliable(MasterState& m, const void* data, size_t len) {
    if (!m.peer) return 0;
    ENetPacket* p = packetcreate(data, len, ENET_PACKET_FLAG_RELIABLE);
    if (!p) return 0;
    if (enet_peer_send(m.peer, 0, p) != 0) {
        enet_packet_destroy(p);
        return 0;
    }
    return 1;
}

}  // namespace

int masterconnect(MasterState& m, const std::string& hostname, uint16_t port) {
    // No address means that nobody can connect to this host; it has one peer, one channel and no
    // bandwidth limit.
    m.host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!m.host) return 1;
    if (enet_host_compress_with_range_coder(m.host) != 0) return 1;
    ENetAddress address{};
    if (!resolve(hostname, address.host)) return 1;
    address.port = port;
    m.peer = enet_host_connect(m.host, &address, 1, MASTER_CONNECT_DATA);
    if (!m.peer) return 1;
    enet_peer_ping_interval(m.peer, MASTER_PING_MS);
    ENetEvent event;
    // Only the first event counts: a time-out, an error or anything but a connect is a failure.
    if (enet_host_service(m.host, &event, MASTER_WAIT_MS) <= 0) return 1;
    if (event.type == ENET_EVENT_TYPE_CONNECT) return 0;
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    return 1;
}

int mastersendinfo(MasterState& m, int maxplayers, const char* name, uint16_t gameport) {
    uint8_t msg[SERVERINFO_MAX];
    return sendreliable(m, msg, serverinfoencode(msg, maxplayers, name, gameport));
}

int masterservice(MasterState& m) {
    if (!m.host) return 0;
    int disconnected = 0;
    ENetEvent event;
    // A wait of 0 ms makes this drain what is there without holding up the tick.
    while (enet_host_service(m.host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            disconnected = 1;
            m.peer = nullptr;  // ENet has released it; it is never reconnected
        }
    }
    return disconnected;
}

int masterupdate(MasterState& m, uint32_t now, int player_count) {
    // next_update starts at 0, so the first change goes out at once. An update at second 1000 sets
    // it to 1010, and the next can go at 1011.
    if (!m.count_changed || now <= m.next_update) return 0;
    int sent = 0;
    if (m.peer) {
        uint8_t count = uint8_t(player_count);
        sent = sendreliable(m, &count, 1);
    }
    m.next_update = now + MASTER_UPDATE_SECONDS;
    m.count_changed = 0;
    return sent;
}

void masterdisconnect(MasterState& m) {
    // masterservice clears the peer when the master has already gone, and then there is nobody to
    // say goodbye to.
    if (!m.host || !m.peer) return;
    enet_peer_disconnect(m.peer, 0);
    ENetEvent event;
    for (;;) {
        if (enet_host_service(m.host, &event, MASTER_WAIT_MS) <= 0) {
            // No answer came in time, or the service call failed: the peer is dropped locally
            // without telling the other side.
            enet_peer_reset(m.peer);
            break;
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) break;
        // Packets sent before the master saw the request can still arrive; they are freed and the
        // wait goes on.
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    m.peer = nullptr;
}

void masterdestroy(MasterState& m) {
    if (m.host) enet_host_destroy(m.host);
    m.host = nullptr;
    // The peer lives in memory owned by the host, so the pointer must not outlive it. With both
    // cleared, a second call does nothing.
    m.peer = nullptr;
}
