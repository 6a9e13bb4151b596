// The client's server argument: the address form, host names with a port, links, and refusals.
#include <gtest/gtest.h>

#include "client/game/clientargs.h"

namespace {

// Runs a table of argument strings through clientargparse and compares each result with the
// expected kind and the values that kind carries. A row's address is looked at only for
// ARG_ADDRESS, and its host and port only for ARG_HOST, so the zeros, empty strings and 32887 in
// other rows are filler that no check reads. Where a host row names no port, 32887 is the expected
// default. A new input form needs only a new row.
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
        {"aos://16777343", ARG_ADDRESS, 16777343, "", 32887},  // a colon in the six skipped characters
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
        // The kind is checked for every row, the null argument included, which is why the message
        // swaps in a printable text.
        EXPECT_EQ(a.kind, c.kind) << (c.arg ? c.arg : "(none)");
        // The branch tests the parsed kind, not the expected one. If the two differ, the check
        // above has already failed, and the value checks follow what the parser returned.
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
