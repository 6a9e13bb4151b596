// The master's web side with real programs: three real game servers and one simulated
// server of the short message form register with the real master; a real headless Chromium
// shows the page and follows a server that quits without reloading; the JSON is read by a
// real HTTP client and parser; hostile web clients do not stop registrations.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "browser.h"
#include "e2ehelpers.h"
#include "masterprocess.h"

namespace {

using nlohmann::json;

// The server list as a web client gets it (null when the request failed).
json getlist(int httpport) {
    httplib::Client web("127.0.0.1", httpport);
    web.set_connection_timeout(5);
    web.set_read_timeout(5);
    auto res = web.Get("/servers.json");
    if (!res || res->status != 200) return nullptr;
    return json::parse(res->body, nullptr, false);
}

// Waits until the list served holds `n` games (then returns it) or 10 s have passed.
json waitforlist(int httpport, size_t n, const std::function<void()>& meanwhile) {
    json list;
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
        meanwhile();
        list = getlist(httpport);
        if (list.is_object() && list["servers"].size() == n) return list;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return list;
}

void writefile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Registered {
    ServerProcess srv;
    bool start(int masterport, const char* name, int maxplayers) {
        std::ofstream(srv.dir + "/config.ini", std::ios::app) << "master 127.0.0.1\nmasterport " << masterport << "\n";
        return srv.start({"--map", "test", "--max-players", std::to_string(maxplayers), "--name", name, "--master", "y"}) &&
               srv.waitfor("Sent!\n", 10000);
    }
};

// The rows the page shows: name, players, Join link (null while the page cannot say).
json pagerows(Browser& browser) {
    json text = browser.evaluate(
        "JSON.stringify(Array.from(document.querySelectorAll('#servers tr')).map(r => [r.cells[0].textContent, "
        "r.cells[1].textContent, r.querySelector('a') ? r.querySelector('a').getAttribute('href') : '']))");
    return text.is_string() ? json::parse(text.get<std::string>(), nullptr, false) : json();
}

TEST(MasterPage, BrowserShowsTheGamesAndFollowsAServerThatQuits) {
    MasterProcess master({"--http", "0"});
    int udp = master.listening(3000), http = master.httpport();
    ASSERT_GT(udp, 0);
    ASSERT_GT(http, 0);
    Registered alpha, brick, crater;
    ASSERT_TRUE(alpha.start(udp, "Alpha Base", 8)) << alpha.srv.output();
    ASSERT_TRUE(brick.start(udp, "Brick Yard", 12)) << brick.srv.output();
    ASSERT_TRUE(crater.start(udp, "Crater Lake", 16)) << crater.srv.output();
    // A server on the default port sends the short form; it is listed at 32887.
    SimulatedServer old(udp, {10, 'O', 'l', 'd', ' ', 'F', 'o', 'r', 'm', 0});
    ASSERT_TRUE(old.connected());
    auto player = botcreate(false);
    ASSERT_TRUE(botconnect(*player, "127.0.0.1", brick.srv.port, brick.srv.digest));
    auto service = [&] {
        botservice(*player);
        old.service();
    };

    // The list over HTTP, parsed by a real parser, busiest first, then by name.
    json list;
    for (auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
        list = waitforlist(http, 4, service);
        if (list.is_object() && list["servers"].size() == 4 && list["servers"][0]["players"] == 1) break;
    }
    ASSERT_TRUE(list.is_object());
    std::string a = std::to_string(alpha.srv.port), b = std::to_string(brick.srv.port),
                c = std::to_string(crater.srv.port);
    const std::vector<std::tuple<std::string, std::string, int, int>> expected = {
        {"127.0.0.1:" + b, "Brick Yard", 1, 12},
        {"127.0.0.1:" + a, "Alpha Base", 0, 8},
        {"127.0.0.1:" + c, "Crater Lake", 0, 16},
        {"127.0.0.1:32887", "Old Form", 0, 10},
    };
    ASSERT_EQ(list["servers"].size(), expected.size()) << list.dump();
    for (size_t i = 0; i < expected.size(); i++) {
        const json& s = list["servers"][i];
        EXPECT_EQ(s["address"], std::get<0>(expected[i])) << i;
        EXPECT_EQ(s["name"], std::get<1>(expected[i])) << i;
        EXPECT_EQ(s["players"], std::get<2>(expected[i])) << i;
        EXPECT_EQ(s["maxplayers"], std::get<3>(expected[i])) << i;
        EXPECT_TRUE(s["last_message"].is_number_integer()) << i;
    }
    // The file holds the same document once it has been rewritten (at most a second later).
    json file;
    for (int i = 0; i < 40 && file != list; i++) {
        service();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::stringstream text;
        text << std::ifstream(master.json).rdbuf();
        file = json::parse(text.str(), nullptr, false);
    }
    EXPECT_EQ(file, list);

    // The page in a real browser: the same rows with their Join links.
    TempFolder profile("brickmire-page");
    ASSERT_TRUE(profile.ok());
    const std::string& dir = profile.path();
    Browser browser;
    ASSERT_TRUE(browser.start("http://127.0.0.1:" + std::to_string(http) + "/?refresh=1", dir))
        << "no page in Chromium; see " << dir << "/chromium.log";
    json rows;
    for (int i = 0; i < 100 && (!rows.is_array() || rows.size() != 4); i++) {
        service();
        rows = pagerows(browser);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(rows.size(), 4u) << rows.dump();
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(rows[i][0], std::get<1>(expected[i]));
        EXPECT_EQ(rows[i][1], std::to_string(std::get<2>(expected[i])) + " / " + std::to_string(std::get<3>(expected[i])));
        EXPECT_EQ(rows[i][2], "brickmire://" + std::get<0>(expected[i]));
    }
    EXPECT_EQ(browser.evaluate("document.title"), "Brickmire servers");
    EXPECT_EQ(browser.evaluate("document.getElementById('summary').textContent"), "4 games, 1 player");
    std::vector<uint8_t> wide = browser.screenshot(820, 420, false);
    EXPECT_GT(wide.size(), 1000u);
    writefile(SHOT_DIR "/masterpage-desktop.png", wide);

    // A server quits: its row goes at the next refresh, and the page was never reloaded.
    ASSERT_EQ(browser.evaluate("window.keptAcrossRefreshes = 'yes'"), "yes");
    crater.srv.signal(SIGTERM);
    for (int i = 0; i < 200 && rows.size() != 3; i++) {
        service();
        rows = pagerows(browser);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(rows.size(), 3u) << rows.dump();
    for (const json& r : rows) EXPECT_NE(r[0], "Crater Lake");
    EXPECT_EQ(browser.evaluate("window.keptAcrossRefreshes"), "yes");
    EXPECT_EQ(browser.evaluate("performance.getEntriesByType('navigation').length"), 1);
    std::vector<uint8_t> phone = browser.screenshot(390, 520, true);
    EXPECT_GT(phone.size(), 1000u);
    writefile(SHOT_DIR "/masterpage-phone.png", phone);
    browser.stop();

    // Nothing else is served.
    httplib::Client web("127.0.0.1", http);
    for (const char* path : {"/servers", "/index.html", "/servers.json/x", "/../etc/passwd"}) {
        auto res = web.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
    auto post = web.Post("/servers.json", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 404);
}

// A TCP connection from a chosen loopback address (127.0.0.0/8 is all local).
int connectfrom(const char* source, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(uint16_t(port));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// Whether the peer closed the connection within ms (reading and dropping what it sent).
bool closedwithin(int fd, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    do {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms ? 50 : 0) > 0) {
            ssize_t n;
            while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return true;
        }
    } while (Clock::now() < end);
    return false;
}

TEST(MasterPage, HostileWebClientsDoNotStopRegistrations) {
    MasterProcess master({"--http", "0"});
    int udp = master.listening(3000), http = master.httpport();
    ASSERT_GT(udp, 0);
    ASSERT_GT(http, 0);

    // 500 idle connections from one address, a 1 MB request line from another, and one that
    // sends a byte a second from a third.
    std::vector<int> idle;
    for (int i = 0; i < 500; i++) {
        int fd = connectfrom("127.0.0.2", http);
        if (fd >= 0) idle.push_back(fd);
    }
    int huge = connectfrom("127.0.0.3", http);
    ASSERT_GE(huge, 0);
    std::string line = "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\n";
    ssize_t sent = send(huge, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    int slow = connectfrom("127.0.0.4", http);
    ASSERT_GE(slow, 0);
    const std::string request = "GET /servers.json HTTP/1.1\r\nHost: x\r\n\r\n";

    // Meanwhile game servers keep registering and the list keeps being served.
    std::vector<std::unique_ptr<SimulatedServer>> servers;
    auto started = Clock::now();
    bool slowclosed = false;
    size_t slowsent = 0;
    for (int i = 0; i < 6; i++) {
        uint8_t n = uint8_t('A' + i);
        servers.push_back(std::make_unique<SimulatedServer>(udp, std::vector<uint8_t>{8, 'S', n, 0, uint8_t(i + 1), 0x9C}));
        EXPECT_TRUE(servers.back()->connected()) << "registration " << i;
        for (auto next = Clock::now() + std::chrono::seconds(1); Clock::now() < next;) {
            for (auto& s : servers) s->service();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!slowclosed && slowsent < request.size()) {
            slowclosed = send(slow, request.data() + slowsent, 1, MSG_NOSIGNAL) != 1;
            slowsent++;
        }
        json list = getlist(http);
        ASSERT_TRUE(list.is_object()) << "no list during the attack at " << i;
        EXPECT_GE(list["servers"].size(), size_t(i)) << "registration " << i << " is not listed";
    }
    json list = waitforlist(http, 6, [&] { for (auto& s : servers) s->service(); });
    EXPECT_EQ(list["servers"].size(), 6u) << list.dump();

    // The slow client was cut off once its request took too long; the huge line was refused.
    EXPECT_TRUE(slowclosed || closedwithin(slow, 1000)) << "a byte a second kept its connection";
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 20.0);
    EXPECT_TRUE(sent <= 0 || closedwithin(huge, 2000)) << "the 1 MB request line was not refused";
    size_t cut = 0;
    for (int fd : idle) cut += closedwithin(fd, 0) ? 1 : 0;
    EXPECT_GE(cut, 400u) << "idle connections beyond the per-address cap are refused at once";
    for (int fd : idle) close(fd);
    close(huge);
    close(slow);
    EXPECT_TRUE(master.running());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EnetEnvironment);
    return RUN_ALL_TESTS();
}
