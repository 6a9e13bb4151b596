// Start-up flags and the dialogue's input patterns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "server/consoleinput.h"
#include "server/options.h"
#include "server/startup.h"
#include "server/state.h"

static int parse(std::vector<const char*> args, ServerOptions& o, std::string& error) {
    // The parser expects the program's name first, as in argv. The list is a copy, so the caller's
    // stays as it was.
    args.insert(args.begin(), "server");
    // Zeroed so that a run that reports nothing yields an empty error.
    char buf[256] = {};
    int r = parseoptions(static_cast<int>(args.size()), const_cast<char**>(args.data()), o, buf, sizeof buf);
    error = buf;
    return r;
}

TEST(Options, FlagsAnswerTheQuestions) {
    ServerOptions o;
    std::string e;
    ASSERT_EQ(parse({"--map", "my map", "--max-players", "32", "--name", "Fun 1", "--master", "n", "--port", "40000"}, o, e), 1);
    EXPECT_STREQ(o.map, "my map");
    EXPECT_EQ(o.max_players, 32);
    EXPECT_STREQ(o.name, "Fun 1");
    EXPECT_EQ(o.master, 'n');
    EXPECT_EQ(o.port, 40000);
}

TEST(Options, PortZeroMeansAnyFreePortAndNoFlagLeavesConfigIni) {
    // Separate options, so the port read for one cannot show up in the other. The -1 keeps "no
    // flag" apart from an explicit 0.
    ServerOptions zero, none;
    std::string e;
    ASSERT_EQ(parse({"--port", "0"}, zero, e), 1);
    EXPECT_EQ(zero.port, 0);
    ASSERT_EQ(parse({}, none, e), 1);
    EXPECT_EQ(none.port, -1);
}

// Port 0: the host is bound to a port the system picks and the state names it; a second host
// on that same port cannot be made.
TEST(GameHost, PortZeroBindsAFreePortAndATakenPortFails) {
    // ENet must be initialised before any host is made, and the host destroyed before it is shut
    // down below.
    ASSERT_EQ(enet_initialize(), 0);
    auto first = servercreate();
    auto second = servercreate();
    first->max_players = second->max_players = 4;
    first->port = 0;
    ASSERT_TRUE(servercreatehost(*first));
    EXPECT_GT(first->port, 0);
    EXPECT_EQ(first->port, first->host->address.port);
    second->port = first->port;
    EXPECT_FALSE(servercreatehost(*second));
    EXPECT_EQ(second->host, nullptr);
    enet_host_destroy(first->host);
    // Cleared so that the state does not keep a pointer to the destroyed host.
    first->host = nullptr;
    enet_deinitialize();
}

TEST(Options, BadValuesSayWhatIsWrong) {
    // The limits are tried just outside their ranges: 0 and 33 players, ports -1 and 65536. 257
    // would become 1 if cut to a byte, "4x" starts with a valid number, and the lone "--port"
    // lacks its value.
    const std::vector<std::vector<const char*>> bad = {
        {"--max-players", "0"}, {"--max-players", "33"}, {"--max-players", "-1"}, {"--max-players", "257"},
        {"--max-players", "4x"}, {"--map", "../etc"}, {"--map", ""}, {"--name", " lead"},
        {"--name", "0123456789012345678901234567890123"}, {"--master", "maybe"}, {"--port", "-1"},
        {"--port", "65536"}, {"--port"}, {"--frobnicate", "1"},
    };
    for (const auto& args : bad) {
        ServerOptions o;
        std::string e;
        EXPECT_EQ(parse(args, o, e), 0) << args[0];
        EXPECT_FALSE(e.empty());
    }
}

// Feeds text through a pipe into a ConsoleInput.
struct PipeInput {
    int fds[2];
    ConsoleInput in;
    explicit PipeInput(const std::string& text) {
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // Closing the write end makes the reader see end of input after the text. The text is
        // written before anyone reads, so it must fit in the pipe's buffer.
        close(fds[1]);
        consoleinputinit(in, fds[0], nullptr);
    }
    // Only the read end is left to close.
    ~PipeInput() { close(fds[0]); }
};

TEST(DialogueInput, NamesStopAtCharactersOutsideTheSetAndKeep31) {
    // Blanks before an answer are skipped. The 40 letters exceed the limit of 31, so they come
    // back as 31 and then 9.
    PipeInput p("  gen \n  my map\n" + std::string(40, 'a') + "\n#bad\nok\n");
    char out[32];
    ASSERT_EQ(consolereadname(p.in, out, 31), 1);
    EXPECT_STREQ(out, "gen ");  // a trailing blank belongs to the answer
    ASSERT_EQ(consolereadname(p.in, out, 31), 1);
    EXPECT_STREQ(out, "my map");
    ASSERT_EQ(consolereadname(p.in, out, 31), 1);
    EXPECT_EQ(std::string(out), std::string(31, 'a'));
    ASSERT_EQ(consolereadname(p.in, out, 31), 1);
    EXPECT_EQ(std::string(out), std::string(9, 'a'));  // the rest stays for the next read
    EXPECT_EQ(consolereadname(p.in, out, 31), 0);       // '#': that line is dropped
    ASSERT_EQ(consolereadname(p.in, out, 31), 1);
    EXPECT_STREQ(out, "ok");
    EXPECT_EQ(consolereadname(p.in, out, 31), -1);
}

TEST(DialogueInput, NumbersReadAsPercentI) {
    // As with %i, the prefix picks the base: 0x1F is 31 and 010 is 8. Two numbers may share a
    // line, and the last needs no newline.
    PipeInput p("12\n0x1F 010\nabc\n99999999999\n7");
    int v = 0;
    ASSERT_EQ(consolereadint(p.in, v), 1);
    EXPECT_EQ(v, 12);
    ASSERT_EQ(consolereadint(p.in, v), 1);
    EXPECT_EQ(v, 31);
    ASSERT_EQ(consolereadint(p.in, v), 1);
    EXPECT_EQ(v, 8);
    // A word that is no number and one too large for an int both return 0 and are consumed, so the
    // next read moves on to 7.
    EXPECT_EQ(consolereadint(p.in, v), 0);
    EXPECT_EQ(consolereadint(p.in, v), 0);
    ASSERT_EQ(consolereadint(p.in, v), 1);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(consolereadint(p.in, v), -1);
}

TEST(DialogueInput, AWordLongerThanTheLineIsCut) {
    // Of the 100 letters 63 are kept and the other 37 dropped, unlike a long name, whose rest is
    // left for the next read.
    PipeInput p(std::string(100, 'y') + " n");
    char out[64];
    ASSERT_EQ(consolereadword(p.in, out, 63), 1);
    EXPECT_EQ(std::string(out), std::string(63, 'y'));
    ASSERT_EQ(consolereadword(p.in, out, 63), 1);
    EXPECT_STREQ(out, "n");
}
