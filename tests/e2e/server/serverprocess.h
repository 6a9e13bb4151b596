// Runs the real server program for a test: a private folder holding a copy of the program,
// a stand-in client file for the version digest, config.ini and the map fixture; the console
// is a pipe both ways. The server binds any free port itself (--port 0) and names it in its
// start-up lines, so no other test can take the port between a choice and the bind. The
// process is always stopped at the end.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/world/map.h"
#include "tests/support/tempfolder.h"

// The port named by the server's "REMEMBER TO OPEN/FORWARD UDP PORT N ON YOUR ROUTER" line in
// its output; 0 while that whole line is not there yet.
int reminderport(const std::string& output);

// Resident memory of a process in kB, or -1.
long rsskb(pid_t pid);

// A UDP port on the loopback interface held by a socket that never answers: connections to
// it time out, and no other program can bind it while this lives.
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int port = 0;  // 0 when no socket could be bound

private:
    int fd = -1;
};

// Writes a flat map (every column's top at `floor`) with a few raised columns as VXL.
void writeflatmap(const std::string& path, int floor);

class ServerProcess {
public:
    // Prepares the folder: program copy, "client" stand-in, vxl/test.vxl, config.ini.
    explicit ServerProcess(int caplimit = 3);
    ~ServerProcess();

    // Starts the server with these arguments (after the program name); "--port 0" goes first
    // unless they name a port themselves. Again after it ended: a new port, the output runs on.
    bool start(const std::vector<std::string>& args);
    // Waits for the end of the start-up ("quit" to quit) and the bound port; on a time-out or
    // an exit prints the server's output to stderr. True when it is ready.
    bool waitstarted(int ms = 20000);
    // Starts it answering every question by flag: map test, max players, name, no master.
    bool startwith(int maxplayers);
    void type(const std::string& keys);   // writes to its console
    void closeinput();                    // end of input
    // Waits until the output contains text (after `from`); true when it appeared. Like
    // output(), it sets `port` once the server has named it.
    bool waitfor(const std::string& text, int ms, size_t from = 0);
    std::string output();
    // Waits for the exit; returns the exit code, or -1000 on a time-out (the process is killed).
    int wait(int ms);
    void signal(int sig);
    bool running();
    pid_t processid() const { return pid; }  // -1 before the start

    int port = 0;          // the server's game port, once it has printed it
    uint32_t digest = 0;
    TempFolder folder{"brickmire-e2e"};
    const std::string dir = folder.path();  // empty when no folder could be made

private:
    void notebound(const std::string& output);
    pid_t pid = -1;
    int in = -1, out = -1;
    std::thread reader;
    std::mutex lock;
    std::string text;
    size_t startedat = 0;  // where the output of the latest start begins
    int status = 0;
    bool exited = false;
};
