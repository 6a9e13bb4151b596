// Headless Chromium over the DevTools pipe (see browser.h).
#include "browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Drives one Chromium process by JSON messages over two pipes. start forks it, looks for the page
// and stores a session id, which call then adds to commands meant for that page; evaluate and
// screenshot build on call and so need a successful start first. call sends one numbered request
// and reads until the answer with that number arrives, leaving incomplete bytes in pending for the
// next call. stop closes the pipes and ends the process group, and can be repeated.
int64_t msleft(Clock::time_point end) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
}

}  // namespace

// Also cleans up after a start that returned false with the browser already running.
Browser::~Browser() { stop(); }

bool Browser::start(const std::string& url, const std::string& dir) {
    int down[2], up[2];
    // Without close-on-exec Chromium would inherit our ends too, and closing `to` would not end
    // its input.
    if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args = {"chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--user-data-dir=" + dir + "/profile",
                                     "--remote-debugging-pipe", "--window-size=800,600"};
    if (geteuid() == 0) args.push_back("--no-sandbox");  // the sandbox refuses to run as root
    args.push_back(url);
    pid = fork();
    if (pid == 0) {
        // The kernel kills the browser if the thread that started it ends without calling stop.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        int log = open((dir + "/chromium.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        dup2(down[0], 3);  // commands in
        dup2(up[1], 4);    // answers and events out
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Were up[1] left open here, reading `from` would not report the end when Chromium exits.
    close(down[0]);
    close(up[1]);
    // Stored before the fork is checked, so that stop closes them after a failed fork as well.
    to = down[1];
    from = up[0];
    if (pid < 0) return false;
    // The page the browser opened with the URL, and a session on it.
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
        nlohmann::json targets = call("Target.getTargets", nlohmann::json::object());
        for (const auto& t : targets.value("targetInfos", nlohmann::json::array()))
            if (t.value("type", "") == "page" && t.value("url", "") != "about:blank") {
                nlohmann::json attached =
                    call("Target.attachToTarget", {{"targetId", t["targetId"]}, {"flatten", true}});
                session = attached.value("sessionId", "");
                return !session.empty();
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

nlohmann::json Browser::call(const std::string& method, const nlohmann::json& params, int ms) {
    if (to < 0) return nullptr;
    int id = next++;
    nlohmann::json msg = {{"id", id}, {"method", method}, {"params", params}};
    // Target commands address the browser itself: "Target.getTargets" matches at position 0 and
    // gets no session, "Page.captureScreenshot" does not and gets one.
    if (!session.empty() && method.rfind("Target.", 0) != 0) msg["sessionId"] = session;
    std::string text = msg.dump();
    text.push_back('\0');
    // A pipe may take only part of a long message, so the rest is written from where it stopped.
    for (size_t at = 0; at < text.size();) {
        ssize_t n = write(to, text.data() + at, text.size() - at);
        if (n <= 0) return nullptr;
        at += size_t(n);
    }
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        size_t zero;
        // Messages already received are used up before waiting for more. Events carry no id and
        // late answers to calls that timed out carry a lower one; both are dropped, as is text
        // that does not parse.
        while ((zero = pending.find('\0')) != std::string::npos) {
            nlohmann::json answer = nlohmann::json::parse(pending.substr(0, zero), nullptr, false);
            pending.erase(0, zero + 1);
            if (answer.is_object() && answer.value("id", -1) == id)
                return answer.contains("result") ? answer["result"] : nlohmann::json();
        }
        // Worked out anew each round, so a stream of events cannot extend the deadline; a negative
        // value must not reach poll, which would wait without limit.
        int64_t left = msleft(end);
        pollfd p{from, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) return nullptr;
        char buf[65536];
        ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) return nullptr;
        pending.append(buf, size_t(n));
    }
}

nlohmann::json Browser::evaluate(const std::string& expression, int ms) {
    nlohmann::json r = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, ms);
    // A script that throws still yields a result, so exceptionDetails has to be checked as well.
    if (!r.is_object() || r.contains("exceptionDetails") || !r.contains("result")) return nullptr;
    return r["result"].value("value", nlohmann::json());
}

std::vector<uint8_t> Browser::screenshot(int width, int height, bool mobile) {
    // The override stays in force after the shot, so later script sees this size too.
    call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", mobile}});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the layout at the new size
    nlohmann::json shot = call("Page.captureScreenshot", {{"format", "png"}});
    return shot.is_object() ? base64decode(shot.value("data", "")) : std::vector<uint8_t>{};
}

void Browser::stop() {
    if (to >= 0) close(to);
    if (from >= 0) close(from);
    to = from = -1;
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    int status;
    for (int i = 0; i < 30 && waitpid(pid, &status, WNOHANG) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Reaches helper processes left in the group even if the browser itself was reaped above.
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
}

std::vector<uint8_t> base64decode(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int have = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+' ? 62 : c == '/' ? 63 : c == '=' ? -2 : -1;
        if (v == -2) break;
        if (v < 0) return {};
        // "TWE=" gives 19, 22 and 4: after 22 there are 12 bits, the top 8 make 77 and 4 remain;
        // after 4 there are 10, making 97. The last 2 bits are dropped at '='. Bits already output
        // are cut off by the cast to a byte.
        bits = bits << 6 | uint32_t(v);
        have += 6;
        if (have >= 8) {
            have -= 8;
            out.push_back(uint8_t(bits >> have));
        }
    }
    return out;
}
