// The master's web side (see masterhttp.h). This file owns the sockets: it accepts, caps
// and times connections itself and hands each one, as a stream with deadlines, to an
// httplib server that parses the request, routes it and writes the answer.
#include "tools/master/masterhttp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <httplib.h>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds on the steady clock, so a change of the system time moves no deadline. Accept times
// and deadlines are compared with this value and must come from it too.
int64_t nowms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

const char REFUSED_ANSWER[] = "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

// A connection with two deadlines: one for the request to arrive, one for the answer to go.
// Sockets are non-blocking, so no call waits past its deadline.
class DeadlineStream : public httplib::Stream {
public:
    // Both deadlines are absolute nowms() values, not durations. The stream only borrows the
    // socket; release() closes it.
    DeadlineStream(int fd, int64_t request_by, int64_t done_by) : fd(fd), request_by(request_by), done_by(done_by) {}

    bool is_readable() const override { return waitfor(POLLIN, request_by); }
    bool is_writable() const override { return waitfor(POLLOUT, done_by); }

    // Poll may report data that recv then does not find, so EAGAIN and EINTR go round again under
    // the same deadline. Bytes that trickle in therefore never extend the time for the request. 0
    // means the client closed its side.
    ssize_t read(char* ptr, size_t size) override {
        for (;;) {
            if (!waitfor(POLLIN, request_by)) return -1;
            ssize_t n = recv(fd, ptr, size, 0);
            if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return n;
        }
    }
    ssize_t write(const char* ptr, size_t size) override {
        for (;;) {
            if (!waitfor(POLLOUT, done_by)) return -1;
            // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE, which
            // by default ends the whole process.
            ssize_t n = send(fd, ptr, size, MSG_NOSIGNAL);
            if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return n;
        }
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { name(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { name(getsockname, ip, port); }
    socket_t socket() const override { return fd; }

private:
    // The time left is worked out anew each round, so interrupting signals cannot stretch the
    // wait. Poll also returns above 0 for an error or hang-up; that counts as ready, and the recv
    // or send that follows reports it.
    bool waitfor(short events, int64_t deadline) const {
        for (;;) {
            int64_t left = deadline - nowms();
            if (left <= 0) return false;
            pollfd p{fd, events, 0};
            int got = poll(&p, 1, int(left));
            if (got > 0) return true;
            if (got == 0 || errno != EINTR) return false;
        }
    }
    // `get` is getpeername or getsockname. If it fails, the address stays empty and the port 0.
    void name(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        char text[INET_ADDRSTRLEN] = "";
        if (get(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(a.sin_port);
    }

    int fd;
    int64_t request_by, done_by;
};

}  // namespace

// The routes. The snapshot is fetched once per request and kept alive by its shared pointer
// while the answer is written, so publishing a new one never waits for a slow reader.
class MasterHttp::Pages : public httplib::Server {
public:
    explicit Pages(MasterHttp& owner) {
        set_payload_max_length(HTTP_MAX_BODY);
        Get("/", [&owner](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Security-Policy",
                           "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
                           "connect-src 'self'");
            // The temporary shared pointer lives until the end of this statement, by which time
            // set_content has copied the page into the response.
            answer(res, owner.snapshot()->page, "text/html; charset=utf-8");
        });
        Get("/servers.json", [&owner](const httplib::Request&, httplib::Response& res) {
            answer(res, owner.snapshot()->json, "application/json");
        });
        set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.status == 404) res.set_content("Not found\n", "text/plain; charset=utf-8");
        });
    }
    void serve(httplib::Stream& stream) {
        bool closed = false;
        // The true asks for the connection to close after this one request, so `closed` needs no
        // look afterwards.
        process_request(stream, true, closed, [](httplib::Request&) {});
    }

private:
    static void answer(httplib::Response& res, const std::string& body, const char* type) {
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(body, type);
    }
};

// Starting with an empty snapshot gives requests something to read before the first publish.
MasterHttp::MasterHttp() : current(std::make_shared<MasterSnapshot>()) {}

MasterHttp::~MasterHttp() { stop(); }

// Each step of the setup may fail with the earlier ones done; stop() then closes just the
// descriptors that are no longer -1. The message is built first, because closing could change
// errno.
bool MasterHttp::start(uint16_t port, std::string& error) {
    pages = std::make_unique<Pages>(*this);
    listenfd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    if (listenfd < 0 || setsockopt(listenfd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(listenfd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenfd, 128) != 0 ||
        getsockname(listenfd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || pipe2(wake, O_CLOEXEC) != 0) {
        error = std::string("cannot listen on TCP port ") + std::to_string(port) + ": " + strerror(errno);
        stop();
        return false;
    }
    // getsockname has filled in the real port, which matters when 0 was asked for.
    bound = ntohs(a.sin_port);
    acceptor = std::thread([this] { acceptloop(); });
    for (int i = 0; i < HTTP_WORKERS; i++) workers.emplace_back([this] { worker(); });
    return true;
}

void MasterHttp::publish(std::shared_ptr<const MasterSnapshot> snapshot) {
    std::lock_guard<std::mutex> g(lock);
    current = std::move(snapshot);
}

std::shared_ptr<const MasterSnapshot> MasterHttp::snapshot() {
    std::lock_guard<std::mutex> g(lock);
    return current;
}

// Can be called again, as the destructor does after an explicit stop: by then the descriptors are
// -1 and no thread is left to join. `stopping` stays true, so the object cannot be started a
// second time.
void MasterHttp::stop() {
    {
        std::lock_guard<std::mutex> g(lock);
        stopping = true;
        // Shutdown wakes a worker waiting in poll but leaves the descriptor open. The worker still
        // closes it in release(), so its number cannot pass to another socket meanwhile.
        for (int fd : serving) shutdown(fd, SHUT_RDWR);
    }
    ready.notify_all();
    // The acceptor polls without a time-out, so it takes a byte in the pipe to wake it.
    if (wake[1] >= 0) {
        char c = 0;
        if (::write(wake[1], &c, 1) < 0) { /* the acceptor also sees `stopping` at its next wake-up */ }
    }
    if (acceptor.joinable()) acceptor.join();
    for (std::thread& t : workers) t.join();
    workers.clear();
    // All threads have been joined, so the queue needs no lock here. Connections still waiting are
    // closed unanswered.
    for (const Waiting& w : queue) close(w.fd);
    queue.clear();
    for (int* fd : {&listenfd, &wake[0], &wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void MasterHttp::acceptloop() {
    pollfd fds[2] = {{listenfd, POLLIN, 0}, {wake[0], POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        // Takes every connection that is waiting; the listening socket is non-blocking, so accept4
        // fails once none is left and the outer loop polls again.
        for (;;) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            int fd = accept4(listenfd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            uint32_t address = peer.sin_addr.s_addr;
            std::unique_lock<std::mutex> g(lock);
            if (stopping) {
                close(fd);
                return;
            }
            // Both counts include connections still in the queue: with 6 open from one address,
            // its seventh is refused. The lock is dropped before the send, so workers and
            // publish() do not wait for it.
            if (connections >= HTTP_MAX_CONNECTIONS || per_address[address] >= HTTP_MAX_PER_ADDRESS) {
                g.unlock();
                if (send(fd, REFUSED_ANSWER, sizeof REFUSED_ANSWER - 1, MSG_NOSIGNAL) < 0) { /* closed either way */ }
                close(fd);
                continue;
            }
            connections++;
            per_address[address]++;
            queue.push_back({fd, address, nowms()});
            g.unlock();
            ready.notify_one();
        }
    }
}

void MasterHttp::worker() {
    for (;;) {
        Waiting w;
        {
            std::unique_lock<std::mutex> g(lock);
            ready.wait(g, [this] { return stopping || !queue.empty(); });
            // Checked before the queue is touched, so at a stop the waiting sockets are left for
            // stop() to close.
            if (stopping) return;
            w = queue.front();
            queue.pop_front();
            // Done under the same lock as the pop, so stop() finds the socket either in the queue
            // or in `serving`, never in neither.
            serving.insert(w.fd);
        }
        // Time spent in the queue counts. Accepted at 1,000 ms, a request must be in by 6,000 and
        // its answer out by 16,000; after 3 seconds of waiting for a worker, 2 remain for the
        // request.
        DeadlineStream stream(w.fd, w.accepted_ms + HTTP_REQUEST_SECONDS * 1000,
                              w.accepted_ms + HTTP_CONNECTION_SECONDS * 1000);
        pages->serve(stream);
        shutdown(w.fd, SHUT_WR);
        release(w);
    }
}

void MasterHttp::release(const Waiting& w) {
    std::lock_guard<std::mutex> g(lock);
    // Erasing and closing under one lock keeps stop() from shutting down a number the system has
    // already given to a new socket.
    serving.erase(w.fd);
    close(w.fd);
    uint32_t address = w.address;
    connections--;
    if (--per_address[address] <= 0) per_address.erase(address);
}
