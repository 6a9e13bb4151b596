// Window, surface and input rules on SDL's offscreen video driver: events are pushed into the
// SDL queue and taken by the platform's own pump and polls, as real device events are.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/platform/events.h"
#include "client/platform/platform.h"
#include "client/platform/pushevents.h"
#include "client/platform/release.h"
#include "client/render/cpufeatures.h"

namespace {

// SDL's offscreen driver; under AddressSanitizer its dummy driver, because offscreen loads the
// GL drivers, which leave allocations behind in libraries unloaded at SDL_Quit (reported as
// leaks in unknown modules). Both run the platform code the same way.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* VIDEODRIVER = "dummy";
#else
constexpr const char* VIDEODRIVER = "offscreen";
#endif

class OffscreenPlatform : public ::testing::Test {
protected:
    Platform p;

    // The software renderer draws into the window surface that the tests read back; the Xvfb
    // test covers the default renderer.
    void open(int xres, int yres) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, VIDEODRIVER);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        p.xres = xres;
        p.yres = yres;
        ASSERT_EQ(createwindow(p), 1) << SDL_GetError();
        ASSERT_EQ(initdisplay(p), 1) << SDL_GetError();
        ASSERT_EQ(initinput(p), 1);
        pumpwindowmessages(p);  // the window's own start-up events
        pollkeyboard(p);
        pollmouse(p);
    }
    void SetUp() override { open(320, 200); }
    void TearDown() override {
        releaseplatform(p);
        destroywindow(p);
        SDL_Quit();
    }

    void key(SDL_Scancode sc, bool down, bool repeat = false) { pushkeyevent(p.window, sc, down, repeat); }
    void text(const char* t) { pushtextevent(p.window, t); }
    void window(SDL_WindowEventID id) { pushwindowevent(p.window, id); }
    void motion(int dx, int dy) { pushmotionevent(p.window, dx, dy); }
    void button(int sdlbutton, bool down) { pushbuttonevent(p.window, sdlbutton, down); }
    void wheel(int y) { pushwheelevent(p.window, y); }
    std::vector<uint32_t> drain() {
        std::vector<uint32_t> out;
        while (uint32_t e = popkeyevent(p)) out.push_back(e);
        return out;
    }
};

TEST_F(OffscreenPlatform, WindowTitleSizeAndSurfaceWidth) {
    EXPECT_STREQ(SDL_GetWindowTitle(p.window), "Brickmire");
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    // An even width gets one spare column, an odd one none.
    struct { int xres, width; } cases[] = {{800, 801}, {1023, 1023}, {1, 1}};
    for (auto c : cases) {
        TearDown();
        p = Platform{};
        open(c.xres, 64);
        uint32_t* pixels = nullptr;
        int pitch = 0;
        ASSERT_EQ(lockframe(p, &pixels, &pitch), 1);
        EXPECT_EQ(pitch, c.width * 4) << c.xres;
        EXPECT_EQ(p.locked, 1);
        unlockframe(p);
        EXPECT_EQ(p.locked, 0);
    }
}

// Desktop full screen (the offscreen and dummy displays are 1024 x 768): 512 x 256 doubles to 1024 x 512
// with bars of 128 rows above and below. The software renderer draws into the window surface,
// which is read back after presenting.
TEST_F(OffscreenPlatform, FullScreenScalesTheFrameWithItsAspectKept) {
    TearDown();
    p = Platform{};
    p.fullscreen = 1;
    open(512, 256);
    uint32_t* pixels;
    int pitch;
    ASSERT_EQ(lockframe(p, &pixels, &pitch), 1);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 512; x++) pixels[y * (pitch / 4) + x] = static_cast<uint32_t>(x << 12 | y);
    unlockframe(p);
    presentframe(p);
    SDL_Surface* shown = SDL_GetWindowSurface(p.window);
    ASSERT_NE(shown, nullptr) << SDL_GetError();
    ASSERT_EQ(shown->w, 1024);
    ASSERT_EQ(shown->h, 768);
    auto at = [&](int x, int y) {
        return static_cast<const uint32_t*>(shown->pixels)[y * (shown->pitch / 4) + x] & 0xFFFFFF;
    };
    for (int x = 0; x < 1024; x += 31) {
        EXPECT_EQ(at(x, 60), 0u) << x;
        EXPECT_EQ(at(x, 700), 0u) << x;
    }
    for (int y = 0; y < 256; y += 17)
        for (int x = 0; x < 512; x += 23)
            EXPECT_EQ(at(2 * x + 1, 128 + 2 * y + 1), static_cast<uint32_t>(x << 12 | y)) << x << "," << y;
}

TEST_F(OffscreenPlatform, CharacterGoesIntoTheNewestEntryOnly) {
    key(SDL_SCANCODE_A, true);
    key(SDL_SCANCODE_B, true);
    text("b");
    pumpwindowmessages(p);
    EXPECT_EQ(drain(), (std::vector<uint32_t>{KEY_A << 8, KEY_B << 8 | 'b'}));
    text("x");  // the ring is empty: nothing to attach the character to
    pumpwindowmessages(p);
    EXPECT_EQ(popkeyevent(p), 0u);
}

TEST_F(OffscreenPlatform, RingHolds255EntriesThenDrops) {
    for (int i = 0; i < 256; i++) key(i < 255 ? SDL_SCANCODE_A : SDL_SCANCODE_Z, true);
    pumpwindowmessages(p);
    EXPECT_EQ((p.keywrite - p.keyread + KEYRING) % KEYRING, 255);
    EXPECT_EQ(popkeyevent(p), static_cast<uint32_t>(KEY_A << 8));
    key(SDL_SCANCODE_Q, true);  // reading one entry made room for one more
    pumpwindowmessages(p);
    std::vector<uint32_t> rest = drain();
    ASSERT_EQ(rest.size(), 255u);
    EXPECT_EQ(rest[253], static_cast<uint32_t>(KEY_A << 8));
    EXPECT_EQ(rest[254], static_cast<uint32_t>(KEY_Q << 8));  // Z was dropped
}

TEST_F(OffscreenPlatform, ModifiersStayOutOfTheRingAndShiftReleasesBoth) {
    key(SDL_SCANCODE_LSHIFT, true);
    key(SDL_SCANCODE_RCTRL, true);
    key(SDL_SCANCODE_W, true);
    pumpwindowmessages(p);
    EXPECT_EQ(drain(), (std::vector<uint32_t>{KEY_W << 8 | MOD_LSHIFT | MOD_RCTRL}));
    key(SDL_SCANCODE_RSHIFT, true);
    key(SDL_SCANCODE_RSHIFT, false);  // left Shift is still held, yet both bits go
    key(SDL_SCANCODE_S, true);
    pumpwindowmessages(p);
    EXPECT_EQ(p.modifierflags, MOD_RCTRL);
    EXPECT_EQ(drain(), (std::vector<uint32_t>{KEY_S << 8 | MOD_RCTRL}));
    key(SDL_SCANCODE_RCTRL, false);
    key(SDL_SCANCODE_LALT, true);
    key(SDL_SCANCODE_RALT, true);
    pumpwindowmessages(p);
    EXPECT_EQ(p.modifierflags, MOD_LALT | MOD_RALT);
    EXPECT_EQ(popkeyevent(p), 0u);
}

TEST_F(OffscreenPlatform, PollKeyboardAppliesPressesButNotRepeats) {
    key(SDL_SCANCODE_W, true);
    key(SDL_SCANCODE_W, true, true);
    key(SDL_SCANCODE_KP_ENTER, true);
    EXPECT_EQ(pollkeyboard(p), 2);
    EXPECT_EQ(p.keydown[KEY_W], 1);
    EXPECT_EQ(p.keydown[KEY_KP_ENTER], 1);
    EXPECT_EQ(drain().size(), 3u);  // auto-repeat types again
    key(SDL_SCANCODE_W, false);
    EXPECT_EQ(pollkeyboard(p), 1);
    EXPECT_EQ(p.keydown[KEY_W], 0);
    EXPECT_EQ(p.keydown[KEY_KP_ENTER], 1);
    EXPECT_EQ(pollkeyboard(p), 0);
}

TEST_F(OffscreenPlatform, MousePollSumsMotionAndKeepsButtons) {
    motion(3, 4);
    motion(2, -1);
    wheel(1);
    button(SDL_BUTTON_LEFT, true);
    button(SDL_BUTTON_RIGHT, true);
    button(SDL_BUTTON_X1, true);
    button(SDL_BUTTON_RIGHT, false);
    pollmouse(p);
    EXPECT_EQ(p.mousedx, 5);
    EXPECT_EQ(p.mousedy, 3);
    EXPECT_GT(p.mousewheel, 0);
    EXPECT_EQ(p.mousebuttons, MOUSE_LEFT | MOUSE_RIGHT | MOUSE_FOURTH);  // the short click counts once
    pollmouse(p);
    EXPECT_EQ(p.mousebuttons, MOUSE_LEFT | MOUSE_FOURTH);
    pollmouse(p);  // no events: no motion, the buttons stay
    EXPECT_EQ(p.mousedx, 0);
    EXPECT_EQ(p.mousedy, 0);
    EXPECT_EQ(p.mousewheel, 0);
    EXPECT_EQ(p.mousebuttons, MOUSE_LEFT | MOUSE_FOURTH);
    wheel(-2);
    button(SDL_BUTTON_MIDDLE, true);
    pollmouse(p);
    EXPECT_LT(p.mousewheel, 0);
    EXPECT_EQ(p.mousebuttons, MOUSE_LEFT | MOUSE_MIDDLE | MOUSE_FOURTH);
}

TEST_F(OffscreenPlatform, ReactivationClearsButtonsAndModifiers) {
    button(SDL_BUTTON_LEFT, true);
    key(SDL_SCANCODE_LCTRL, true);
    pollmouse(p);
    ASSERT_EQ(p.mousebuttons, MOUSE_LEFT);
    window(SDL_WINDOWEVENT_FOCUS_LOST);
    button(SDL_BUTTON_RIGHT, true);  // a click while inactive
    window(SDL_WINDOWEVENT_FOCUS_GAINED);
    pumpwindowmessages(p);
    EXPECT_EQ(p.modifierflags, 0u);
    button(SDL_BUTTON_MIDDLE, true);  // even a press after activation: the first poll reports none
    pollmouse(p);
    EXPECT_EQ(p.mousebuttons, 0);
    button(SDL_BUTTON_LEFT, true);
    pollmouse(p);
    EXPECT_EQ(p.mousebuttons, MOUSE_LEFT);
}

TEST_F(OffscreenPlatform, MinimisedWindowStopsPollsAndFrames) {
    key(SDL_SCANCODE_W, true);
    ASSERT_EQ(pollkeyboard(p), 1);
    drain();
    window(SDL_WINDOWEVENT_MINIMIZED);
    pumpwindowmessages(p);
    key(SDL_SCANCODE_W, false);
    key(SDL_SCANCODE_A, true);
    motion(5, 5);
    EXPECT_EQ(pollkeyboard(p), 0);
    pollmouse(p);
    EXPECT_EQ(p.mousedx, 0);
    EXPECT_EQ(p.keydown[KEY_W], 0);  // the release never arrives: deactivation let go of W
    EXPECT_EQ(popkeyevent(p), 0u);  // no key events reach a minimised window
    uint32_t* pixels;
    int pitch;
    EXPECT_EQ(lockframe(p, &pixels, &pitch), 0);
    window(SDL_WINDOWEVENT_RESTORED);
    key(SDL_SCANCODE_W, false);
    EXPECT_EQ(pollkeyboard(p), 1);
    EXPECT_EQ(p.keydown[KEY_W], 0);
    EXPECT_EQ(lockframe(p, &pixels, &pitch), 1);
}

// A press and release between two polls reads as held in one poll and up in the next; a long
// press stays held; focus lost while keys and buttons are held lets go of them all.
TEST_F(OffscreenPlatform, ShortPressesLatchOnceAndFocusLossReleasesEverything) {
    key(SDL_SCANCODE_SPACE, true);
    key(SDL_SCANCODE_SPACE, false);
    button(SDL_BUTTON_LEFT, true);
    button(SDL_BUTTON_LEFT, false);
    pollkeyboard(p);
    pollmouse(p);
    EXPECT_EQ(p.keydown[KEY_SPACE], 1);
    EXPECT_EQ(p.mousebuttons, MOUSE_LEFT);
    pollkeyboard(p);
    pollmouse(p);
    EXPECT_EQ(p.keydown[KEY_SPACE], 0);
    EXPECT_EQ(p.mousebuttons, 0);

    // Released, then pressed again in one poll: held, and still held after the next.
    key(SDL_SCANCODE_W, true);
    pollkeyboard(p);
    key(SDL_SCANCODE_W, false);
    key(SDL_SCANCODE_W, true);
    pollkeyboard(p);
    pollkeyboard(p);
    EXPECT_EQ(p.keydown[KEY_W], 1);

    key(SDL_SCANCODE_LCTRL, true);
    button(SDL_BUTTON_RIGHT, true);
    pollkeyboard(p);
    pollmouse(p);
    ASSERT_EQ(p.keydown[KEY_LCTRL], 1);
    window(SDL_WINDOWEVENT_FOCUS_LOST);
    key(SDL_SCANCODE_W, false);  // released elsewhere: never seen
    pumpwindowmessages(p);
    window(SDL_WINDOWEVENT_FOCUS_GAINED);
    pollkeyboard(p);
    pollmouse(p);
    EXPECT_EQ(p.keydown[KEY_W], 0);
    EXPECT_EQ(p.keydown[KEY_LCTRL], 0);
    EXPECT_EQ(p.mousebuttons, 0);
}

// Every key the game binds, through the real event path into the ring.
TEST_F(OffscreenPlatform, ScancodeTableForTheGamesKeys) {
    struct { SDL_Scancode sc; int key; } keys[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
        {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
        {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
        {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20},
        {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34},
        {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_KP_MINUS, 0x4A},
        {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_DELETE, 0xD3},
    };
    for (auto k : keys) {
        if (k.sc == SDL_SCANCODE_F12) continue;  // F12 also writes a screenshot; its code is checked below
        key(k.sc, true);
        key(k.sc, false);
        pumpwindowmessages(p);
        EXPECT_EQ(popkeyevent(p), static_cast<uint32_t>(k.key << 8)) << SDL_GetScancodeName(k.sc);
        EXPECT_EQ(keytoscancode(k.key), k.sc) << SDL_GetScancodeName(k.sc);
    }
    EXPECT_EQ(scancodetokey(SDL_SCANCODE_F12), 0x58);
    // The modifiers the game reads from keydown, extended ones with 0x80.
    struct { SDL_Scancode sc; int key; } mods[] = {{SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_RCTRL, 0x9D},
                                                   {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RSHIFT, 0x36},
                                                   {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_RALT, 0xB8}};
    for (auto m : mods) {
        key(m.sc, true);
        pollkeyboard(p);
        EXPECT_EQ(p.keydown[m.key], 1) << SDL_GetScancodeName(m.sc);
    }
    // Scancodes outside the keyboard map to no key and are ignored.
    EXPECT_EQ(scancodetokey(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(scancodetokey(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(scancodetokey(-1), 0);
}

TEST_F(OffscreenPlatform, RequestQuitClosesAtTheNextPump) {
    requestquit(p);
    EXPECT_EQ(p.quit, 0);
    pumpwindowmessages(p);
    EXPECT_EQ(p.quit, 1);
    EXPECT_EQ(p.exitcode, 0);
    EXPECT_EQ(p.window, nullptr);
    EXPECT_EQ(p.renderer, nullptr);
    EXPECT_EQ(p.inputready, 0);
}

TEST_F(OffscreenPlatform, ReplayTakesTheDevicePaths) {
    std::string error;
    ASSERT_EQ(replayparse("# a comment\n"
                          "0 key down 0x11\n"
                          "+0 text Hi\n"
                          "0 key down 0x1E\n"
                          "0 text \xC3\xA9\n"  // e acute: no key of its own, typed into the newest entry
                          "0 motion 4 -2\n"
                          "0 button down 2\n"
                          "0 wheel -1\n"
                          "100000 quit\n",
                          p.replay.events, error), 1) << error;
    p.replay.enabled = 1;
    pollkeyboard(p);
    pollmouse(p);
    EXPECT_EQ(p.keydown[KEY_W], 1);
    EXPECT_EQ(drain(), (std::vector<uint32_t>{KEY_W << 8, KEY_H << 8 | MOD_LSHIFT | 'H', KEY_I << 8 | 'i',
                                              KEY_A << 8 | 0xE9}));
    EXPECT_EQ(p.mousedx, 4);
    EXPECT_EQ(p.mousedy, -2);
    EXPECT_LT(p.mousewheel, 0);
    EXPECT_EQ(p.mousebuttons, MOUSE_RIGHT);
    EXPECT_EQ(p.closepending, 0);  // the quit lies far in the future
}

TEST(ReplayParse, RefusesBadLinesByNumber) {
    struct { const char* text; const char* error; } cases[] = {
        {"0 key down 0x00\n", "line 1: no key has the code 0x00"},
        {"0 key hold 17\n", "line 1: expected \"key down|up NUMBER\""},
        {"\n0 button down 5\n", "line 2: buttons are 1 to 4"},
        {"10 quit\n5 quit\n", "line 2: time goes backwards"},
        {"x quit\n", "line 1: bad time \"x\""},
        {"0 jump\n", "line 1: unknown command \"jump\""},
        {"0 motion 1\n", "line 1: expected \"motion DX DY\""},
        {"0 quit now\n", "line 1: unexpected \"now\""},
        {"0 screenshot\n", "line 1: expected \"screenshot FILE\""},
    };
    for (auto c : cases) {
        std::vector<ReplayEvent> events;
        std::string error;
        EXPECT_EQ(replayparse(c.text, events, error), 0) << c.text;
        EXPECT_EQ(error, c.error);
    }
    std::vector<ReplayEvent> events;
    std::string error;
    ASSERT_EQ(replayparse("5 key up 0x9D\n+10 screenshot a b.png\n+0 wheel 2\n", events, error), 1);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, REPLAY_KEYUP);
    EXPECT_EQ(events[0].a, KEY_RCTRL);
    EXPECT_EQ(events[1].atms, 15);
    EXPECT_EQ(events[1].text, "a b.png");
    EXPECT_EQ(events[2].atms, 15);
}

}  // namespace

namespace {

// Every x86-64 processor has the FPU and the time-stamp counter that the start-up check needs;
// SSE implies the MMX extensions bit, which Intel processors do not report themselves.
TEST(CpuFeatures, StartupBitsAndSseImpliesMmxExtensions) {
    uint32_t f = cpufeatureflags();
    EXPECT_TRUE(f & CPU_FPU);
    EXPECT_TRUE(f & CPU_TSC);
    EXPECT_TRUE(f & CPU_SSE);
    EXPECT_TRUE(f & CPU_MMXEXT);
}

}  // namespace
