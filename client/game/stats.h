// Performance figures the client prints on request: with BRICKMIRE_STATS set it times every
// drawn frame from the network drain to the finished HUD, the start-up to the first frame
// (connect, download, map build), and reads its resident memory; BRICKMIRE_UNCAPPED lifts
// the 60 frames per second cap. The figures go to stderr when the game shuts down.
#pragma once
#include <chrono>
#include <vector>

struct ClientStats {
    int enabled = 0;
    int uncapped = 0;
    std::chrono::steady_clock::time_point started{}, framebegin{};
    double startseconds = -1;        // start-up to the first drawn frame
    std::vector<float> framems;      // reserved once at start-up
    long peakrsskb = 0;
};

void statsinit(ClientStats& s);
void statsframestart(ClientStats& s);
void statsframeend(ClientStats& s);
void statsreport(const ClientStats& s);
