// Test hosts in network namespaces made by the test itself: a server host and a bot host
// joined through a bridge host, with packet loss by nftables on the server host and delay
// with jitter by a vde hub and wirefilter between the server's link and the bridge. Only
// these hosts talk to each other. Everything is removed when the object goes (and by a
// watchdog after a few minutes if the test process dies first).
#pragma once
#include <string>

struct TestNet {
    std::string tag;                 // unique part of every name
    std::string srvns, botns, netns; // namespace names
    std::string dir;                 // vde socket and logs
    std::string srvaddr = "198.18.7.1", botaddr = "198.18.7.2";  // benchmark-test range
    std::string why;                 // why the set-up failed (for the skip message)
    int rootfd = -1;                 // this process's own namespace
    bool up = false;

    TestNet();
    ~TestNet();

    // Creates the hosts and the plain link. False with `why` set when this machine cannot
    // (not root, a tool missing, namespaces refused).
    bool create();
    // Drops `percent` of the game port's packets in each direction on the server host.
    bool loss(int percent, int port);
    // Delays each direction by ms plus or minus jitter milliseconds.
    bool delay(int ms, int jitter);
    // Moves the calling thread into a host's namespace (sockets made later belong there);
    // home() goes back.
    bool enter(const std::string& ns);
    void home();
};

// Runs a shell command quietly; true when it exits 0.
bool shell(const std::string& cmd);
