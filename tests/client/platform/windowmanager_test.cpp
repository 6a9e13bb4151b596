// The platform layer under a real window manager (openbox on Xvfb) with real X input (xdotool):
// a key held when the window is minimised and released elsewhere does not stay held; minimise
// stops the frames and restore brings them back; a resized or full-screen window shows the frame
// scaled with its aspect kept. The stand-in client prints what it reads and draws a known pattern.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/platform/standins.h"
#include "tests/client/platform/xserver.h"
#include "tests/support/tempfolder.h"

namespace {

constexpr int SCREENW = 800, SCREENH = 600;
constexpr int FRAMEW = 320, FRAMEH = 240;

// Where a window shows on the screen (its inside, without the window manager's frame).
struct Placement { int x = -1, y = -1, w = 0, h = 0; };

class WindowManager : public ::testing::Test {
protected:
    static XServer x;
    static pid_t wm;
    TempFolder folder{"brickmire-wm"};
    const std::string dir = folder.path();
    std::string window;
    std::string failure;  // what a step of the running client found wrong

    static void SetUpTestSuite() {
        if (!x.start(SCREENW, SCREENH)) {
            x.display = -1;
            return;
        }
        wm = startwindowmanager(x);
    }
    static void TearDownTestSuite() {
        stopwindowmanager(wm);
        x.stop();
    }
    void SetUp() override {
        ASSERT_GE(x.display, 0) << "Xvfb could not be started";
        ASSERT_GT(wm, 0) << "openbox could not be started";
        ASSERT_TRUE(folder.ok());
    }

    std::string tool(const std::string& command) const { return xcommand(x, command); }
    std::string output() const { return readtextfile(dir + "/child.out"); }
    // Waits up to 10 s for a condition; false when it never held.
    static bool waitfor(const std::function<bool()>& condition) {
        for (int i = 0; i < 1000; i++) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool printed(const std::string& text, size_t from = 0) const {
        return waitfor([&] { return output().find(text, from) != std::string::npos; });
    }
    Placement placement() const {
        std::string info = tool("xwininfo -id " + window);
        auto number = [&](const char* label) {
            size_t at = info.find(label);
            return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + strlen(label));
        };
        return {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"), number("Height:")};
    }
    // The stand-in's pattern scaled into the window with its aspect kept, black bars beside it:
    // the centres of a grid of frame pixels and the middle of each bar. Counts the wrong ones.
    int wrongpixels(const Placement& at) const {
        std::vector<uint32_t> screen = x.screen();
        if (screen.size() != size_t(SCREENW) * SCREENH) return -1;
        float scale = std::min(float(at.w) / FRAMEW, float(at.h) / FRAMEH);
        float ox = (at.w - FRAMEW * scale) / 2, oy = (at.h - FRAMEH * scale) / 2;
        auto shown = [&](float wx, float wy) {
            int sx = at.x + int(wx), sy = at.y + int(wy);
            return sx >= 0 && sy >= 0 && sx < SCREENW && sy < SCREENH ? screen[size_t(sy) * SCREENW + sx] : 0xFFFFFFFFu;
        };
        int wrong = 0;
        for (int fy = 5; fy < FRAMEH; fy += 23)
            for (int fx = 5; fx < FRAMEW; fx += 29)
                wrong += shown(ox + (fx + 0.5f) * scale, oy + (fy + 0.5f) * scale) != standinpixel(fx, fy);
        if (ox >= 2) wrong += (shown(ox / 2, at.h / 2.0f) != 0) + (shown(at.w - ox / 2, at.h / 2.0f) != 0);
        if (oy >= 2) wrong += (shown(at.w / 2.0f, oy / 2) != 0) + (shown(at.w / 2.0f, at.h - oy / 2) != 0);
        return wrong;
    }
    // Starts the stand-in, waits for its window, runs the steps while it runs, then closes it.
    ChildRun run(const std::string& mode, const std::function<void()>& steps) {
        // Neither the last run's quit request nor its output (read before the child rewrites it).
        std::filesystem::remove(dir + "/quit");
        std::filesystem::remove(dir + "/child.out");
        std::ofstream(dir + "/input.txt") << "";
        std::vector<std::string> env = {"DISPLAY=" + x.name(), "BRICKMIRE_INPUT=", "SDL_VIDEODRIVER=x11",
                                        "SDL_AUDIODRIVER=dummy"};
        struct Context { WindowManager* test; const std::function<void()>* steps; } context{this, &steps};
        auto whilerunning = [](void* c) {
            Context& ctx = *static_cast<Context*>(c);
            WindowManager& t = *ctx.test;
            std::string out = t.output();
            size_t at = out.find("xwindow ");
            if (at == std::string::npos || out.find('\n', at) == std::string::npos) return false;
            t.window = std::to_string(std::strtoul(out.c_str() + at + 8, nullptr, 10));
            (*ctx.steps)();
            std::ofstream(t.dir + "/quit") << "";
            return true;
        };
        return runchild({STANDIN_CLIENT, std::to_string(FRAMEW) + "x" + std::to_string(FRAMEH) + ":" + mode}, dir, env,
                        60000, whilerunning, &context);
    }
};
XServer WindowManager::x;
pid_t WindowManager::wm = -1;

TEST_F(WindowManager, HeldKeyLetGoWhileMinimisedAndFramesStopUntilRestored) {
    size_t minimised = 0;
    Placement restored;
    int wrongafter = -1;
    ChildRun r = run("frames", [&] {
        tool("xdotool windowactivate --sync " + window);
        tool("xdotool keydown w");
        if (!printed("key 11 1\n")) failure = "the held W never arrived";
        minimised = output().size();
        tool("xdotool windowminimize --sync " + window);
        tool("xdotool keyup w");  // released while another window (or none) has the keyboard
        if (!printed("key 11 0\n", minimised)) failure += "; W stayed held after the window was minimised";
        if (!printed("no frames\n", minimised)) failure += "; frames went on while minimised";
        size_t back = output().size();
        tool("xdotool windowactivate --sync " + window);
        if (!printed("frames again\n", back)) failure += "; no frames after restoring";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        restored = placement();
        wrongafter = wrongpixels(restored);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(failure, "") << r.out << r.err;
    EXPECT_EQ(r.out.find("key 11 1\n", minimised), std::string::npos) << "W came back held:\n" << r.out;
    EXPECT_EQ(restored.w, FRAMEW);
    EXPECT_EQ(restored.h, FRAMEH);
    EXPECT_EQ(wrongafter, 0) << "the restored window does not show the frame";
}

TEST_F(WindowManager, ResizedAndFullScreenWindowsShowTheFrameScaledWithItsAspect) {
    struct Case { const char* mode; int w, h; };
    const Case cases[] = {
        {"frames", 640, 360},   // wider than 4:3: bars left and right
        {"frames", 400, 500},   // taller: bars above and below
        {"fullscreen", 0, 0},   // the whole screen
    };
    for (const Case& c : cases) {
        Placement at;
        int wrong = -1;
        failure.clear();
        ChildRun r = run(c.mode, [&] {
            if (c.w) tool("xdotool windowsize --sync " + window + " " + std::to_string(c.w) + " " + std::to_string(c.h));
            std::this_thread::sleep_for(std::chrono::milliseconds(400));  // frames presented at the new size
            at = placement();
            wrong = wrongpixels(at);
        });
        ASSERT_EQ(r.status, 0) << c.mode << r.err;
        EXPECT_EQ(failure, "") << c.mode << "\n" << r.out << r.err;
        EXPECT_EQ(at.w, c.w ? c.w : SCREENW) << c.mode << " " << c.w;
        EXPECT_EQ(at.h, c.h ? c.h : SCREENH) << c.mode << " " << c.h;
        EXPECT_EQ(wrong, 0) << c.mode << " " << c.w << "x" << c.h;
    }
}

}  // namespace
