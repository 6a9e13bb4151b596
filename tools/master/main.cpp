// master: a small master server for tests and LAN games. It accepts game servers whose
// connect data is 17, records their server info and player counts, prints one line per
// change and, with --json FILE, rewrites FILE with the whole list after every change.
#include <enet/enet.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/protocol/ports.h"
#include "tools/master/masterlist.h"

namespace {

constexpr uint32_t CONNECT_DATA = 17;
constexpr size_t MAX_SERVERS = 256;
constexpr size_t MAX_PACKET = 64;  // the largest message a game server sends is 33 bytes

volatile std::sig_atomic_t stopping = 0;
void onsignal(int) { stopping = 1; }

struct Options {
    uint16_t port = MASTER_PORT;
    std::string json;
    long seconds = 0;  // 0: run until a signal
};

void usage(FILE* out) {
    fprintf(out,
            "usage: master [--port N] [--json FILE] [--seconds N]\n"
            "  --port N     UDP port to listen on (default %u; 0: any free port, printed once bound)\n"
            "  --json FILE  write the server list as JSON to FILE after every change\n"
            "  --seconds N  stop after N seconds (default: run until SIGINT or SIGTERM)\n",
            MASTER_PORT);
}

bool number(const char* text, long lo, long hi, long& out) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (!*text || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// 0: run; 1: --help; 2: a bad flag (message printed).
int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; i++) {
        std::string flag = argv[i];
        if (flag == "--help") return 1;
        if (i + 1 >= argc) {
            fprintf(stderr, "master: %s needs a value\n", flag.c_str());
            return 2;
        }
        const char* value = argv[++i];
        long v = 0;
        if (flag == "--port" && number(value, 0, 65535, v)) o.port = uint16_t(v);
        else if (flag == "--seconds" && number(value, 0, 1L << 30, v)) o.seconds = v;
        else if (flag == "--json") o.json = value;
        else {
            fprintf(stderr, "master: bad flag or value: %s %s\n", flag.c_str(), value);
            return 2;
        }
    }
    return 0;
}

void writejson(const Options& o, const MasterList& list) {
    if (o.json.empty()) return;
    std::string tmp = o.json + ".tmp";
    FILE* f = fopen(tmp.c_str(), "w");
    if (!f) {
        fprintf(stderr, "master: cannot write %s: %s\n", tmp.c_str(), strerror(errno));
        return;
    }
    std::string doc = masterlistjson(list);
    bool ok = fwrite(doc.data(), 1, doc.size(), f) == doc.size();
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), o.json.c_str()) != 0)
        fprintf(stderr, "master: cannot write %s: %s\n", o.json.c_str(), strerror(errno));
}

void printentry(const char* what, const MasterEntry& e) {
    printf("%s %s maxplayers %d players %d name \"%s\"\n", what, masteraddress(e.host, e.port).c_str(),
           e.maxplayers, e.players, e.name.c_str());
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int parsed = parse(argc, argv, o);
    if (parsed == 1) {
        usage(stdout);
        return 0;
    }
    if (parsed == 2) {
        usage(stderr);
        return 2;
    }
    if (enet_initialize() != 0) {
        fprintf(stderr, "master: cannot initialise ENet\n");
        return 1;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = o.port;
    ENetHost* host = enet_host_create(&address, MAX_SERVERS, 1, 0, 0);
    if (!host || enet_host_compress_with_range_coder(host) != 0) {
        fprintf(stderr, "master: cannot listen on UDP port %u\n", o.port);
        if (host) enet_host_destroy(host);
        enet_deinitialize();
        return 1;
    }
    host->maximumPacketSize = MAX_PACKET;
    host->maximumWaitingData = MAX_PACKET * 4;
    std::signal(SIGINT, onsignal);
    std::signal(SIGTERM, onsignal);
    printf("master: listening on UDP port %u\n", host->address.port);
    fflush(stdout);

    MasterList list;
    writejson(o, list);
    time_t started = time(nullptr);
    while (!stopping && (o.seconds == 0 || time(nullptr) - started < o.seconds)) {
        ENetEvent ev;
        if (enet_host_service(host, &ev, 100) <= 0) continue;
        int64_t now = time(nullptr);
        ENetPeer* peer = ev.peer;
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (ev.data != CONNECT_DATA) {
                printf("refused %s (connect data %u)\n", masteraddress(peer->address.host, peer->address.port).c_str(),
                       ev.data);
                fflush(stdout);
                enet_peer_reset(peer);
                break;
            }
            printentry("connected", list.entries[masterlistadd(list, peer->address.host, peer->address.port, now)]);
            writejson(o, list);
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            MasterMessage m = masterlistreceive(list, peer->address.host, peer->address.port, ev.packet->data,
                                                ev.packet->dataLength, now);
            enet_packet_destroy(ev.packet);
            if (m == MasterMessage::ignored) break;
            for (const auto& e : list.entries)
                if (e.host == peer->address.host && e.port == peer->address.port)
                    printentry(m == MasterMessage::info ? "info" : "count", e);
            writejson(o, list);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            if (masterlistremove(list, peer->address.host, peer->address.port)) {
                printf("disconnected %s\n", masteraddress(peer->address.host, peer->address.port).c_str());
                fflush(stdout);
                writejson(o, list);
            }
            break;
        default:
            break;
        }
    }
    // Say goodbye to every registered server so each one notices at once, not by time-out.
    for (size_t i = 0; i < host->peerCount; i++)
        if (host->peers[i].state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect(&host->peers[i], 0);
    enet_host_flush(host);
    ENetEvent ev;
    auto deadline = time(nullptr) + 1;
    while (time(nullptr) <= deadline) {
        int got = enet_host_service(host, &ev, 50);
        if (got < 0) break;
        if (got > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    enet_host_destroy(host);
    enet_deinitialize();
    return 0;
}
