// Start-up flags of the server: each answers one start-up question so the server can run
// as a service without a terminal; questions without a flag are asked at the console.
#pragma once

struct ServerOptions {
    char map[32] = {};        // map name or "gen"; empty: ask
    int max_players = 0;      // 1..32; 0: ask
    char name[32] = {};       // server name; empty: ask
    char master = 0;          // 'y' or 'n'; 0: ask
    int port = -1;            // game port overriding config.ini; 0: any free port; -1: none given
    long long seed = -1;      // map generator seed 0..4294967295; -1: the wall clock
    const char* stats = nullptr;  // file for tick timing lines (tickstats.h); none: not kept
    const char* log = nullptr;    // the operator's log (log.h); none: not kept
    const char* status = nullptr; // the JSON snapshot (statusfile.h); none: not written
    bool help = false;
};

// Parses argv. Returns 1 when the flags are valid, 0 when one is wrong: `error` then holds
// a line saying what is wrong (the caller prints it and ends with exit code 2).
int parseoptions(int argc, char** argv, ServerOptions& o, char* error, int errorsize);

// The text printed by --help.
const char* optionshelp();

// True when `text` is 1..31 characters from [ a-zA-Z0-9] (the answer set of the map and
// name questions).
bool validanswer(const char* text);
