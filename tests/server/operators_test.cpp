// The operator's tools in process: console commands (status, say, ban, unban, bans, help),
// admins over chat with the login lock-out, and a log line for each kind of event.
#include <fstream>
#include <regex>
#include <sstream>

#include "server/admin.h"
#include "server/commands.h"
#include "server/console.h"
#include "server/loop.h"
#include "server/removal.h"
#include "server/rules.h"
#include "server/statusfile.h"
#include "serverfixture.h"
#include "tests/support/tempfolder.h"

// Runs operator commands through a server in the test process, typed as console keys or sent as
// chat packets, and checks the replies, the server state and the files written. Chat lines are
// packed by this helper with type 14 in the low four bits, the kind above them and the terminating
// zero at the end. The fixture gives each test its own folder for the ban list, the log and the
// status file. Time moves only when a test changes s->now, so lock-outs, expiries and log stamps
// can be checked to the second.
static std::vector<uint8_t> chat(const char* text, int kind = 1) {
    std::vector<uint8_t> m(strlen(text) + 2);
    m[0] = static_cast<uint8_t>(kind << 4 | 14);
    memcpy(m.data() + 1, text, strlen(text) + 1);
    return m;
}

// Adds an open log, a ban file path and fixed map data to the server fixture. The helpers type a
// line at the console, read a file from the test's folder and parse an address.
class Operators : public ServerFixture {
protected:
    TempFolder folder{"brickmire-operators"};
    // Initialised from folder, so it has to be declared after it: members are built in the order
    // they are declared.
    const std::string dir = folder.path();

    void SetUp() override {
        // The base class comes first because it provides the server state that the following lines
        // fill in.
        ServerFixture::SetUp();
        ASSERT_TRUE(folder.ok());
        s->bans_path = dir + "/bans.txt";
        ASSERT_TRUE(logopen(s->log, (dir + "/server.log").c_str(), nullptr));
        s->max_players = 8;
        snprintf(s->map_name, sizeof s->map_name, "flat");
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds, which status prints as 1:02:05 and the
        // JSON gives as 3725.
        s->started = s->now - 3725;
    }
    void TearDown() override {
        // The log is part of the server state, so it is closed before the base class takes that
        // state down.
        logclose(s->log);
        ServerFixture::TearDown();
    }

    // Types a line at the console and presses Enter; returns what the console printed.
    std::string typeline(const std::string& line) {
        // console() keeps growing during a test, so the length before typing marks where this
        // line's own output starts.
        size_t from = console().size();
        for (char c : line) consolekey(*s, static_cast<unsigned char>(c));
        consolekey(*s, 13);
        return console().substr(from);
    }
    // Reads the whole file as it is on disk at this moment. A file that does not exist gives an
    // empty string.
    std::string file(const std::string& name) {
        std::ifstream in(dir + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    uint32_t address(const char* text) {
        uint32_t host = 0;
        EXPECT_TRUE(addressparse(text, host));
        return host;
    }
};

TEST_F(Operators, StatusListsEveryPlayerAndSayReachesAll) {
    join(0, 0, 200, 200, 0, "alpha");
    join(1, 1, 300, 300, 0, "beta\x1b[2J");  // a terminal escape in a name is not passed on
    slotopen(*s, 2, nullptr);                // connected, not on a team yet
    s->objects.team_score[1] = 2;
    std::string out = typeline("status");
    EXPECT_EQ(out.substr(0, 1), "\n");
    EXPECT_NE(out.find("Map flat, players 3/8, captures Blue 0 - Green 2 of 3, up 1:02:05\n"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(" 0 alpha +Blue +0 ")));
    // Only the escape byte turns into a question mark. The harmless rest, [2J, stays readable in
    // the list.
    EXPECT_TRUE(std::regex_search(out, std::regex(" 1 beta\\?\\[2J +Green +0 ")));
    // A slot without a team is still listed, with a dash for its name.
    EXPECT_TRUE(std::regex_search(out, std::regex(" 2 +- +0 ")));

    sent.clear();
    // The two blanks after the command are not part of the message. Slot 2 has no team yet and
    // must get the text as well.
    typeline("say  the server restarts at noon");
    for (int p = 0; p < 3; p++) EXPECT_EQ(texts(p), std::vector<std::string>{"the server restarts at noon"});
}

TEST_F(Operators, BansByAddressAreKeptInTheFileUntilLiftedOrExpired) {
    std::string out = typeline("ban 10.1.2.3 5 spamming the chat");
    // The fixture's clock starts at 1000, so five minutes later is 1300 seconds, or 00:21:40.
    EXPECT_EQ(out, "\nBanned 10.1.2.3 for 5 minutes, until 1970-01-01T00:21:40Z\n");
    // Without minutes the ban has no end, and without a reason its line in the file ends in the
    // blank after never.
    typeline("ban 10.1.2.4");
    EXPECT_EQ(file("bans.txt"), "# address, expiry (UTC ISO 8601 or never), reason\n"
                                "10.1.2.3 1970-01-01T00:21:40Z spamming the chat\n10.1.2.4 never \n");
    EXPECT_NE(bannedaddress(*s, address("10.1.2.3")), nullptr);
    out = typeline("bans");
    EXPECT_NE(out.find("10.1.2.3        1970-01-01T00:21:40Z spamming the chat\n"), std::string::npos) << out;

    // Expired at the first second past the expiry: dropped from the list and the file.
    s->now = 1000 + 5 * 60 + 1;
    // The lookup compares the expiry itself, so the ban ends on time even though bansexpiretick
    // has not yet removed the entry.
    EXPECT_EQ(bannedaddress(*s, address("10.1.2.3")), nullptr);
    bansexpiretick(*s, s->now);
    EXPECT_EQ(file("bans.txt").find("10.1.2.3"), std::string::npos);

    EXPECT_EQ(typeline("unban 10.1.2.4"), "\nBan on 10.1.2.4 lifted\n");
    EXPECT_EQ(typeline("unban 10.1.2.4"), "\n10.1.2.4 is not banned\n");
    EXPECT_EQ(bannedaddress(*s, address("10.1.2.4")), nullptr);
    // unban also lifts the single last-kick ban.
    s->banned_host = address("10.9.9.9");
    EXPECT_EQ(typeline("unban 10.9.9.9"), "\nBan on 10.9.9.9 lifted\n");
    // 0 means that no address is held by the last-kick ban.
    EXPECT_EQ(s->banned_host, 0u);
}

TEST_F(Operators, MalformedCommandsAreInvalid) {
    // Gives the checks at the end something to protect: slot 1 must survive the whole list. It
    // also leaves slots 3 and 5 empty, so "kick 3" and "ban 5" have no one to act on.
    join(1, 0);
    for (const char* line : {"ban", "ban 5", "ban 40 griefing", "ban 1.2.3 x", "ban 10.0.0.1 0", "ban 10.0.0.1 9999999999",
                             "unban", "unban 10.0.0.1 extra", "unban 1.2.3.400", "status now", "say", "say   ", "bans x",
                             "kick 3", "Status", "bogus"}) {
        EXPECT_EQ(typeline(line), "\nInvalid command\n") << line;
    }
    // A refused line must have no partial effect, such as a ban stored before its minutes turned
    // out to be 0 or too large.
    EXPECT_TRUE(s->bans.bans.empty());
    EXPECT_TRUE(s->players[1].ingame);
    EXPECT_NE(typeline("help").find("unban ADDRESS"), std::string::npos);
}

TEST_F(Operators, ABanThatCannotBeWrittenHoldsInMemoryAndTheConsoleSaysSo) {
    // A regular file stands where the path needs a folder, so the write fails. The ban must hold
    // all the same, or a full disk would let a griefer straight back in.
    folder.write("notafolder", "x");
    s->bans_path = dir + "/notafolder/bans.txt";
    std::string out = typeline("ban 10.0.0.9 griefing");
    EXPECT_NE(out.find("Could not write " + s->bans_path + " ("), std::string::npos) << out;
    EXPECT_NE(bannedaddress(*s, address("10.0.0.9")), nullptr);
}

TEST(AdminPassword, ComparedWhole) {
    EXPECT_TRUE(passwordmatches("s3cret", "s3cret"));
    // Covers a missing last letter, an extra one, other case and a wrong last letter. The doubled
    // word would pass a comparison that starts over at the end of the shorter text.
    for (const char* wrong : {"", "s3cre", "s3crett", "S3cret", "s3cres", "s3crets3cret"})
        EXPECT_FALSE(passwordmatches("s3cret", wrong)) << wrong;
    // An empty password means that none is set, so it must not match even an empty guess.
    EXPECT_FALSE(passwordmatches("", ""));
}

TEST_F(Operators, WithoutAPasswordLoginIsAnIgnoredCommand) {
    join(0, 0);
    join(1, 1);
    sent.clear();
    send(0, chat("/login anything"));
    send(0, chat("/kick 1"));
    // Not even a refusal is sent, so a player cannot tell a login command without a password from
    // an unknown one.
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(s->players[1].ingame);
}

TEST_F(Operators, WrongPasswordsAnswerTheSenderAloneAndLockTheAddressOut) {
    s->admin.password = "s3cret";
    join(0, 0, 200, 200, 0, "admin");
    join(1, 1, 300, 300, 0, "griefer");
    join(2, 1, 300, 300, 0, "bystander");
    sent.clear();
    // Three wrong guesses are each answered as wrong and start the lock. The right password is
    // then refused too, with a different answer.
    for (int i = 0; i < 3; i++) send(0, chat("/login guess"));
    EXPECT_EQ(texts(0), std::vector<std::string>(3, WRONG_PASSWORD));
    EXPECT_TRUE(texts(1).empty() && texts(2).empty());
    EXPECT_EQ(sent.size(), 3u);  // the login lines themselves reach nobody
    send(0, chat("/login s3cret"));
    EXPECT_EQ(texts(0).back(), LOGIN_LOCKED);
    send(0, chat("/kick 1"));
    EXPECT_TRUE(s->players[1].ingame);  // not logged in

    // The lock ends exactly LOGIN_LOCK_SECONDS after it began, not a second later.
    s->now += LOGIN_LOCK_SECONDS;
    send(0, chat("/login s3cret"));
    EXPECT_EQ(texts(0).back(), "Logged in as admin");
    sent.clear();
    send(0, chat("/status"));
    // The summary and one line for each of the three players, sent to the admin alone.
    ASSERT_EQ(texts(0).size(), 4u);
    EXPECT_EQ(texts(0)[0].substr(0, 9), "Map flat,");
    EXPECT_TRUE(texts(2).empty());
    send(0, chat("/say behave"));
    EXPECT_EQ(texts(2).back(), "behave");
    send(0, chat("/kick 1"));
    EXPECT_FALSE(s->players[1].ingame);
    EXPECT_EQ(texts(2).back(), "griefer kicked");
    send(0, chat("/unban 10.0.0.1"));
    EXPECT_EQ(texts(0).back(), "10.0.0.1 is not banned");
    send(0, chat("/ban"));
    EXPECT_EQ(texts(0).back().substr(0, 6), "Usage:");

    // An admin who leaves is no admin in the slot's next player.
    removeplayer(*s, 0, false);
    // The new player gets the same slot 0, so rights kept by slot number would still be there if
    // leaving did not clear them.
    join(0, 0);
    send(0, chat("/kick 2"));
    EXPECT_TRUE(s->players[2].ingame);

    // Wrong guesses and logins are logged with slot, name and address. The password itself must
    // not turn up in the log, on the console or in the status data.
    std::string log = file("server.log");
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(console().find("s3cret"), std::string::npos);
    EXPECT_EQ(statusjson(*s, s->now).find("s3cret"), std::string::npos);
    EXPECT_NE(log.find("admin login failed for slot 0 (admin, 0.0.0.0): wrong password"), std::string::npos) << log;
    EXPECT_NE(log.find("admin login by slot 0 (admin, 0.0.0.0)"), std::string::npos);
}

TEST_F(Operators, EveryKindOfEventIsLoggedWithItsUtcTime) {
    s->objects.cap_limit = 2;
    join(0, 0, 200, 200, 0, "blue1");
    join(1, 1, 300, 300, 0, "green1");
    join(2, 1, 300, 300, 0, "green2");
    send(0, chat("hello all"));
    // The line break is logged as a question mark, so the rest of the text stays inside the chat
    // line and cannot pass for an entry of its own.
    send(0, chat("two\n2026-01-01T00:00:00Z admin login by slot 0"));  // no forged line
    send(1, chat("green plan", 2));
    send(0, chat("/votekick 2"));
    send(1, chat("/y"));
    // Moves past the end of the vote, which has one yes of the two it needs, so voteexpire closes
    // it without a kick.
    s->now += 31;
    voteexpire(*s);
    hurtplayer(*s, 1, 0, 100);
    // -1 stands for no attacker, which is logged as "died" and not as a kill.
    hurtplayer(*s, 2, -1, 100);
    // Two captures by blue1 at a base under its feet: one counted, one that wins.
    int bluebase[3] = {200, 200, FLOOR_Z};
    memcpy(s->objects.pos[2], bluebase, sizeof bluebase);
    for (int i = 0; i < 2; i++) {
        // Slot 0 is made the carrier again and put back on the base in each round, so each tick
        // makes one capture. With cap_limit at 2 the second also wins the game.
        s->objects.intel_carrier[0] = 0;
        place(0, 200.5f, 200.5f);
        s->game_time += 1.0f / 60.0f;
        s->tick_delta = 1.0f / 60.0f;
        servertick(*s, s->now);
    }
    typeline("ban 10.0.0.7 30 cheating");
    typeline("unban 10.0.0.7");
    typeline("kick 2");
    removeplayer(*s, 1, false);
    s->admin.password = "pw";
    send(0, chat("/login nope"));

    std::string log = file("server.log");
    const char* kinds[] = {
        "join slot 0 \\(blue1\\) team Blue from -",
        "chat all slot 0 \\(blue1\\): hello all",
        "chat all slot 0 \\(blue1\\): two\\?2026-01-01T00:00:00Z admin login by slot 0",
        "chat Green slot 1 \\(green1\\): green plan",
        "vote by slot 0 \\(blue1\\) to kick slot 2 \\(green2\\)",
        "vote yes by slot 1 \\(green1\\): 1 of 2",
        "vote against slot 2 \\(green2\\) over",
        "kill: slot 0 \\(blue1\\) killed slot 1 \\(green1\\)",
        "kill: slot 2 \\(green2\\) died",
        "capture by slot 0 \\(blue1\\) for Blue: 1 of 2",
        "capture by slot 0 \\(blue1\\) for Blue: 2 of 2",
        "win: Blue",
        "ban 10.0.0.7 until 1970-01-01T00:\\d\\d:\\d\\dZ: cheating",
        "console: ban 10.0.0.7 30 cheating",
        "unban 10.0.0.7",
        "Player 2 kicked",
        "kick slot 2 \\(green2\\) from -",
        "Player 1 disconnected",
        "leave slot 1 \\(green1\\)",
        "admin login failed for slot 0 \\(blue1, 0.0.0.0\\): wrong password",
    };
    const std::string stamp = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ ";
    // The pattern is tied to the start and end of a line, so an entry with extra text on either
    // side does not match.
    for (const char* kind : kinds)
        EXPECT_TRUE(std::regex_search(log, std::regex("(^|\n)" + stamp + kind + "\n"))) << kind << "\n" << log;
    // Nothing but stamped lines: a printed text with several lines gives one line each.
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) EXPECT_TRUE(std::regex_match(line, std::regex(stamp + ".+"))) << line;
}

TEST_F(Operators, TheStatusSnapshotDescribesTheServer) {
    join(0, 1, 300, 300, 0, "green\xff");  // not UTF-8: replaced, never an error
    s->objects.team_score[0] = 1;
    snprintf(s->server_info + 1, 32, "Test Server");
    // The samples are 1 to 100, so the median is 50, the 99th percentile 99 and the maximum 100.
    for (int i = 0; i < 100; i++) tickwindowadd(s->status.ticks, s->now, static_cast<uint32_t>(i + 1));
    // If this old sample were counted, the maximum would be 999999 and the number of ticks 101.
    tickwindowadd(s->status.ticks, s->now - 61, 999999);  // older than a minute
    std::string json = statusjson(*s, s->now);
    for (const char* part : {"\"map\": \"flat\"", "\"name\": \"Test Server\"", "\"max_players\": 8", "\"slot\": 0",
                             "\"team\": \"Green\"", "\"blue\": 1", "\"limit\": 3", "\"uptime_s\": 3725", "\"p50\": 50",
                             "\"p99\": 99", "\"max\": 100", "\"ticks\": 100", "\"rtt_ms\": 0"})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;

    s->status.path = dir + "/status.json";
    // The first call writes at once, and for the same second the file equals the text made
    // directly by statusjson.
    statusfiletick(*s, s->now);
    EXPECT_EQ(file("status.json"), json);
    s->objects.team_score[0] = 2;
    // The score has changed but the interval is one second short, so the file must still hold the
    // old text. The next call, exactly at the interval, writes the new score.
    statusfiletick(*s, s->now + STATUS_SECONDS - 1);  // not yet
    EXPECT_EQ(file("status.json"), json);
    statusfiletick(*s, s->now + STATUS_SECONDS);
    EXPECT_NE(file("status.json").find("\"blue\": 2"), std::string::npos);
}
