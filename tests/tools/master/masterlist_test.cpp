// The master server's message reader: what it accepts, what it ignores, and its JSON list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/master/masterlist.h"

namespace {

constexpr uint32_t HOST = 0x0100007F;  // 127.0.0.1 in network byte order
constexpr uint16_t PORT = 40000;

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(MasterList, ReaderAcceptsOnlyWellFormedMessages) {
    struct Case {
        const char* what;
        std::vector<uint8_t> msg;
        MasterMessage result;
        int maxplayers;
        std::string name;
        int players;
    };
    std::vector<uint8_t> longname(1 + 40, 'a');
    longname[0] = 8;
    longname.push_back(0);
    std::vector<uint8_t> exact(1, 8);
    exact.insert(exact.end(), 31, 'b');
    exact.push_back(0);
    const Case cases[] = {
        {"server info", bytes(std::string("\x0c") + "My Server" + '\0'), MasterMessage::info, 12, "My Server", 0},
        {"empty name", {16, 0}, MasterMessage::info, 16, "", 0},
        {"31 characters", exact, MasterMessage::info, 8, std::string(31, 'b'), 0},
        {"disallowed characters dropped", bytes(std::string("\x04") + "a\"b\\c\n<d>" + '\0'), MasterMessage::info, 4,
         "abcd", 0},
        {"player count", {7}, MasterMessage::count, 0, "", 7},
        {"empty message", {}, MasterMessage::ignored, 0, "", 0},
        {"count above 32", {33}, MasterMessage::ignored, 0, "", 0},
        {"max players 0", {0, 'a', 0}, MasterMessage::ignored, 0, "", 0},
        {"max players 33", {33, 'a', 0}, MasterMessage::ignored, 0, "", 0},
        {"no terminating zero", {8, 'a', 'b'}, MasterMessage::ignored, 0, "", 0},
        {"oversized", longname, MasterMessage::ignored, 0, "", 0},
    };
    for (const Case& c : cases) {
        MasterList list;
        masterlistadd(list, HOST, PORT, 100);
        MasterMessage got = masterlistreceive(list, HOST, PORT, c.msg.data(), c.msg.size(), 105);
        EXPECT_EQ(got, c.result) << c.what;
        EXPECT_EQ(list.entries[0].maxplayers, c.maxplayers) << c.what;
        EXPECT_EQ(list.entries[0].name, c.name) << c.what;
        EXPECT_EQ(list.entries[0].players, c.players) << c.what;
        EXPECT_EQ(list.entries[0].last_message, c.result == MasterMessage::ignored ? 100 : 105) << c.what;
    }
}

TEST(MasterList, MessagesFromUnknownServersAreIgnored) {
    MasterList list;
    uint8_t count = 3;
    EXPECT_EQ(masterlistreceive(list, HOST, PORT, &count, 1, 1), MasterMessage::ignored);
    masterlistadd(list, HOST, PORT, 1);
    EXPECT_EQ(masterlistreceive(list, HOST, PORT + 1, &count, 1, 1), MasterMessage::ignored);
    EXPECT_EQ(list.entries[0].players, 0);
}

TEST(MasterList, EntriesComeAndGoWithTheirServers) {
    MasterList list;
    masterlistadd(list, HOST, PORT, 1);
    masterlistadd(list, HOST, PORT + 1, 2);
    const uint8_t info[] = {32, 'L', 'a', 'n', 0};
    masterlistreceive(list, HOST, PORT + 1, info, sizeof info, 3);
    EXPECT_EQ(masterlistjson(list),
              "{\"servers\": [\n"
              "  {\"address\": \"127.0.0.1:40000\", \"maxplayers\": 0, \"name\": \"\", \"players\": 0, \"last_message\": 1},\n"
              "  {\"address\": \"127.0.0.1:40001\", \"maxplayers\": 32, \"name\": \"Lan\", \"players\": 0, \"last_message\": 3}\n"
              "]}\n");
    EXPECT_TRUE(masterlistremove(list, HOST, PORT));
    EXPECT_FALSE(masterlistremove(list, HOST, PORT));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].port, PORT + 1);
    masterlistremove(list, HOST, PORT + 1);
    EXPECT_EQ(masterlistjson(list), "{\"servers\": []}\n");
}

}  // namespace
