// The server's console and its ways out: flags, commands, piped input, SIGTERM.
#include <signal.h>

#include "e2ehelpers.h"

TEST(Console, TheDialogueAtTheConsoleThenKickBackspaceAndQuit) {
    ServerProcess srv;
    ASSERT_TRUE(srv.start({}));
    ASSERT_TRUE(srv.waitfor("exclude .vxl extension)\n", 5000));
    // The first answer names no map, so the question comes back, which accounts for the two 'gen'
    // prompts counted below.
    srv.type("nosuchmap\n");  // missing: asked again
    // 0 and 33 both fall outside 1 to 32, so the player limit is asked three times before 8 is
    // taken; "maybe" is neither y nor n, so that question is asked twice.
    srv.type("test\n0\n33\n8\nE2E Server\nmaybe\nn\n");
    ASSERT_TRUE(srv.waitstarted());
    std::string out = srv.output();
    auto times = [&](const std::string& what) {
        int n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(times("Type 'gen' to generate a map"), 2);
    EXPECT_EQ(times("Enter Max Players (between 1 and 32):\n"), 3);
    EXPECT_EQ(times("Advertise on master server? (y/n):\n"), 2);
    EXPECT_NE(out.find("REMEMBER TO OPEN/FORWARD UDP PORT " + std::to_string(srv.port) + " ON YOUR ROUTER\n"), std::string::npos);
    EXPECT_NE(out.find("Started Server\n"), std::string::npos);

    auto a = joinedbot(srv, 0, "one");
    auto b = joinedbot(srv, 0, "two");
    auto c = joinedbot(srv, 1, "three");
    auto d = joinedbot(srv, 1, "four");
    ASSERT_TRUE(a && b && c && d);
    // The waits below search only from this offset, so start-up text and join messages cannot
    // satisfy them.
    size_t from = srv.output().size();
    // Slots count from 0, so the fourth bot is player 3; the number may be given in hex.
    srv.type("kick 0x3\r");
    EXPECT_TRUE(srv.waitfor("\nPlayer 3 kicked\n", 3000, from));
    // Slot 3 is empty by now, so the same kick in decimal is refused.
    srv.type("kick 3\r");
    EXPECT_TRUE(srv.waitfor("\nInvalid command\n", 3000, from));
    // The backspace has to take the x away: only then does the "t" below complete "quit" and end
    // the server with code 0.
    srv.type("quix\b");
    EXPECT_TRUE(srv.waitfor("\nqui", 3000, from));
    srv.type("t\r");
    EXPECT_EQ(srv.wait(5000), 0);
}

TEST(Console, PipedInputEndingEarlyKeepsTheServerRunning) {
    ServerProcess srv;
    // The flags answer every question but the map, which the piped line supplies.
    ASSERT_TRUE(srv.start({"--max-players", "4", "--name", "piped", "--master", "n"}));
    srv.type("test\n");
    srv.closeinput();
    ASSERT_TRUE(srv.waitstarted());
    // Gives the server time to react to the end of its input before it is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(srv.running());
    // A finished download shows that the server still serves, not just that its process exists.
    EXPECT_TRUE(downloadedbot(srv, false));
    srv.signal(SIGTERM);
    EXPECT_EQ(srv.wait(5000), 0);
}

TEST(Console, SigtermWithPlayersConnectedShutsDownInOrder) {
    ServerProcess srv;
    ASSERT_TRUE(srv.startwith(8));
    auto a = joinedbot(srv, 0, "one");
    ASSERT_TRUE(a);
    // Nothing services the bot from here on, so the server must finish within 5 s without its
    // answer.
    srv.signal(SIGTERM);
    EXPECT_EQ(srv.wait(5000), 0);
}

TEST(Console, BadFlagsEndWithCode2AndHelpWith0) {
    // A limit above 32, a missing map and an unknown flag: given as flags, bad values end the
    // program instead of being asked again.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--max-players", "40"},
                                                   std::vector<std::string>{"--map", "nosuchmap", "--max-players", "2"},
                                                   std::vector<std::string>{"--bogus"}}) {
        ServerProcess srv;
        ASSERT_TRUE(srv.start(args));
        EXPECT_EQ(srv.wait(10000), 2) << args[0];
    }
    ServerProcess srv;
    ASSERT_TRUE(srv.start({"--help"}));
    EXPECT_EQ(srv.wait(5000), 0);
    EXPECT_NE(srv.output().find("--max-players N"), std::string::npos);
}

TEST(Console, AMissingClientProgramEndsTheStartUp) {
    ServerProcess srv;
    // Must come before start(), as the server looks for the client while starting up.
    std::remove((srv.dir + "/client").c_str());
    ASSERT_TRUE(srv.start({"--map", "test", "--max-players", "4", "--name", "x", "--master", "n"}));
    EXPECT_EQ(srv.wait(10000), -1);
    EXPECT_NE(srv.output().find("The client must be in same directory as server\n"), std::string::npos);
}

TEST(Console, APortThatIsTakenEndsTheStartUpNamingIt) {
    // Holds its UDP port while in scope, so it must outlive the server's attempt to bind.
    SilentPort taken;
    ASSERT_GT(taken.port, 0);
    ServerProcess srv;
    const std::string port = std::to_string(taken.port);
    ASSERT_TRUE(srv.start({"--port", port, "--map", "test", "--max-players", "4", "--name", "x", "--master", "n"}));
    EXPECT_EQ(srv.wait(10000), -1);
    EXPECT_NE(srv.output().find("Error creating server\nCannot bind UDP port " + port + ": "), std::string::npos)
        << srv.output();
}
