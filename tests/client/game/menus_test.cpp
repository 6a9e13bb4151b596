// Keys and menus, the feed and chat entry.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "client/game/feed.h"
#include "client/game/menus.h"
#include "client/game/input.h"
#include "fixture.h"
#include "tests/support/tempfolder.h"

namespace {

// Drives keysandmenus with typed characters and key presses, then checks the menus, the chat
// entry, the feed and the packets sent. Characters go in as its argument, while keys go in through
// the shared keys array with a character of 0. What was sent is collected through sent and sentof,
// which also empty the record, so a later check sees new packets only.
class MenuTest : public ClientTest {
protected:
    void type(const std::string& text) {
        for (char c : text) keysandmenus(*g, (unsigned char)c);
    }
    // The key is not released here. Repeated presses rely on the handler clearing the entry once
    // it has acted on it.
    void press(int key) {
        keys[key] = 1;
        keysandmenus(*g, 0);
    }
};

TEST_F(MenuTest, FeedKeepsTheSixNewestForTenSeconds) {
    g->clock = 100;
    // Seven lines go into six places: "6" is on top, "1" is last and "0" has fallen out.
    for (int i = 0; i < 7; i++) feedadd(*g, std::to_string(i).c_str(), FEED_RED);
    EXPECT_STREQ(g->feed[0].text, "6");
    EXPECT_STREQ(g->feed[5].text, "1");
    // The limit is inclusive: at exactly ten seconds a line still shows, and it goes just after.
    g->clock = 110;
    feedexpire(*g);
    EXPECT_STREQ(g->feed[0].text, "6");
    g->clock = 110.01f;
    feedexpire(*g);
    EXPECT_STREQ(g->feed[0].text, "");
    std::string longtext(200, 'x');
    feedadd(*g, longtext.c_str(), FEED_BLUE);
    EXPECT_EQ(strlen(g->feed[0].text), 95u);
}

TEST_F(MenuTest, ChatEntryLimitsAndSending) {
    type("t");
    EXPECT_EQ(g->chatmode, 1);
    EXPECT_STREQ(g->chatentry, "_");
    keysandmenus(*g, 8);  // backspace on an empty entry
    EXPECT_STREQ(g->chatentry, "_");
    type(std::string(85, 'a'));
    // The entry stops at 79 characters. The cursor "_" is stored behind them, which makes the
    // string 80 long.
    EXPECT_EQ(g->chatlen, 79);
    EXPECT_EQ(strlen(g->chatentry), 80u);
    keysandmenus(*g, 8);
    EXPECT_EQ(g->chatlen, 78);
    keysandmenus(*g, 13);
    EXPECT_EQ(g->chatmode, 0);
    auto chats = sentof(MSG_CHAT);
    ASSERT_EQ(chats.size(), 1u);
    // The low four bits are the chat type, 0xE, and the upper four the audience: 1 after the t
    // key, 2 after y, giving 0x1E and 0x2E.
    EXPECT_EQ(chats[0][0], 0x1E);
    EXPECT_EQ(chats[0].size(), 2u + 78u);
    EXPECT_EQ(std::string(g->feed[0].text), "me:" + std::string(78, 'a'));
    EXPECT_EQ(g->feed[0].color, FEED_LIGHTBLUE);

    type("y");  // team chat with a command: sent, not shown
    type("/votekick 3");
    keysandmenus(*g, 13);
    chats = sentof(MSG_CHAT);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0][0], 0x2E);
    // The top line is still the earlier message, which shows that the command was not echoed.
    EXPECT_EQ(std::string(g->feed[0].text), "me:" + std::string(78, 'a'));

    type("t");  // Enter on an empty entry and Escape send nothing
    keysandmenus(*g, 13);
    type("tabc");
    press(KEY_ESCAPE);
    EXPECT_EQ(g->chatmode, 0);
    EXPECT_EQ(g->quitrequested, 0);
    EXPECT_TRUE(sentof(MSG_CHAT).empty());
}

TEST_F(MenuTest, OpeningChatStopsThePlayerAndTheSends) {
    me().key_forward = 1;
    me().key_fire = 1;
    g->clock = 50;
    // A position send is long overdue at clock 50, so its absence from the packets below shows
    // that open chat holds it back.
    g->nextpositionsend = 0;
    type("t");
    EXPECT_EQ(me().key_forward, 0);
    EXPECT_EQ(me().key_fire, 0);
    auto out = sent();
    ASSERT_EQ(out.size(), 2u);
    // Both key states are sent at once with no key bits set, so the server does not keep the
    // player walking or firing.
    EXPECT_EQ(out[0], (Packet{0x02}));
    EXPECT_EQ(out[1], (Packet{0x03}));
    keys[KEY_W] = 1;
    keysandmenus(*g, 0);
    EXPECT_EQ(me().key_forward, 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(MenuTest, JoiningChoosesTeamThenWeaponAndSendsTheJoin) {
    g->joining = 1;
    g->teamscreen = 1;
    strcpy(g->localname, "Zed");
    press(KEY_2);
    EXPECT_EQ(me().team, 1);
    EXPECT_EQ(g->teamscreen, 0);
    EXPECT_EQ(g->weaponscreen, 1);
    // The handler must clear the key, or the same press would also choose a weapon on the next
    // call.
    EXPECT_EQ(keys[KEY_2], 0);
    press(KEY_2);
    EXPECT_EQ(g->weaponscreen, 0);
    auto joins = sentof(MSG_TEAM);
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0], (Packet{0x08 | 0x10 | 0x20, 'Z', 'e', 'd', 0}));
    EXPECT_EQ(g->joining, 1);  // until the own spawn arrives
}

TEST_F(MenuTest, InGameScreensSendOnlyChanges) {
    // The player starts as Green, so key 2 picks the team already held.
    me().team = 1;
    press(KEY_COMMA);
    EXPECT_EQ(g->teamscreen, 1);
    press(KEY_2);  // already Green: nothing sent
    EXPECT_EQ(g->teamscreen, 0);
    press(KEY_COMMA);
    press(KEY_1);
    press(KEY_PERIOD);
    press(KEY_2);
    auto out = sentof(MSG_TEAM);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (Packet{0x08}));
    // Both option bits are set: the new weapon and still Green, because asking for Blue does not
    // change the local team by itself. In a game the packet is one byte, without the name that a
    // join carries.
    EXPECT_EQ(out[1], (Packet{0x38}));
    press(KEY_PERIOD);
    press(KEY_ESCAPE);  // closes the screen, does not quit
    EXPECT_EQ(g->weaponscreen, 0);
    EXPECT_EQ(g->quitrequested, 0);
    press(KEY_ESCAPE);
    EXPECT_EQ(g->quitrequested, 1);
}

TEST_F(MenuTest, VolumeKeysStayInRangeAndReport) {
    g->volume = 0;
    press(KEY_KP_MINUS);
    EXPECT_EQ(g->volume, 0);
    EXPECT_STREQ(g->feed[0].text, "Volume: 0");
    press(KEY_KP_PLUS);
    EXPECT_STREQ(g->feed[0].text, "Volume: 1");
    // Clearing the key makes one press one step, however long it is held.
    EXPECT_EQ(keys[KEY_KP_PLUS], 0);
    g->volume = 10;
    press(KEY_KP_PLUS);
    EXPECT_EQ(g->volume, 10);
}

TEST_F(MenuTest, F1SavesTheMapWhenTheFolderExists) {
    TempFolder folder("brickmire-save");
    ASSERT_TRUE(folder.ok());
    // The working folder belongs to the whole process, so it is remembered here and restored at
    // the end for the tests that follow.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    press(KEY_F1);
    EXPECT_STREQ(g->feed[0].text, "");  // no vxl folder: nothing saved, no line
    mkdir("vxl", 0755);
    press(KEY_F1);
    EXPECT_STREQ(g->feed[0].text, "Saved map as vxl/lastsav.vxl");
    // Reading the file into a fresh world proves that it is a complete map and not just that a
    // file was written.
    auto saved = worldcreate(&g->rand);
    MapError err;
    EXPECT_EQ(mapreadvxl(saved->map, "vxl/lastsav.vxl", &err), 1);
    mapfinish(*saved);
    EXPECT_EQ(coltop(saved->map, 10, 10), GROUND);
    EXPECT_EQ(chdir(old), 0);
}

TEST_F(MenuTest, MapKeyTogglesTheMapView) {
    press(KEY_M);
    EXPECT_EQ(g->mapview, 1);
    // The first pixel lies on a grid line, so its colour shows that opening the view has drawn the
    // picture.
    EXPECT_EQ(g->minimap[0], 0xFFCCCCCCu);  // grid line
    press(KEY_M);
    EXPECT_EQ(g->mapview, 0);
}

}  // namespace
