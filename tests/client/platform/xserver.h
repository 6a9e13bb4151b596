// Test helpers for whole-program runs: a private Xvfb server whose screen can be read back,
// and a child process with its own environment, working folder and captured output.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// An Xvfb server on a free display number; when readable, its screen is memory-mapped as an
// XWD file in a folder (screen()), which costs the server a file write per frame.
struct XServer {
    pid_t pid = -1;
    int display = -1;
    std::string fbdir;
    int width = 0, height = 0;

    bool start(int w, int h, bool readable = true);  // false when Xvfb cannot be started
    void stop();                // also at the end of its owner, so no Xvfb outlives a test
    ~XServer() { stop(); }
    std::string name() const { return ":" + std::to_string(display); }
    // The screen's pixels as 0x00RRGGBB, row by row; empty when the screen cannot be read.
    std::vector<uint32_t> screen() const;
};

// Starts openbox on the server and waits until it manages the screen (a window mapped before
// that can wait for ever to be shown). Its process id, or -1 when it did not come up.
pid_t startwindowmanager(const XServer& x);
// Ends it (SIGTERM) and reaps it; pid becomes -1.
void stopwindowmanager(pid_t& pid);

// Runs an X tool (xdotool, xwininfo, ...) on the server, bounded to 10 s; its standard output.
std::string xcommand(const XServer& x, const std::string& command);

struct ChildRun {
    int status = -1;            // exit code; -1 when killed or not started
    std::string out, err;
};

// Runs `args` in `cwd` with `env` added ("NAME=value"; "NAME=" removes NAME), killing it after
// `timeoutms`. `whilerunning`, when given, is called every 10 ms until it returns true.
ChildRun runchild(const std::vector<std::string>& args, const std::string& cwd,
                  const std::vector<std::string>& env, int timeoutms,
                  bool (*whilerunning)(void*) = nullptr, void* context = nullptr);

std::string readtextfile(const std::string& path);
