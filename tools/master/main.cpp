// master: the master server that lists running games. It accepts game servers whose connect
// data is 17 (up to 4,095 at once), keeps their server info and player counts in memory,
// prints one line per change and, at most once a second when something changed, publishes
// the list: rewritten into the --json FILE (atomically) and served by the --http page.
#include <enet/enet.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "common/protocol/ports.h"
#include "common/protocol/serverinfo.h"
#include "tools/master/masterhttp.h"
#include "tools/master/masterlist.h"
#include "tools/master/masterpage.h"

namespace {

constexpr uint32_t CONNECT_DATA = 17;
constexpr size_t MAX_SERVERS = 4095;          // the most peers one ENet host can hold
constexpr size_t MAX_PACKET = 64;             // the largest message a game server sends is 35 bytes
constexpr auto PUBLISH_EVERY = std::chrono::seconds(1);
constexpr auto SERVICE_PACE = std::chrono::milliseconds(20);
constexpr int MAX_SERVICE_CALLS = 256;       // per pass of the loop, while connects and disconnects come

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t stopping = 0;
void onsignal(int) { stopping = 1; }

struct Options {
    uint16_t port = MASTER_PORT;
    std::string json;
    long seconds = 0;  // 0: run until a signal
    long http = -1;    // TCP port of the web page; -1: no web page
};

void usage(FILE* out) {
    fprintf(out,
            "usage: master [--port N] [--json FILE] [--http PORT] [--seconds N]\n"
            "  --port N     UDP port game servers register on (default %d; 0: any free port, printed once bound)\n"
            "  --json FILE  keep FILE holding the server list as JSON (rewritten at most once a second)\n"
            "  --http PORT  serve the server list page (/) and /servers.json on TCP PORT, all\n"
            "               interfaces (0: any free port; default: no web page)\n"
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
        else if (flag == "--http" && number(value, 0, 65535, v)) o.http = v;
        else if (flag == "--json") o.json = value;
        else {
            fprintf(stderr, "master: bad flag or value: %s %s\n", flag.c_str(), value);
            return 2;
        }
    }
    return 0;
}

void writejson(const std::string& path, const std::string& doc) {
    if (path.empty()) return;
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "w");
    if (!f) {
        fprintf(stderr, "master: cannot write %s: %s\n", tmp.c_str(), strerror(errno));
        return;
    }
    bool ok = fwrite(doc.data(), 1, doc.size(), f) == doc.size();
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0)
        fprintf(stderr, "master: cannot write %s: %s\n", path.c_str(), strerror(errno));
}

// Builds the JSON document and the page once, for the file and for every web request.
void publish(const Options& o, const MasterList& list, MasterHttp* http) {
    auto snapshot = std::make_shared<MasterSnapshot>();
    std::vector<const MasterEntry*> games = masterlistgames(list);
    snapshot->json = masterlistjson(games);
    if (http) snapshot->page = masterpage(games);
    writejson(o.json, snapshot->json);
    if (http) http->publish(std::move(snapshot));
}

void printentry(const char* what, const MasterEntry& e) {
    printf("%s %s maxplayers %d players %d name \"%s\"\n", what, mastergameaddress(e).c_str(), e.maxplayers,
           e.players, e.name.c_str());
    fflush(stdout);
}

// Applies one ENet event to the list; true when the list changed.
bool handle(ENetHost* host, const ENetEvent& ev, MasterList& list) {
    ENetPeer* peer = ev.peer;
    uint32_t id = uint32_t(peer - host->peers);
    std::string from = masteraddress(peer->address.host, peer->address.port);
    int64_t now = time(nullptr);
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
        if (ev.data != CONNECT_DATA) {
            printf("refused %s (connect data %u)\n", from.c_str(), ev.data);
            fflush(stdout);
            enet_peer_reset(peer);
            return false;
        }
        enet_peer_ping_interval(peer, MASTER_PING_MS);
        masterlistadd(list, id, peer->address.host, peer->address.port, now);
        printf("connected %s\n", from.c_str());
        fflush(stdout);
        return false;  // listed once its server info has arrived
    case ENET_EVENT_TYPE_RECEIVE: {
        MasterMessage m = masterlistreceive(list, id, ev.packet->data, ev.packet->dataLength, now);
        enet_packet_destroy(ev.packet);
        if (m == MasterMessage::ignored) return false;
        printentry(m == MasterMessage::info ? "info" : "count", list.entries[id]);
        return true;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        if (!masterlistremove(list, id)) return false;
        printf("disconnected %s\n", from.c_str());
        fflush(stdout);
        return true;
    default:
        return false;
    }
}

// Say goodbye to every registered server so each one notices at once, not by time-out.
void farewell(ENetHost* host) {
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
    std::unique_ptr<MasterHttp> http;
    if (o.http >= 0) {
        http = std::make_unique<MasterHttp>();
        std::string error;
        if (!http->start(uint16_t(o.http), error)) {
            fprintf(stderr, "master: %s\n", error.c_str());
            enet_host_destroy(host);
            enet_deinitialize();
            return 1;
        }
    }
    std::signal(SIGINT, onsignal);
    std::signal(SIGTERM, onsignal);
    printf("master: listening on UDP port %u\n", host->address.port);
    if (http) printf("master: serving the server list on TCP port %u\n", http->port());
    fflush(stdout);

    MasterList list;
    publish(o, list, http.get());
    bool changed = false;
    auto published = Clock::now();
    time_t started = time(nullptr);
    while (!stopping && (o.seconds == 0 || time(nullptr) - started < o.seconds)) {
        // Every service call walks all peers twice, and a blocking one returns at each
        // datagram (thousands a second of keep-alives with a full list), so the loop takes
        // what has arrived at a steady pace instead: one service call reads the waiting
        // datagrams and the events it queued are taken without another walk. A connect or
        // disconnect ends ENet's reading early, so after one the host is serviced again.
        std::this_thread::sleep_for(SERVICE_PACE);
        for (int calls = 0; calls < MAX_SERVICE_CALLS; calls++) {
            ENetEvent ev;
            if (enet_host_service(host, &ev, 0) <= 0) break;
            bool cut = ev.type == ENET_EVENT_TYPE_CONNECT || ev.type == ENET_EVENT_TYPE_DISCONNECT;
            changed = handle(host, ev, list) || changed;
            while (enet_host_check_events(host, &ev) > 0) changed = handle(host, ev, list) || changed;
            if (!cut) break;
        }
        if (changed && Clock::now() - published >= PUBLISH_EVERY) {
            publish(o, list, http.get());
            published = Clock::now();
            changed = false;
        }
    }
    if (http) http->stop();
    farewell(host);
    enet_host_destroy(host);
    enet_deinitialize();
    return 0;
}
