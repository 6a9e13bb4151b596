// Registration with the master server: the real server and the real master over loopback.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2ehelpers.h"
#include "masterprocess.h"

namespace {

// A server in its own folder whose config.ini points at the master on masterport.
void pointatmaster(ServerProcess& srv, const std::string& host, int masterport) {
    std::ofstream config(srv.dir + "/config.ini", std::ios::app);
    config << "master " << host << "\nmasterport " << masterport << "\n";
}

bool startregistered(ServerProcess& srv) {
    return srv.start({"--map", "test", "--max-players", "8", "--name", "Test Server", "--master", "y"});
}

// The master listening and the server started with registration on.
bool registered(MasterProcess& master, ServerProcess& srv) {
    int port = master.listening(3000);
    if (port == 0) return false;
    pointatmaster(srv, "127.0.0.1", port);
    return startregistered(srv);
}

std::unique_ptr<Bot> connected(ServerProcess& srv) {
    auto b = botcreate(false);
    if (!botconnect(*b, "127.0.0.1", srv.port, srv.digest)) return nullptr;
    return b;
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The next count line after line `after`, keeping the bots' connections serviced meanwhile;
// -1 when none came within `limit` seconds.
int nextcount(MasterProcess& master, int after, std::initializer_list<Bot*> bots, int limit) {
    for (auto end = Clock::now() + std::chrono::seconds(limit); Clock::now() < end;) {
        pump(bots, 100);
        int line = master.waitline("count ", 0, size_t(after) + 1);
        if (line >= 0) return line;
    }
    return -1;
}

TEST(MasterRegistration, InfoThenCountsAtMostEveryTenSeconds) {
    MasterProcess master;
    ServerProcess srv;
    ASSERT_TRUE(registered(master, srv));
    ASSERT_TRUE(srv.waitfor("yes\nConnecting to Master Game Server\nSending server info\nSent!\nDone!\n", 5000))
        << srv.output();
    int info = master.waitline("info ", 3000);
    ASSERT_GE(info, 0);
    EXPECT_NE(master.line(info).second.find("maxplayers 8 players 0 name \"Test Server\""), std::string::npos)
        << master.line(info).second;
    // The file follows within a second or so of the change.
    std::string json;
    for (int i = 0; i < 60 && json.find("\"name\":\"Test Server\"") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::stringstream text;
        text << std::ifstream(master.json).rdbuf();
        json = text.str();
    }
    EXPECT_NE(json.find("\"address\":\"127.0.0.1:" + std::to_string(srv.port) + "\",\"name\":\"Test Server\""),
              std::string::npos)
        << json;

    // The first change is reported at once. The moments lines are read here trail the moments
    // the server sent them by however long a busy machine takes to pass them on, so the spacing
    // of the updates is measured from moments known to come before the server's: the first
    // update is sent after `asked`, every later one at least ten seconds after the one before.
    auto asked = Clock::now();
    auto a = connected(srv);
    ASSERT_TRUE(a);
    int first = nextcount(master, info, {a.get()}, 3);
    ASSERT_GE(first, 0) << srv.output();
    EXPECT_NE(master.line(first).second.find("players 1 "), std::string::npos) << master.line(first).second;

    // Two more within 3 s: one message, 10 s or more after the first, counting both.
    auto b = connected(srv);
    auto c = connected(srv);
    ASSERT_TRUE(b && c);
    int second = nextcount(master, first, {a.get(), b.get(), c.get()}, 13);
    ASSERT_GE(second, 0) << srv.output();
    EXPECT_NE(master.line(second).second.find("players 3 "), std::string::npos) << master.line(second).second;
    EXPECT_GE(seconds(asked, master.line(second).first), 9.5);

    // A connect and a leave before the next update: still one message, with the same count.
    {
        auto d = connected(srv);
        ASSERT_TRUE(d);
        pump({a.get(), b.get(), c.get(), d.get()}, 300);
        botdisconnect(*d);
    }
    int third = nextcount(master, second, {a.get(), b.get(), c.get()}, 13);
    ASSERT_GE(third, 0);
    EXPECT_NE(master.line(third).second.find("players 3 "), std::string::npos) << master.line(third).second;
    EXPECT_GE(seconds(asked, master.line(third).first), 19.5);
    pump({a.get(), b.get(), c.get()}, 500);
    EXPECT_EQ(master.waitline("count ", 0, size_t(third) + 1), -1);
}

TEST(MasterRegistration, StoppedMasterIsReportedAndTheGameGoesOn) {
    MasterProcess master;
    ServerProcess srv;
    ASSERT_TRUE(registered(master, srv));
    ASSERT_TRUE(srv.waitfor("Sent!\n", 5000)) << srv.output();
    ASSERT_GE(master.waitline("info ", 3000), 0);
    master.stop(SIGTERM);
    EXPECT_TRUE(srv.waitfor("\nDisconnected from Master Server\n", 5000)) << srv.output();
    auto b = joinedbot(srv, 0, "after");
    EXPECT_TRUE(b);
    EXPECT_TRUE(srv.running());
}

TEST(MasterRegistration, FailuresToConnectLetStartUpContinue) {
    // A name that does not resolve, and an address where nothing answers (the wait runs out).
    for (const char* host : {"no-such-host.invalid", "127.0.0.1"}) {
        ServerProcess srv;
        SilentPort silent;
        pointatmaster(srv, host, silent.port);
        ASSERT_TRUE(startregistered(srv));
        EXPECT_TRUE(srv.waitfor("Connecting to Master Game Server\nError connecting to master server...\nDone!\n", 6000))
            << host << "\n" << srv.output();
        auto b = joinedbot(srv, 1, "player");
        EXPECT_TRUE(b) << host;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EnetEnvironment);
    return RUN_ALL_TESTS();
}
