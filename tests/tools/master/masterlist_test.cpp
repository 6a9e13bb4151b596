// The master server's message reader, its list order and JSON, and the page's escaping.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/protocol/serverinfo.h"
#include "tools/master/masterlist.h"
#include "tools/master/masterpage.h"

namespace {

// These tests run the master server's list in memory, from the raw bytes of a message to the JSON
// and the HTML shown to players. A test registers a connection with masterlistadd, feeds it bytes
// through masterlistreceive with a time chosen by hand, then reads the entry or passes the result
// of masterlistgames on to the JSON writer. The connection number ties a message to its entry, so
// the add has to come first. The page test skips the reader and fills an entry by hand.
constexpr uint32_t HOST = 0x0100007F;  // 127.0.0.1 in network byte order
constexpr uint16_t PORT = 40000;       // the connection's port, never listed

// Takes a std::string, not a char pointer, so that the zero bytes the cases append with + '\0' are
// kept.
std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(MasterList, ReaderAcceptsOnlyWellFormedMessages) {
    // The last four fields are the entry's state after the message. In an ignored row they are the
    // values of a fresh entry, which shows that a refused message changes nothing.
    struct Case {
        const char* what;
        std::vector<uint8_t> msg;
        MasterMessage result;
        int maxplayers;
        std::string name;
        int players;
        int gameport;
    };
    // Comes to 42 bytes: the player limit, 40 characters and the zero.
    std::vector<uint8_t> longname(1 + 40, 'a');
    longname[0] = 8;
    longname.push_back(0);
    std::vector<uint8_t> exact(1, 8);
    exact.insert(exact.end(), 31, 'b');
    exact.push_back(0);
    std::vector<uint8_t> exactport = exact;
    // The port follows the name's zero with its low byte first: 0x39 + 0x30 * 256 = 12345.
    exactport.insert(exactport.end(), {0x39, 0x30});
    // 34 bytes with its zero, one less than the 35 of a full name with a port, so a check on the
    // total length alone would let it through.
    std::vector<uint8_t> name32(1, 8);
    name32.insert(name32.end(), 32, 'c');
    name32.push_back(0);
    // A single byte is a player count; in anything longer the first byte is the player limit. The
    // limit stands in a literal of its own because a hex escape swallows the hex digits after it:
    // "\x0cA" would be read as one number.
    const Case cases[] = {
        {"server info", bytes(std::string("\x0c") + "My Server" + '\0'), MasterMessage::info, 12, "My Server", 0, 32887},
        {"with game port 40001", {12, 'A', 0, 0x41, 0x9C}, MasterMessage::info, 12, "A", 0, 40001},
        {"with game port 32887", {12, 'A', 0, 0x77, 0x80}, MasterMessage::info, 12, "A", 0, 32887},
        {"31 characters and a port", exactport, MasterMessage::info, 8, std::string(31, 'b'), 0, 12345},
        {"empty name", {16, 0}, MasterMessage::info, 16, "", 0, 32887},
        {"empty name and a port", {16, 0, 1, 0}, MasterMessage::info, 16, "", 0, 1},
        {"31 characters", exact, MasterMessage::info, 8, std::string(31, 'b'), 0, 32887},
        {"disallowed characters dropped", bytes(std::string("\x04") + "a\"b\\c\n<d>" + '\0'), MasterMessage::info, 4,
         "abcd", 0, 32887},
        {"player count", {7}, MasterMessage::count, 0, "", 7, 0},
        {"port 0", {12, 'A', 0, 0, 0}, MasterMessage::ignored, 0, "", 0, 0},
        {"one byte after the name", {12, 'A', 0, 7}, MasterMessage::ignored, 0, "", 0, 0},
        {"three bytes after the name", {12, 'A', 0, 1, 2, 3}, MasterMessage::ignored, 0, "", 0, 0},
        {"a second name after the first", bytes(std::string("\x0c") + "A" + '\0' + "BCD" + '\0'),
         MasterMessage::ignored, 0, "", 0, 0},
        {"empty message", {}, MasterMessage::ignored, 0, "", 0, 0},
        {"count above 32", {33}, MasterMessage::ignored, 0, "", 0, 0},
        {"max players 0", {0, 'a', 0}, MasterMessage::ignored, 0, "", 0, 0},
        {"max players 33", {33, 'a', 0}, MasterMessage::ignored, 0, "", 0, 0},
        {"no terminating zero", {8, 'a', 'b'}, MasterMessage::ignored, 0, "", 0, 0},
        {"32 characters (no room for the port either)", name32, MasterMessage::ignored, 0, "", 0, 0},
        {"oversized", longname, MasterMessage::ignored, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a new list, so nothing an earlier row stored can make a later one pass.
        MasterList list;
        masterlistadd(list, 5, HOST, PORT, 100);
        MasterMessage got = masterlistreceive(list, 5, c.msg.data(), c.msg.size(), 105);
        const MasterEntry& e = list.entries.at(5);
        EXPECT_EQ(got, c.result) << c.what;
        EXPECT_EQ(e.maxplayers, c.maxplayers) << c.what;
        EXPECT_EQ(e.name, c.name) << c.what;
        EXPECT_EQ(e.players, c.players) << c.what;
        EXPECT_EQ(e.gameport, c.gameport) << c.what;
        // The entry was added at 100 and the message arrives at 105, so the time moves only if the
        // message was accepted.
        EXPECT_EQ(e.last_message, c.result == MasterMessage::ignored ? 100 : 105) << c.what;
    }
}

TEST(MasterList, ServerInfoEncoderKeepsTheShortFormOnTheDefaultPort) {
    uint8_t msg[SERVERINFO_MAX];
    ASSERT_EQ(serverinfoencode(msg, 8, "Lan", 32887), 5u);
    EXPECT_EQ(std::vector<uint8_t>(msg, msg + 5), (std::vector<uint8_t>{8, 'L', 'a', 'n', 0}));
    ASSERT_EQ(serverinfoencode(msg, 8, "Lan", 40001), 7u);
    EXPECT_EQ(std::vector<uint8_t>(msg, msg + 7), (std::vector<uint8_t>{8, 'L', 'a', 'n', 0, 0x41, 0x9C}));
    // 40 characters are cut to 31, which gives the longest message: 1 + 31 + 1 + 2 = 35 bytes.
    // Decoding it again shows that the cut name still ends in a zero and that the port follows it.
    std::string longname(40, 'x');
    ASSERT_EQ(serverinfoencode(msg, 32, longname.c_str(), 65535), SERVERINFO_MAX);
    ServerInfo back;
    ASSERT_TRUE(serverinfodecode(msg, SERVERINFO_MAX, back));
    EXPECT_EQ(std::string(back.name), std::string(31, 'x'));
    EXPECT_EQ(back.gameport, 65535);
}

// The same valid count is sent twice: first while the list is empty, then from connection 2 while
// only 1 is known. It must neither create an entry nor land on another connection's.
TEST(MasterList, MessagesFromUnknownConnectionsAreIgnored) {
    MasterList list;
    uint8_t count = 3;
    EXPECT_EQ(masterlistreceive(list, 1, &count, 1, 1), MasterMessage::ignored);
    masterlistadd(list, 1, HOST, PORT, 1);
    EXPECT_EQ(masterlistreceive(list, 2, &count, 1, 1), MasterMessage::ignored);
    EXPECT_EQ(list.entries.at(1).players, 0);
}

// Two servers behind one address and port are two connections and two entries; only
// servers that sent their info are listed, busiest first, at their game ports.
TEST(MasterList, GamesAreListedBusiestFirstWithTheirGamePorts) {
    MasterList list;
    // This server has the lower connection number and reports first, so only the player count can
    // put it second in the list.
    const uint8_t quiet[] = {32, 'Q', 'u', 'i', 'e', 't', 0};
    const uint8_t busy[] = {16, 'B', 'u', 's', 'y', 0, 0x41, 0x9C};
    const uint8_t five = 5;
    masterlistadd(list, 1, HOST, PORT, 1);
    masterlistadd(list, 2, HOST, PORT, 1);
    masterlistadd(list, 3, HOST, PORT + 1, 1);  // never sends its info
    masterlistreceive(list, 1, quiet, sizeof quiet, 2);
    masterlistreceive(list, 2, busy, sizeof busy, 3);
    // The count moves the entry's time from 3 to 4, the last_message expected below.
    masterlistreceive(list, 2, &five, 1, 4);
    std::string doc = masterlistjson(masterlistgames(list));
    // Comparing parsed documents ignores spacing and the order of fields but not the order of the
    // array, which is the ranking under test. The field order therefore needs its own check on the
    // raw text.
    nlohmann::json parsed = nlohmann::json::parse(doc);
    EXPECT_EQ(parsed, nlohmann::json::parse(R"({"servers": [
        {"address": "127.0.0.1:40001", "name": "Busy", "players": 5, "maxplayers": 16, "last_message": 4},
        {"address": "127.0.0.1:32887", "name": "Quiet", "players": 0, "maxplayers": 32, "last_message": 2}]})"));
    EXPECT_LT(doc.find("\"address\""), doc.find("\"name\"")) << "fields keep their documented order";
    // The first removal reports that an entry was there, the second that it is gone.
    EXPECT_TRUE(masterlistremove(list, 2));
    EXPECT_FALSE(masterlistremove(list, 2));
    masterlistremove(list, 1);
    // Connection 3 is still in the list here, so this also shows that an entry without info stays
    // out of the JSON.
    EXPECT_EQ(masterlistjson(masterlistgames(list)), "{\"servers\": []}\n");
}

TEST(MasterPage, TextIsEscapedAndEveryGameHasAJoinLink) {
    EXPECT_EQ(htmlescape("<b>\"Tom\" & 'Jo'</b>"), "&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jo&#39;&lt;/b&gt;");
    MasterEntry e;
    e.host = HOST;
    e.gameport = 40001;
    e.maxplayers = 16;
    e.players = 3;
    e.name = "<script>";  // the reader never keeps such a name; the page escapes all the same
    std::string page = masterpage({&e});
    EXPECT_NE(page.find("<title>Brickmire servers</title>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
    // The first raw script tag must be the one that opens the page's own code, known by the
    // newline and "(function" after it. A name written unescaped further up would be found earlier
    // and break the match.
    EXPECT_EQ(page.find("<script>\n(function"), page.find("<script>"));
    EXPECT_NE(page.find("href=\"brickmire://127.0.0.1:40001\""), std::string::npos);
    EXPECT_NE(page.find("3 / 16"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos) << "the page loads nothing from elsewhere";
    EXPECT_NE(masterpage({}).find("No games are running right now."), std::string::npos);
}

}  // namespace
