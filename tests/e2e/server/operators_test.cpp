// The operator's tools against the real server with bots from their own loopback addresses:
// status, say, bans that outlive a restart until lifted, a timed ban running out, an admin
// kicking by chat, the log reopened on SIGHUP, and every player told when the server stops.
#include <signal.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "e2ehelpers.h"

// Drives a real server process as its operator would, through typed console lines, a bans file,
// chat commands and signals, while bots play the people connected. Each bot binds its own loopback
// address, so a ban on one leaves the others able to join. Results come from the console output,
// from files in the server's folder and from the chat messages in the bots' inboxes. Each test
// starts its own server and has to keep servicing its bots while it waits, or their messages would
// not arrive. The log and status paths are relative because the child changes into its folder
// before it runs.
static const std::vector<std::string> FLAGS = {"--map",    "test",       "--max-players", "8",          "--name", "e2e",
                                               "--master", "n",          "--log",         "server.log", "--status",
                                               "status.json"};

// A file that does not exist yet gives an empty string, so callers can poll for one the server has
// still to create.
static std::string readfile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until the file holds text; true when it did.
static bool waitfile(const std::string& path, const std::string& text, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        // The whole file is read again on each pass, so text that the server writes in two pieces
        // is still found once it is complete.
        if (readfile(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A bot from its own loopback address that downloaded the map (and joined, with a team).
static std::unique_ptr<Bot> botfrom(ServerProcess& srv, const char* address, int team = -1, const char* name = "bot") {
    auto b = botcreate(false);
    b->bindhost = address;
    b->log = true;
    if (!botconnect(*b, "127.0.0.1", srv.port, srv.digest) || botdownload(*b) != 1) return nullptr;
    // Without a team the bot stops after the download, which is enough to prove that its address
    // was let in.
    if (team < 0) return b;
    botjoin(*b, team, 0, name);
    if (!botwait(*b, 3000, [](Bot& x) { return x.spawned; })) return nullptr;
    return b;
}

// A connection from the address is refused, for the reason the log gives. The bot is
// serviced meanwhile: the server sees the connection only once it is acknowledged.
static bool refused(ServerProcess& srv, const char* address, const std::string& reason) {
    auto b = botcreate(false);
    b->bindhost = address;
    if (!botconnect(*b, "127.0.0.1", srv.port, srv.digest)) return false;
    // The whole log is searched, across restarts too, so a caller must expect a reason this
    // address was not refused for before.
    std::string line = std::string("refused ") + address + ": " + reason;
    bool logged = botwait(*b, 3000, [&](Bot&) { return readfile(srv.dir + "/server.log").find(line) != std::string::npos; });
    return logged && botdownload(*b, 300) != 1;
}

// The first byte carries the message type, so the text starts at byte 1 and runs to its NUL. With
// no chat received yet the result is empty.
static std::string lasttext(const Bot& b) {
    const BotMessage* m = botlast(b, MSG_CHAT);
    return m ? reinterpret_cast<const char*>(m->bytes.data() + 1) : "";
}

TEST(Operators, StatusSayAndABanThatOutlivesARestartUntilLifted) {
    ServerProcess srv;
    ASSERT_TRUE(srv.start(FLAGS));
    ASSERT_TRUE(srv.waitstarted());
    // Slots go by order of joining: alpha gets 0 and beta 1, which the status rows and "ban 1"
    // below rely on.
    auto a = botfrom(srv, "127.0.0.2", 0, "alpha");
    auto b = botfrom(srv, "127.0.0.3", 1, "beta");
    ASSERT_TRUE(a && b);

    // Output only grows, so searching from its present size keeps earlier text from satisfying the
    // waits.
    size_t from = srv.output().size();
    srv.type("status\r");
    // This text spans the end of row 0 and the start of row 1, so it appears only when both
    // players are listed in order.
    ASSERT_TRUE(srv.waitfor(" ms\n 1 ", 3000, from));
    ASSERT_TRUE(srv.waitfor("127.0.0.3", 3000, from));
    std::string out = srv.output().substr(from);
    EXPECT_TRUE(std::regex_search(out, std::regex("\nMap test, players 2/8, captures Blue 0 - Green 0 of 3, up 0:00:\\d\\d\n")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(" 0 alpha +Blue +0 127\\.0\\.0\\.2 +\\d+ ms\n"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(" 1 beta +Green +0 127\\.0\\.0\\.3 +\\d+ ms\n"))) << out;

    srv.type("say hello everybody\r");
    // A wait that runs out is not an error here: the comparisons below then fail and print the
    // text that did arrive.
    pumpuntil({a.get(), b.get()}, [&] { return lasttext(*a) == "hello everybody" && lasttext(*b) == "hello everybody"; }, 0);
    EXPECT_EQ(lasttext(*a), "hello everybody");
    EXPECT_EQ(lasttext(*b), "hello everybody");

    from = srv.output().size();
    srv.type("ban 1 griefing\r");
    ASSERT_TRUE(srv.waitfor("\nPlayer 1 kicked\n", 3000, from));
    ASSERT_TRUE(srv.waitfor("Banned 127.0.0.3 for ever\n", 3000, from));
    pumpuntil({a.get()}, [&] { return lasttext(*a) == "beta kicked"; }, 0);
    EXPECT_EQ(lasttext(*a), "beta kicked");
    // The ban now stands twice, as the last kick and in bans.txt, and the log names the last kick.
    // Only the restart below brings out the reason from the file.
    EXPECT_TRUE(refused(srv, "127.0.0.3", "banned (last kick)"));
    EXPECT_NE(readfile(srv.dir + "/bans.txt").find("127.0.0.3 never griefing\n"), std::string::npos);

    // "quit" says goodbye: the player sees the server go at once, not after a time-out.
    srv.type("quit\r");
    auto typed = std::chrono::steady_clock::now();
    EXPECT_TRUE(botwait(*a, 3000, [](Bot& x) { return x.disconnected; }));
    EXPECT_LT(std::chrono::steady_clock::now() - typed, std::chrono::seconds(2));
    // The old process must have ended before start is called again on the same object, hence an
    // assertion.
    ASSERT_EQ(srv.wait(5000), 0);

    // Restarted: the last-kick ban is gone, the lasting one holds until lifted.
    from = srv.output().size();
    ASSERT_TRUE(srv.start(FLAGS));
    ASSERT_TRUE(srv.waitstarted());
    EXPECT_TRUE(refused(srv, "127.0.0.3", "banned (bans.txt)"));
    EXPECT_TRUE(botfrom(srv, "127.0.0.4"));
    srv.type("unban 127.0.0.3\r");
    ASSERT_TRUE(srv.waitfor("Ban on 127.0.0.3 lifted\n", 3000, from));
    EXPECT_TRUE(botfrom(srv, "127.0.0.3"));
    EXPECT_EQ(readfile(srv.dir + "/bans.txt").find("127.0.0.3"), std::string::npos);
    srv.type("quit\r");
    EXPECT_EQ(srv.wait(5000), 0);
}

TEST(Operators, ATimedBanFromTheFileRunsOutAndMalformedLinesAreSkipped) {
    ServerProcess srv;
    time_t until = time(nullptr) + 3;  // room for a slow start-up under the sanitizers
    struct tm utc {};
    gmtime_r(&until, &utc);
    char expiry[32];
    // The expiry is written in UTC with whole seconds, such as 2030-01-02T03:04:05Z.
    strftime(expiry, sizeof expiry, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::ofstream(srv.dir + "/bans.txt") << "127.0.0.5 " << expiry << " cooling off\n300.0.0.1 never bad\n"
                                         << "127.0.0.6 later typo\n127.0.0.7 never kept\n";
    ASSERT_TRUE(srv.start(FLAGS));
    ASSERT_TRUE(srv.waitstarted());
    std::string out = srv.output();
    EXPECT_NE(out.find("bans.txt line 2: '300.0.0.1' is not a dotted IPv4 address, skipped\n"), std::string::npos) << out;
    EXPECT_NE(out.find("bans.txt line 3: unknown expiry 'later'"), std::string::npos) << out;
    // This has to happen within the three seconds before the expiry, so it comes before any other
    // slow step.
    EXPECT_TRUE(refused(srv, "127.0.0.5", "banned (bans.txt)"));
    while (time(nullptr) <= until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop above ends one second past the expiry. No bot connects before this line is logged,
    // so the server must notice the expiry by itself.
    EXPECT_TRUE(waitfile(srv.dir + "/server.log", "ban on 127.0.0.5 expired", 3000));
    EXPECT_TRUE(botfrom(srv, "127.0.0.5"));
    // The exact comparison shows that the server rewrote the file: its heading is new, and the
    // expired ban and both malformed lines are gone.
    EXPECT_EQ(readfile(srv.dir + "/bans.txt"), "# address, expiry (UTC ISO 8601 or never), reason\n127.0.0.7 never kept\n");
    srv.type("quit\r");
    EXPECT_EQ(srv.wait(5000), 0);
}

TEST(Operators, AnAdminLogsInByChatAndKicksAndThePasswordShowsNowhere) {
    ServerProcess srv;
    const std::string password = "Hunter2pw";
    // Appending keeps the caplimit line that the ServerProcess constructor has already written.
    std::ofstream(srv.dir + "/config.ini", std::ios::app) << "adminpassword " << password << "\n";
    ASSERT_TRUE(srv.start(FLAGS));
    ASSERT_TRUE(srv.waitstarted());
    auto boss = botfrom(srv, "127.0.0.2", 0, "boss");
    auto victim = botfrom(srv, "127.0.0.3", 1, "victim");
    auto guesser = botfrom(srv, "127.0.0.4", 1, "guesser");
    ASSERT_TRUE(boss && victim && guesser);
    std::initializer_list<Bot*> all = {boss.get(), victim.get(), guesser.get()};

    botchat(*boss, CHAT_ALL, "/login nottheone");
    pumpuntil(all, [&] { return lasttext(*boss) == "Wrong password"; });
    EXPECT_EQ(lasttext(*boss), "Wrong password");
    // The other two were serviced during the wait as well, so a relayed login line would have had
    // its chance to arrive.
    EXPECT_EQ(botcount(*victim, MSG_CHAT) + botcount(*guesser, MSG_CHAT), 0);  // only the sender hears

    // Three wrong guesses bring on the lock, so the fourth try is turned away although its
    // password is right. Four replies are awaited, one for each try.
    for (int i = 0; i < 3; i++) botchat(*guesser, CHAT_ALL, "/login guess");
    botchat(*guesser, CHAT_ALL, ("/login " + password).c_str());
    pumpuntil(all, [&] { return botcount(*guesser, MSG_CHAT) == 4; });
    EXPECT_EQ(lasttext(*guesser), "Too many wrong passwords: wait 30 seconds");

    // The lock holds for the guesser's address alone: boss, with one wrong try from another
    // address, can still log in.
    botchat(*boss, CHAT_ALL, ("/login " + password).c_str());
    pumpuntil(all, [&] { return lasttext(*boss) == "Logged in as admin"; }, 0);
    EXPECT_EQ(lasttext(*boss), "Logged in as admin");
    botchat(*boss, CHAT_ALL, ("/kick " + std::to_string(victim->self)).c_str());
    EXPECT_TRUE(srv.waitfor("\nPlayer " + std::to_string(victim->self) + " kicked\n", 3000));
    pumpuntil(all, [&] { return lasttext(*guesser) == "victim kicked"; }, 0);
    EXPECT_EQ(lasttext(*guesser), "victim kicked");
    EXPECT_EQ(botcount(*victim, MSG_CHAT), 0);  // no login line was ever relayed

    EXPECT_TRUE(waitfile(srv.dir + "/server.log", "admin login by slot 0 (boss, 127.0.0.2)", 3000));
    EXPECT_TRUE(waitfile(srv.dir + "/status.json", "\"players\"", 3000));
    srv.type("quit\r");
    EXPECT_EQ(srv.wait(5000), 0);
    // Read only after the server has ended, so that the search for the password covers its last
    // lines too.
    std::string log = readfile(srv.dir + "/server.log");
    EXPECT_NE(log.find("admin login failed for slot 2 (guesser, 127.0.0.4): wrong password"), std::string::npos);
    EXPECT_NE(log.find("admin logins from 127.0.0.4 locked for 30 s"), std::string::npos);
    for (const std::string& text : {srv.output(), log, readfile(srv.dir + "/status.json")})
        EXPECT_EQ(text.find(password), std::string::npos) << text;
}

TEST(Operators, TheLogIsOpenedAgainOnSighupAndSigtermSaysGoodbye) {
    ServerProcess srv;
    ASSERT_TRUE(srv.start(FLAGS));
    ASSERT_TRUE(srv.waitstarted());
    auto a = botfrom(srv, "127.0.0.2", 0, "alpha");
    ASSERT_TRUE(a);
    // The join line must be in the log before the rename, so that the old file holds this run's
    // earlier lines.
    ASSERT_TRUE(waitfile(srv.dir + "/server.log", "join slot 0 (alpha) team Blue from 127.0.0.2", 3000));
    // A rename does not disturb an open file: the server goes on writing to server.log.1 until the
    // signal makes it open the old name again.
    std::filesystem::rename(srv.dir + "/server.log", srv.dir + "/server.log.1");
    srv.signal(SIGHUP);
    // The first line after the signal goes to a new file under the old name.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    srv.type("say after rotation\r");
    EXPECT_TRUE(waitfile(srv.dir + "/server.log", "say by console: after rotation", 3000));
    std::string old = readfile(srv.dir + "/server.log.1");
    EXPECT_NE(old.find("Server Setup Finished!"), std::string::npos);
    EXPECT_EQ(old.find("after rotation"), std::string::npos);

    srv.signal(SIGTERM);
    auto sent = std::chrono::steady_clock::now();
    EXPECT_TRUE(botwait(*a, 3000, [](Bot& x) { return x.disconnected; }));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
    // A status of 0 means that the server handled SIGTERM and left by itself, since wait gives
    // -1000 for a process killed by a signal.
    EXPECT_EQ(srv.wait(5000), 0);
    EXPECT_NE(readfile(srv.dir + "/server.log").find("server stopped"), std::string::npos);
}
