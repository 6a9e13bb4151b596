// The whole platform layer in a real X server: a stand-in game run by appmain under Xvfb, driven
// by BRICKMIRE_INPUT; the window is checked by the X server's own tools and screen memory.
#include <png.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/platform/standins.h"
#include "tests/client/platform/wavfixture.h"
#include "tests/client/platform/xserver.h"
#include "tests/support/tempfolder.h"

namespace {

constexpr int SCREENW = 640, SCREENH = 480;

std::vector<uint32_t> readpng(const std::string& path, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int countlines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// The number after a label in xwininfo's report; -1 when the label is missing.
int wininfonumber(const std::string& info, const std::string& label) {
    size_t at = info.find(label);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
}

// What a test looks at while the stand-in client still shows its window.
struct Watch {
    const XServer* x;
    std::string dir;
    std::string readyfile;        // the capture waits for this file in dir
    std::string readytext;        // ... or for this text in the child's stdout
    std::vector<uint32_t> screen;
    std::string wininfo;
};

bool capture(void* context) {
    Watch& w = *static_cast<Watch*>(context);
    bool ready = !w.readyfile.empty() ? exists(w.dir + "/" + w.readyfile)
                                      : readtextfile(w.dir + "/child.out").find(w.readytext) != std::string::npos;
    if (!ready) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a few more frames presented
    w.screen = w.x->screen();
    std::string command = "xwininfo -display " + w.x->name() + " -name Brickmire 2>&1";
    if (std::FILE* f = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) w.wininfo += line;
        pclose(f);
    }
    return true;
}

class XvfbClient : public ::testing::Test {
protected:
    static XServer x;
    TempFolder folder{"brickmire-client"};
    const std::string dir = folder.path();

    static void SetUpTestSuite() {
        if (!x.start(SCREENW, SCREENH)) x.display = -1;
    }
    static void TearDownTestSuite() { x.stop(); }
    void SetUp() override {
        ASSERT_GE(x.display, 0) << "Xvfb could not be started";
        ASSERT_TRUE(folder.ok());
    }
    ChildRun run(const std::string& arg, const std::string& replay, Watch* watch = nullptr,
                 std::vector<std::string> env = {}) {
        writefile(dir + "/input.txt", Bytes(replay.begin(), replay.end()));
        env.insert(env.begin(), {"DISPLAY=" + x.name(), "BRICKMIRE_INPUT=" + dir + "/input.txt",
                                 "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
        if (watch) {
            watch->x = &x;
            watch->dir = dir;
        }
        return runchild({STANDIN_CLIENT, arg}, dir, env, 30000, watch ? capture : nullptr, watch);
    }
};
XServer XvfbClient::x;

TEST_F(XvfbClient, ShowsTheDrawnFrameAndReadsReplayedInput) {
    std::filesystem::create_directory(dir + "/game");
    ASSERT_TRUE(writefile(dir + "/game/tone.wav", monowav(tone(22050, 0.2f, 440, 0.5f), 22050)));
    Watch watch;
    watch.readyfile = "replay.png";
    ChildRun r = run("320x240",
                     "300 screenshot replay.png\n"
                     "+0 key down 0x58\n"
                     "+0 key up 0x58\n"
                     "+50 key down 0x11\n"
                     "+50 key up 0x11\n"
                     "+0 text ok\n"
                     "+50 motion 7 3\n"
                     "+0 button down 1\n"
                     "+0 wheel 1\n"
                     "+2000 quit\n",
                     &watch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("gameinit 1 320x240\nmapdownload\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("window Brickmire 320x240 surface 321\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("key 11 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("key 11 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("typed 005800\n"), std::string::npos) << r.out;  // F12 is typed like any key
    EXPECT_NE(r.out.find("typed 001100\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("typed 00186f\ntyped 00256b\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mouse 7 3 120 1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 13), "gameshutdown\n");
    // No sound device on this machine: the game runs silently with at most one line said.
    EXPECT_LE(countlines(r.err), 1) << r.err;

    // The X server's view of the window, and its screen memory.
    EXPECT_NE(watch.wininfo.find("\"Brickmire\""), std::string::npos) << watch.wininfo;
    EXPECT_NE(watch.wininfo.find("Width: 320\n"), std::string::npos) << watch.wininfo;
    EXPECT_NE(watch.wininfo.find("Height: 240\n"), std::string::npos) << watch.wininfo;
    // Centred on the screen when first shown.
    int left = wininfonumber(watch.wininfo, "Absolute upper-left X:");
    int top = wininfonumber(watch.wininfo, "Absolute upper-left Y:");
    EXPECT_EQ(left, (SCREENW - 320) / 2) << watch.wininfo;
    EXPECT_EQ(top, (SCREENH - 240) / 2) << watch.wininfo;
    ASSERT_EQ(watch.screen.size(), static_cast<size_t>(SCREENW * SCREENH));
    ASSERT_TRUE(left >= 0 && top >= 0 && left + 321 <= SCREENW && top + 240 <= SCREENH);
    int wrong = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) wrong += watch.screen[(top + y) * SCREENW + left + x] != standinpixel(x, y);
    EXPECT_EQ(wrong, 0) << "pixels on screen differ from the pixels drawn";
    EXPECT_NE(watch.screen[top * SCREENW + left + 320], 0xFF00FFu) << "the spare column was shown";

    // The replay's screenshot (named from the start folder) and the F12 screenshot (in the
    // game's folder) both hold the frame.
    for (std::string shot : {"replay.png", "game/screenshots/shot0000.png"}) {
        int w = 0, h = 0;
        std::vector<uint32_t> png = readpng(dir + "/" + shot, w, h);
        ASSERT_EQ(w, 320) << shot;
        ASSERT_EQ(h, 240) << shot;
        wrong = 0;
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++) wrong += png[y * 320 + x] != standinpixel(x, y);
        EXPECT_EQ(wrong, 0) << shot;
    }
}

// A screenshot due before anything was shown (a slow server holds up the first drawn frame)
// waits for the first frame instead of saving an empty picture.
TEST_F(XvfbClient, AScreenshotDueBeforeTheFirstFrameWaitsForIt) {
    ChildRun r = run("320x240:slowdownload", "100 screenshot first.png\n+300 quit\n");
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    std::vector<uint32_t> png = readpng(dir + "/first.png", w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    int wrong = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) wrong += png[y * 320 + x] != standinpixel(x, y);
    EXPECT_EQ(wrong, 0);
}

TEST_F(XvfbClient, FatalErrorPrintsReleasesAndEndsWithZero) {
    // A box would wait for a click: none while a replay drives the run, none without a display.
    struct { const char* arg; const char* text; bool nodisplay; } cases[] = {
        {"320x240:fatalinit", "stand-in failed to start\n", false},
        {"320x240:fatalinit", "stand-in failed to start\n", true},
        {"320x240:fatalframe", "stand-in failed in a frame\n", false},
        {"320x240:fatalnotext", "", false},
    };
    for (auto c : cases) {
        ChildRun r = c.nodisplay ? runchild({STANDIN_CLIENT, c.arg}, dir,
                                            {"DISPLAY=", "BRICKMIRE_INPUT=", "SDL_AUDIODRIVER=dummy"}, 30000)
                                 : run(c.arg, "");
        EXPECT_EQ(r.status, 0) << c.arg << r.err;
        if (*c.text) EXPECT_NE(r.err.find(c.text), std::string::npos) << c.arg << ": " << r.err;
        else EXPECT_EQ(r.err.find("stand-in"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("gameshutdown\n"), std::string::npos) << c.arg;
    }
}

TEST_F(XvfbClient, BadReplayFileIsRefusedBeforeTheGameStarts) {
    ChildRun r = run("320x240", "0 fly away\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("input.txt: line 1: unknown command \"fly\""), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("gameinit"), std::string::npos);
}

}  // namespace
