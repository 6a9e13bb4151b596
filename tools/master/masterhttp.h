// The master's read-only web side: GET / (the server list page) and GET /servers.json, 404
// for anything else. It runs on its own threads and serves the last published snapshot, so
// the ENet side never waits for a web client. A hostile client is bounded: connections per
// address and in total are capped (the excess is answered 503 and closed at once), a
// request must arrive within a few seconds and be small, and a connection serves one request.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct MasterSnapshot {
    std::string json;  // the /servers.json document, the same as the --json file
    std::string page;  // the / page
};

constexpr int HTTP_WORKERS = 8;             // connections served at the same time
constexpr int HTTP_MAX_CONNECTIONS = 128;   // served or waiting for a worker
constexpr int HTTP_MAX_PER_ADDRESS = 6;     // from one IPv4 address
constexpr int HTTP_REQUEST_SECONDS = 5;     // from accept until the whole request has arrived
constexpr int HTTP_CONNECTION_SECONDS = 15; // from accept until the answer has gone
constexpr size_t HTTP_MAX_BODY = 1024;      // bytes; GET requests carry none

class MasterHttp {
public:
    MasterHttp();
    ~MasterHttp();
    // Listens on TCP `port` on all interfaces (0: any free port) and starts the threads.
    // False with a message in `error` when the port cannot be opened.
    bool start(uint16_t port, std::string& error);
    uint16_t port() const { return bound; }
    void publish(std::shared_ptr<const MasterSnapshot> snapshot);
    void stop();

    class Pages;  // the routes (an httplib server whose sockets this class owns)

private:
    struct Waiting {
        int fd;
        uint32_t address;
        int64_t accepted_ms;
    };
    void acceptloop();
    void worker();
    void release(const Waiting& w);  // closes the socket and frees its places
    std::shared_ptr<const MasterSnapshot> snapshot();

    std::unique_ptr<Pages> pages;
    int listenfd = -1;
    int wake[2] = {-1, -1};
    uint16_t bound = 0;
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::mutex lock;  // guards everything below
    std::condition_variable ready;
    std::deque<Waiting> queue;
    std::set<int> serving;  // sockets a worker is answering; cut at stop so no worker lingers
    std::map<uint32_t, int> per_address;
    int connections = 0;
    bool stopping = false;
    std::shared_ptr<const MasterSnapshot> current;
};
