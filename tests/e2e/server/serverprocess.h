// Runs the real server program for a test: a private folder holding a copy of the program,
// a stand-in client file for the version digest, config.ini with a free port and the map
// fixture; the console is a pipe both ways. The process is always stopped at the end.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/world/map.h"

// A free UDP port on the loopback interface.
int freeport();

// Writes a flat map (every column's top at `floor`) with a few raised columns as VXL.
void writeflatmap(const std::string& path, int floor);

class ServerProcess {
public:
    // Prepares the folder: program copy, "client" stand-in, vxl/test.vxl, config.ini.
    explicit ServerProcess(int caplimit = 3);
    ~ServerProcess();

    // Starts the server with these arguments (after the program name); again after it ended.
    bool start(const std::vector<std::string>& args);
    // Starts it answering every question by flag: map test, max players, name, no master.
    bool startwith(int maxplayers);
    void type(const std::string& keys);   // writes to its console
    void closeinput();                    // end of input
    // Waits until the output contains text (after `from`); true when it appeared.
    bool waitfor(const std::string& text, int ms, size_t from = 0);
    std::string output();
    // Waits for the exit; returns the exit code, or -1000 on a time-out (the process is killed).
    int wait(int ms);
    void signal(int sig);
    bool running();

    int port = 0;
    uint32_t digest = 0;
    std::string dir;

private:
    pid_t pid = -1;
    int in = -1, out = -1;
    std::thread reader;
    std::mutex lock;
    std::string text;
    int status = 0;
    bool exited = false;
};
