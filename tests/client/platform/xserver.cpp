// Xvfb start-up and screen read-back (XWD layout), and child processes for whole-program tests.
#include "tests/client/platform/xserver.h"

#include "tests/support/tempfolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Reads four bytes as a big-endian number, the order of XWD header fields: 00 00 01 40 gives 320.
// It does no bounds check, so the caller must know that at + 4 bytes exist.
uint32_t be32(const std::string& b, size_t at) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

}  // namespace

// A file that can't be opened gives an empty string, so callers can poll for output before the
// child has created it.
std::string readtextfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Xvfb picks the display number itself and writes it to the pipe named by -displayfd, so reading
// that number also tells the parent that the server is up.
bool XServer::start(int w, int h, bool readable) {
    if (readable) {
        fbdir = maketempfolder("brickmire-xvfb");
        if (fbdir.empty()) return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    width = w;
    height = h;
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
        std::string fd = std::to_string(fds[1]);
        if (readable)
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-fbdir",
                   fbdir.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
        else
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit ends the forked copy without running the test
        // program's exit handlers or flushing its stdio buffers a second time.
        _exit(127);
    }
    // With the parent's write end closed, a child that dies early gives end of file at once
    // instead of a wait for the full timeout.
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    // The 10 s limit applies to each byte, not to the whole number. "12\n" leaves "12" in number.
    while (poll(&pfd, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    // Covers a failed fork, a failed exec and a timeout alike; stop() skips the kill when pid is
    // -1.
    if (number.empty()) {
        stop();
        return false;
    }
    display = std::atoi(number.c_str());
    return true;
}

// Safe to repeat, as the destructor does after an explicit call: pid and fbdir are reset once
// used. The server is reaped before its screen file goes, and the file goes first because rmdir
// needs an empty folder.
void XServer::stop() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
    if (!fbdir.empty()) {
        std::remove((fbdir + "/Xvfb_screen0").c_str());
        rmdir(fbdir.c_str());
        fbdir.clear();
    }
}

std::vector<uint32_t> XServer::screen() const {
    std::string b = readtextfile(fbdir + "/Xvfb_screen0");
    if (b.size() < 100) return {};
    uint32_t headersize = be32(b, 0), w = be32(b, 16), h = be32(b, 20), byteorder = be32(b, 28);
    uint32_t bpp = be32(b, 44), pitch = be32(b, 48), ncolors = be32(b, 76);
    // The colour map, 12 bytes an entry, lies between header and pixels: 256 entries put the
    // pixels 3072 bytes after the header.
    size_t start = headersize + static_cast<size_t>(ncolors) * 12;
    if (bpp != 32 || start + static_cast<size_t>(pitch) * h > b.size()) return {};
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            // Rows are pitch bytes apart, which may be more than 4 * w.
            const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data() + start + y * pitch + 4 * x);
            // Byte order 0 is least significant first: 33 22 11 00 becomes 0x112233. The mask
            // below drops the unused top byte so that pixels compare equal to 0x00RRGGBB values.
            uint32_t v = byteorder == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                                        : (static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
            out[static_cast<size_t>(y) * w + x] = v & 0xFFFFFF;
        }
    return out;
}

// Output goes to files rather than pipes, so the child never blocks on a full pipe and
// whilerunning can read what was printed so far. cwd should be absolute, since the child opens
// those files after chdir.
ChildRun runchild(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env,
                  int timeoutms, bool (*whilerunning)(void*), void* context) {
    ChildRun run;
    std::string outfile = cwd + "/child.out", errfile = cwd + "/child.err";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        for (const std::string& e : env) {
            // Splits at the first '=', so a value may itself contain one.
            size_t eq = e.find('=');
            std::string name = e.substr(0, eq), value = e.substr(eq + 1);
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        int out = open(outfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return run;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    bool watching = whilerunning != nullptr;
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            // Marks the timeout, so the status below stays -1; a child ended by a signal keeps -1
            // too.
            status = -1;
            break;
        }
        // Runs on this same loop, so the deadline isn't checked until the callback returns.
        if (watching && whilerunning(context)) watching = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = readtextfile(outfile);
    run.err = readtextfile(errfile);
    return run;
}

pid_t startwindowmanager(const XServer& x) {
    // openbox runs its start-up command once it manages the screen.
    TempFolder ready("brickmire-wmready");
    if (!ready.ok()) return -1;
    std::string startup = "touch " + ready.path() + "/up";
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        setenv("DISPLAY", x.name().c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return -1;
    for (int i = 0; i < 1000; i++) {
        if (access((ready.path() + "/up").c_str(), F_OK) == 0) return pid;
        // An openbox that exited early is reaped here, so there is nothing left to stop.
        if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stopwindowmanager(pid);
    return -1;
}

// Takes the pid by reference so that a second call finds -1 and does nothing.
void stopwindowmanager(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// The command passes through the shell, so arguments with spaces or special characters need
// quoting by the caller. Errors are discarded; a failed tool just yields whatever it printed.
std::string xcommand(const XServer& x, const std::string& command) {
    std::string out;
    // Bounded: a window that went away early must not leave a search waiting for ever.
    if (std::FILE* f = popen(("DISPLAY=" + x.name() + " timeout 10 " + command + " 2>/dev/null").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) out += line;
        pclose(f);
    }
    return out;
}
