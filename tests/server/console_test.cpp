// The console: command keys, "kick %i", "quit", the 63-character line and Backspace.
#include "server/console.h"
#include "server/print.h"
#include "serverfixture.h"

using Console = ServerFixture;

// Feeds the text one key at a time. The cast keeps bytes above 127 from turning negative, and
// since the loop stops at the terminating zero, key 0 has to be sent with consolekey directly.
static void type(ServerState& s, const char* keys) {
    for (const char* k = keys; *k; k++) consolekey(s, static_cast<unsigned char>(*k));
}

TEST_F(Console, KickReadsTheNumberAsPercentIAndNeedsASlotInUse) {
    join(3, 0);
    join(8, 1);
    type(*s, "kick 3\r");
    EXPECT_NE(console().find("\nPlayer 3 kicked\n"), std::string::npos);
    EXPECT_FALSE(s->players[3].ingame);
    // The same line is invalid the second time because slot 3 is now empty.
    type(*s, "kick 3\r");
    EXPECT_NE(console().find("\nInvalid command\n"), std::string::npos);
    type(*s, "kick 0x8\r");
    EXPECT_FALSE(s->players[8].ingame);
    // Slot 8 was just emptied, so it has to be filled again before the octal form can prove
    // anything.
    join(8, 1);
    type(*s, "kick 010\n");  // octal 8
    EXPECT_FALSE(s->players[8].ingame);
    EXPECT_EQ(s->console_len, 0);
}

TEST_F(Console, QuitEndsAndOtherLinesAreInvalid) {
    type(*s, "quit now\r");
    EXPECT_FALSE(s->quit);
    EXPECT_NE(console().find("\nInvalid command\n"), std::string::npos);
    type(*s, "\r");  // empty line: nothing
    // Comparing the whole output, not searching it, shows that the empty line added nothing after
    // the first message.
    EXPECT_EQ(console(), "\nInvalid command\n");
    type(*s, "quit\r");
    EXPECT_TRUE(s->quit);
}

TEST_F(Console, TheLineKeeps63CharactersAndBackspaceReprintsIt) {
    std::string seventy(70, 'x');
    type(*s, seventy.c_str());
    EXPECT_EQ(s->console_len, 63);
    consolekey(*s, 8);
    // Of 70 keys 63 were kept, and Backspace leaves 62, printed again on a fresh line.
    EXPECT_EQ(console(), "\n" + std::string(62, 'x'));
    consolekey(*s, 0);
    EXPECT_EQ(s->console_len, 62);
    // Key 127 deletes like key 8. The 70 presses outnumber the 62 characters left, so the last
    // eight must leave the length at 0.
    for (int i = 0; i < 70; i++) consolekey(*s, 127);
    EXPECT_EQ(s->console_len, 0);
}

TEST_F(Console, ANoticeWhileTypingShowsTheLineAgain) {
    type(*s, "kic");
    // The typed "kic" has not been entered, so it has to follow the notice for the operator to go
    // on typing.
    servernotice(*s, "\nPlayer %i connected from %s\n", 2, "127.0.0.1");
    EXPECT_EQ(console(), "\nPlayer 2 connected from 127.0.0.1\nkic");
}
