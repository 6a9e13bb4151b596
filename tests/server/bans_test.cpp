// bans.txt: lines read or reported by number, expired bans dropped, the atomic rewrite.
#include <gtest/gtest.h>

#include "server/bans.h"
#include "server/log.h"
#include "tests/support/tempfolder.h"

// Checks how a ban list is read from text, enforced by the second, and written to disk and read
// back. Text goes through bansparse or bansload into a BanList, and listed() turns the result back
// into text, so one string comparison covers order, address, expiry and reason. The clock is the
// fixed NOW, passed in as an argument, so expiries in the expected strings do not depend on the
// day the tests run. The disk test works in its own temporary folder, and the last test covers the
// time format that the expiries use.
constexpr int64_t NOW = 1797625800;  // 2026-12-18T20:30:00Z

// The brackets around the reason make an empty reason visible as [] and would show stray blanks at
// either end, such as the double space before "spam and insults" in the second case.
static std::string listed(const BanList& list) {
    std::string out;
    for (const Ban& b : list.bans) out += addresstext(b.host) + " " + expirytext(b.expiry) + " [" + b.reason + "]\n";
    return out;
}

static std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(BanFile, EachLineIsABanACommentOrAProblemWithItsNumber) {
    struct Case {
        const char* text;
        const char* bans;
        const char* problems;
    } cases[] = {
        {"127.0.0.2 never griefing\n", "127.0.0.2 never [griefing]\n", ""},
        {"# who and why\n\n10.0.0.1 2027-01-01T00:00:00Z  spam and insults\r\n10.0.0.2 never\n",
         "10.0.0.1 2027-01-01T00:00:00Z [spam and insults]\n10.0.0.2 never []\n", ""},
        {"10.0.0.1 2026-12-18T20:29:59Z gone\n10.0.0.2 2026-12-18T20:30:00Z last second\n",
         "10.0.0.2 2026-12-18T20:30:00Z [last second]\n", ""},
        {"10.0.0.1 never first\n10.0.0.1 2027-01-01T00:00:00Z second\n", "10.0.0.1 2027-01-01T00:00:00Z [second]\n", ""},
        {"300.1.1.1 never x\n10.0.0\n  \n10.1.1.1\n10.1.1.2 never ok\n", "10.1.1.2 never [ok]\n",
         "line 1: '300.1.1.1' is not a dotted IPv4 address\nline 2: '10.0.0' is not a dotted IPv4 address\n"
         "line 4: no expiry after the address\n"},
        {"10.0.0.1 tomorrow\n10.0.0.2 2027-01-01\n10.0.0.3 2027-01-01T00:00:00+01:00\n10.0.0.4 2027-04-31T00:00:00Z\n"
         "10.0.0.5 2027-01-01t00:00:00z\n10.0.0.6 2027-13-01T00:00:00Z\n",
         "",
         "line 1: unknown expiry 'tomorrow' (UTC ISO 8601 like 2026-12-18T20:30:00Z, or never)\n"
         "line 2: unknown expiry '2027-01-01' (UTC ISO 8601 like 2026-12-18T20:30:00Z, or never)\n"
         "line 3: unknown expiry '2027-01-01T00:00:00+01:00' (UTC ISO 8601 like 2026-12-18T20:30:00Z, or never)\n"
         "line 4: unknown expiry '2027-04-31T00:00:00Z' (UTC ISO 8601 like 2026-12-18T20:30:00Z, or never)\n"
         "line 5: unknown expiry '2027-01-01t00:00:00z' (UTC ISO 8601 like 2026-12-18T20:30:00Z, or never)\n"
         "line 6: unknown expiry '2027-13-01T00:00:00Z' (UTC ISO 8601 like 2026-12-18T20:30:00Z, or never)\n"},
    };
    for (const Case& c : cases) {
        // A new list and problem vector for each case, since bansparse takes both by reference and
        // results left from an earlier case would show up in the next.
        BanList list;
        std::vector<std::string> problems;
        bansparse(list, c.text, NOW, problems);
        EXPECT_EQ(listed(list), c.bans) << c.text;
        EXPECT_EQ(joined(problems), c.problems) << c.text;
    }
}

TEST(BanFile, ARuleOfTheListHoldsUntilItsExpirySecond) {
    BanList list;
    uint32_t a, b;
    ASSERT_TRUE(addressparse("10.0.0.1", a));
    ASSERT_TRUE(addressparse("10.0.0.2", b));
    bansadd(list, a, NOW + 60, "line\nbreak");  // a reason never breaks the file's lines
    bansadd(list, b, BAN_NEVER, "");
    EXPECT_EQ(list.bans[0].reason, "line break");
    // The expiry second itself is still banned: with expiry NOW + 60 the ban is found at NOW + 60
    // and gone at NOW + 61.
    EXPECT_NE(bansfind(list, a, NOW + 60), nullptr);
    EXPECT_EQ(bansfind(list, a, NOW + 61), nullptr);
    // bansexpire returns the addresses it dropped, so the expected value names a alone. The
    // BAN_NEVER entry stays, as the next line shows far in the future.
    EXPECT_EQ(bansexpire(list, NOW + 61), std::vector<uint32_t>{a});
    EXPECT_NE(bansfind(list, b, NOW + 1000000000), nullptr);
    EXPECT_TRUE(bansremove(list, b));
    EXPECT_FALSE(bansremove(list, b));
}

TEST(BanFileOnDisk, WrittenAtomicallyReadBackAndAMissingFileIsEmpty) {
    TempFolder folder{"brickmire-bans"};
    ASSERT_TRUE(folder.ok());
    const std::string& dir = folder.path();
    BanList list;
    std::vector<std::string> problems;
    // Loading a path that does not exist must give neither bans nor problems, so a first start
    // needs no prepared file.
    bansload(list, (dir + "/bans.txt").c_str(), NOW, problems);
    EXPECT_TRUE(list.bans.empty());
    EXPECT_TRUE(problems.empty());

    uint32_t a;
    ASSERT_TRUE(addressparse("192.168.1.20", a));
    bansadd(list, a, NOW + 600, "team killing");
    std::string error;
    ASSERT_TRUE(banssave(list, (dir + "/bans.txt").c_str(), error));
    // The new text must not stay behind under its temporary name once the save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(dir + "/bans.txt.new"));
    BanList back;
    bansload(back, (dir + "/bans.txt").c_str(), NOW, problems);
    // NOW + 600 is ten minutes after 20:30:00, hence 20:40:00.
    EXPECT_EQ(listed(back), "192.168.1.20 2026-12-18T20:40:00Z [team killing]\n");
    EXPECT_TRUE(problems.empty());

    // A folder that cannot hold the file: the old file stays as it was.
    folder.write("notafolder", "x");
    // The parent of this path is a regular file, so the write fails on any account, and the
    // failure must come with an error text.
    EXPECT_FALSE(banssave(list, (dir + "/notafolder/bans.txt").c_str(), error));
    EXPECT_FALSE(error.empty());
}

TEST(IsoTime, UtcSecondsRoundTrip) {
    // The form has 20 characters, and one more holds the terminating zero.
    char text[21];
    isotime(0, text);
    EXPECT_STREQ(text, "1970-01-01T00:00:00Z");
    isotime(NOW, text);
    EXPECT_STREQ(text, "2026-12-18T20:30:00Z");
    int64_t back = 0;
    EXPECT_TRUE(isotimeparse("2024-02-29T23:59:59Z", back));
    isotime(back, text);
    EXPECT_STREQ(text, "2024-02-29T23:59:59Z");
    // 2024 is a leap year and 2023 is not, so February 29 parses above and fails here. Hour 24 is
    // refused as well, not carried over into the next day.
    EXPECT_FALSE(isotimeparse("2023-02-29T00:00:00Z", back));
    EXPECT_FALSE(isotimeparse("2023-01-01T24:00:00Z", back));
}
