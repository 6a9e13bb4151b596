// config.ini lookup rules and each key's default and limits, each case in its own folder.
#include <string>

#include "common/protocol/config.h"
#include "folderfixture.h"

namespace {

class Config : public TempFolderTest {};

struct IntCase {
    const char* text;        // the whole config.ini ("" for no file)
    int (*read)(const char*);
    int expected;
};

TEST_F(Config, KeysWithDefaultsAndLimits) {
    const IntCase cases[] = {
        {"xres 2000\n", confxres, 1280},
        {"xres 100\n", confxres, 100},
        {"", confxres, 800},
        {"yres 2000\n", confyres, 1024},
        {"yres 480\n", confyres, 480},
        {"", confyres, 600},
        {"vol -3\n", confvol, 0},
        {"vol 11\n", confvol, 10},
        {"vol 4\n", confvol, 4},
        {"xres 640\n", confvol, 10},
        {"inverty 5\n", confinverty, 1},
        {"inverty 0\n", confinverty, 0},
        {"inverty yes\n", confinverty, 0},
        {"", confinverty, 0},
        {"caplimit 0\n", confcaplimit, 1},
        {"caplimit 100\n", confcaplimit, 63},
        {"caplimit 5\n", confcaplimit, 5},
        {"", confcaplimit, 3},
        {"fullscreen 1\n", conffullscreen, 1},
        {"", conffullscreen, 0},
        {"", confthreads, 0},
        {"threads 4\n", confthreads, 4},
        {"threads 20\n", confthreads, 8},
        {"threads -2\n", confthreads, 0},
        {"port 40000\n", confport, 40000},
        {"port 0\n", confport, 32887},
        {"port 70000\n", confport, 32887},
        {"masterport 1234\n", confmasterport, 1234},
        {"", confmasterport, 32886},
        {"vol 7abc\n", confvol, 7},                    // the leading number of the word
        {"xres 99999999999999999999\n", confxres, 1280}, // saturates instead of wrapping
        {"XRES 2000\n", confxres, 800},                // keys are case-sensitive
        {"vol\nvol 3\n", confvol, 3},                  // a line without a value is skipped
        {"vol 3\nvol 7\n", confvol, 3},                // the first duplicate wins
    };
    for (const IntCase& c : cases) {
        std::filesystem::remove(dir + "/config.ini");
        if (*c.text) write("config.ini", c.text);
        EXPECT_EQ(c.read(dir.c_str()), c.expected) << c.text;
    }
}

TEST_F(Config, LongLinesAreReadIn63CharacterPieces) {
    // The second piece of this line is a line of its own.
    write("config.ini", std::string(63, '#') + "vol 4\n");
    EXPECT_EQ(confvol(dir.c_str()), 4);
    // Here the key is split between two pieces, so vol is never seen.
    write("config.ini", std::string(61, ' ') + "vol 4\n");
    EXPECT_EQ(confvol(dir.c_str()), 10);
}

TEST_F(Config, KeysLongerThan15CharactersNeverMatch) {
    write("config.ini", "abcdefghijklmno 1\nabcdefghijklmnop 2\n");
    char value[CONFIG_VALUE];
    ASSERT_EQ(configread(dir.c_str(), "abcdefghijklmno", value), 1);
    EXPECT_STREQ(value, "1");
    EXPECT_EQ(configread(dir.c_str(), "abcdefghijklmnop", value), 0);
}

TEST_F(Config, NameIsCutTo15Characters) {
    char name[NAMELEN];
    write("config.ini", "name abcdefghijklmnopqrst\n");
    confname(dir.c_str(), name);
    EXPECT_STREQ(name, "abcdefghijklmno");
    std::filesystem::remove(dir + "/config.ini");
    confname(dir.c_str(), name);
    EXPECT_STREQ(name, "Deuce");
}

TEST_F(Config, TakesTheFileItselfOrAFolder) {
    std::string file = write("other.ini", "caplimit 9\nmaster games.example\n");
    EXPECT_EQ(confcaplimit(file.c_str()), 9);
    char host[CONFIG_VALUE];
    confmaster(file.c_str(), host);
    EXPECT_STREQ(host, "games.example");
    confmaster((dir + "/missing").c_str(), host);
    EXPECT_STREQ(host, "localhost");
    EXPECT_EQ(configread((dir + "/missing").c_str(), "caplimit", host), 0);
}

}  // namespace
