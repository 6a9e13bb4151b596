// Shared steps of the fault and flood tests: ENet for the program, a crowd on the local
// server, and the checks every run ends with.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "crowd.h"
#include "serverwatch.h"

class EnetEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(enet_initialize(), 0); }
    void TearDown() override { enet_deinitialize(); }
};
// One registration for the whole program, whichever files include this.
inline ::testing::Environment* const enetenv = ::testing::AddGlobalTestEnvironment(new EnetEnvironment);

// n crowd bots joined to the server over loopback.
inline void startcrowd(Crowd& c, ServerProcess& srv, int n) {
    c.host = "127.0.0.1";
    c.port = srv.port;
    c.digest = srv.digest;
    ASSERT_EQ(crowdstart(c, n, 0), n);
}

// Every long-running crowd bot's map equals a newcomer's download.
inline void expectmapsagree(Crowd& c) {
    std::string report;
    EXPECT_EQ(crowdmapsagree(c, report), 1) << report;
}

// The crowd leaves and the server quits in order.
inline void finish(Crowd& c, ServerProcess& srv) {
    crowdstop(c);
    srv.type("quit\r");
    EXPECT_EQ(srv.wait(5000), 0);
}

inline size_t countof(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}
