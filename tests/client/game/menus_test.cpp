// Keys and menus, the feed, chat entry, the palette, the particle ring and the client's
// server argument.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "client/game/clientargs.h"
#include "client/game/feed.h"
#include "client/game/menus.h"
#include "client/game/input.h"
#include "fixture.h"

namespace {

class MenuTest : public ClientTest {
protected:
    void type(const std::string& text) {
        for (char c : text) keysandmenus(*g, (unsigned char)c);
    }
    void press(int key) {
        keys[key] = 1;
        keysandmenus(*g, 0);
    }
};

TEST_F(MenuTest, FeedKeepsTheSixNewestForTenSeconds) {
    g->clock = 100;
    for (int i = 0; i < 7; i++) feedadd(*g, std::to_string(i).c_str(), FEED_RED);
    EXPECT_STREQ(g->feed[0].text, "6");
    EXPECT_STREQ(g->feed[5].text, "1");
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
    EXPECT_EQ(g->chatlen, 79);
    EXPECT_EQ(strlen(g->chatentry), 80u);
    keysandmenus(*g, 8);
    EXPECT_EQ(g->chatlen, 78);
    keysandmenus(*g, 13);
    EXPECT_EQ(g->chatmode, 0);
    auto chats = sentof(MSG_CHAT);
    ASSERT_EQ(chats.size(), 1u);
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
    g->nextpositionsend = 0;
    type("t");
    EXPECT_EQ(me().key_forward, 0);
    EXPECT_EQ(me().key_fire, 0);
    auto out = sent();
    ASSERT_EQ(out.size(), 2u);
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
    EXPECT_EQ(keys[KEY_2], 0);
    press(KEY_2);
    EXPECT_EQ(g->weaponscreen, 0);
    auto joins = sentof(MSG_TEAM);
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0], (Packet{0x08 | 0x10 | 0x20, 'Z', 'e', 'd', 0}));
    EXPECT_EQ(g->joining, 1);  // until the own spawn arrives
}

TEST_F(MenuTest, InGameScreensSendOnlyChanges) {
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
    EXPECT_EQ(keys[KEY_KP_PLUS], 0);
    g->volume = 10;
    press(KEY_KP_PLUS);
    EXPECT_EQ(g->volume, 10);
}

TEST_F(MenuTest, F1SavesTheMapWhenTheFolderExists) {
    char dir[] = "/tmp/clientsaveXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    press(KEY_F1);
    EXPECT_STREQ(g->feed[0].text, "");  // no vxl folder: nothing saved, no line
    mkdir("vxl", 0755);
    press(KEY_F1);
    EXPECT_STREQ(g->feed[0].text, "Saved map as vxl/lastsav.vxl");
    auto saved = worldcreate(&g->rand);
    MapError err;
    EXPECT_EQ(mapreadvxl(saved->map, "vxl/lastsav.vxl", &err), 1);
    mapfinish(*saved);
    EXPECT_EQ(coltop(saved->map, 10, 10), GROUND);
    remove("vxl/lastsav.vxl");
    rmdir("vxl");
    EXPECT_EQ(chdir(old), 0);
    rmdir(dir);
}

TEST_F(MenuTest, MapKeyTogglesTheMapView) {
    press(KEY_M);
    EXPECT_EQ(g->mapview, 1);
    EXPECT_EQ(g->minimap[0], 0xFFCCCCCCu);  // grid line
    press(KEY_M);
    EXPECT_EQ(g->mapview, 0);
}

TEST(Palette, RowsRunFromDarkToLight) {
    auto g = std::make_unique<ClientGame>();
    buildpalette(*g);
    EXPECT_EQ(g->palette[0], 0x0F0F0Fu);
    EXPECT_EQ(g->palette[7], 0xEFEFEFu);
    EXPECT_EQ(g->palette[8], 0x1F0000u);
    EXPECT_EQ(g->palette[8 * 2 + 3], 0xDF6F00u);  // orange, darkest-but-one of the light half
    EXPECT_EQ(g->paletteimage[0], 0u);            // cell border
    EXPECT_EQ(g->paletteimage[1 * 64 + 1], 0xFF0F0F0Fu);
    EXPECT_EQ(g->arrowdown[0 * 7 + 3], 0xFFFFFFFFu);
    EXPECT_EQ(g->arrowdown[3 * 7 + 0], 0u);
    EXPECT_EQ(g->arrowup[3 * 7 + 0], 0xFFFFFFFFu);
}

TEST_F(MenuTest, ParticleRingReplacesTheOldest) {
    float at[3] = {10, 10, 10};
    debrisburst(*g, at, 0.25f, 1, 100);
    debrisburst(*g, at, 0.25f, 2, 100);
    EXPECT_EQ(g->particlecount, MAXPARTICLES);
    int ones = 0;
    for (const Particle& p : g->particles) ones += p.color == 1;
    EXPECT_EQ(ones, 28);
    EXPECT_EQ(g->particles[g->particlefirst].color, 1u);
    g->clock = 1;
    particleupdate(*g);
    EXPECT_EQ(g->particlecount, 0);
}

TEST(ClientArgument, FormsAndRefusals) {
    struct Case { const char* arg; int kind; uint32_t address; const char* host; int port; };
    const Case cases[] = {
        {nullptr, ARG_UNUSABLE, 0, "", 32887},
        {"client.exe", ARG_UNUSABLE, 0, "", 32887},
        {"abcdef", ARG_UNUSABLE, 0, "", 32887},
        {"xxxxxx16777343", ARG_ADDRESS, 16777343, "", 32887},
        {"xxxxxx16777343/", ARG_ADDRESS, 16777343, "", 32887},
        {"xxxxxx0000016777343", ARG_ADDRESS, 167773, "", 32887},     // 11 characters read
        {"xxxxxx167773431234", ARG_ADDRESS, 0xFFFFFFFFu, "", 32887},  // too big: saturates
        {"bm://x", ARG_UNUSABLE, 0, "", 32887},
        {"xxxxxxabc", ARG_ADDRESS, 0, "", 32887},
        {"127.0.0.1", ARG_HOST, 0, "127.0.0.1", 32887},
        {"127.0.0.1:4000", ARG_HOST, 0, "127.0.0.1", 4000},
        {"localhost:70000", ARG_BADPORT, 0, "", 32887},
        {"127.0.0.1:99999", ARG_BADPORT, 0, "", 32887},
        {"127.0.0.1:0", ARG_BADPORT, 0, "", 32887},
        {"127.0.0.1:4294967297", ARG_BADPORT, 0, "", 32887},  // no wrap-around to port 1
        {"127.0.0.1:", ARG_BADPORT, 0, "", 32887},
        {"localhost:http", ARG_BADPORT, 0, "", 32887},
        {"aos://16777343", ARG_ADDRESS, 16777343, "", 32887},
        {"brickmire://127.0.0.1:4000", ARG_HOST, 0, "127.0.0.1", 4000},
        {"brickmire://127.0.0.1:4000/", ARG_HOST, 0, "127.0.0.1", 4000},
        {"BrickMire://game-host.lan/", ARG_HOST, 0, "game-host.lan", 32887},
        {"brickmire://127.0.0.1:99999/", ARG_BADPORT, 0, "", 32887},
        {"brickmire://127.0.0.1:4000//", ARG_UNUSABLE, 0, "", 32887},
        {"brickmire://127.0.0.1:4000/join", ARG_UNUSABLE, 0, "", 32887},
        {"brickmire://gamehost", ARG_UNUSABLE, 0, "", 32887},
        {"brickmire://", ARG_UNUSABLE, 0, "", 32887},
        {"game-host.lan", ARG_HOST, 0, "game-host.lan", 32887},
        {"localhost", ARG_HOST, 0, "localhost", 32887},
        {"gamehost:5000", ARG_HOST, 0, "gamehost", 5000},
        {"--help", ARG_HELP, 0, "", 32887},
    };
    for (const Case& c : cases) {
        ClientArg a = clientargparse(c.arg);
        EXPECT_EQ(a.kind, c.kind) << (c.arg ? c.arg : "(none)");
        if (a.kind == ARG_ADDRESS) {
            EXPECT_EQ(a.address, c.address) << c.arg;
        }
        if (a.kind == ARG_HOST) {
            EXPECT_STREQ(a.host, c.host);
            EXPECT_EQ(a.port, c.port);
        }
    }
}

}  // namespace
