// Sound through OpenAL Soft's loopback device rendered to memory (HRTF off): master and per-call
// volume, the 32 voices, positional muting and left/right placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "client/platform/sound.h"
#include "tests/client/platform/wavfixture.h"

namespace {

// Checks playback by measuring the mixed output. The fixture writes a tone and a silent WAV file
// and opens the loopback device, which mixes only when asked, so the frames a test renders are the
// time that passes for its sounds. render turns those frames into levels, and listen places the
// ear. Tests that compare several cases shut the sound down and open it again between them, so
// that no voice from one case is heard in the next. The tests outside the fixture deal with having
// no device.
constexpr int RATE = 48000;

struct Levels { float peak, left, right; };  // peak of both channels, RMS of each

class LoopbackSound : public ::testing::Test {
protected:
    SoundState s;
    // Named after the test: ctest runs the cases side by side in separate processes.
    std::string prefix = ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string tonefile = prefix + "_tone.wav";
    std::string silentfile = prefix + "_silent.wav";

    void SetUp() override {
        // One second of tone outlasts the few short renders of any test here, so silence cannot
        // come from the file having ended.
        ASSERT_TRUE(writefile(tonefile, monowav(tone(RATE, 1.0f, 440.0f, 0.5f), RATE)));
        // Takes a voice like the tone does but adds nothing to the mix, so it can fill slots
        // unheard.
        ASSERT_TRUE(writefile(silentfile, monowav(tone(RATE, 1.0f, 440.0f, 0.0f), RATE)));
        ASSERT_EQ(soundinitloopback(s, RATE), 1);
    }
    // Also runs when SetUp fails before the device is open; EveryCallIsHarmless covers shutting
    // down such a state.
    void TearDown() override {
        soundshutdown(s);
        std::remove(tonefile.c_str());
        std::remove(silentfile.c_str());
    }

    // Moves playback on by the given frames, by default 4800, a tenth of a second. The output is
    // interleaved, left sample first, hence two floats per frame.
    Levels render(int frames = RATE / 10) {
        std::vector<float> out(2 * static_cast<size_t>(frames));
        soundrender(s, out.data(), frames);
        Levels l{0, 0, 0};
        for (int i = 0; i < frames; i++) {
            l.peak = std::max({l.peak, std::fabs(out[2 * i]), std::fabs(out[2 * i + 1])});
            l.left += out[2 * i] * out[2 * i];
            l.right += out[2 * i + 1] * out[2 * i + 1];
        }
        l.left = std::sqrt(l.left / frames);
        l.right = std::sqrt(l.right / frames);
        return l;
    }
    void listen(float x, float y, float z) {
        const float eye[3] = {x, y, z}, forward[3] = {1, 0, 0}, down[3] = {0, 0, 1};
        soundlistener(s, eye, forward, down);
    }
};

TEST_F(LoopbackSound, VolumeTableMatchesItsFormula) {
    // Zero has no logarithm, so it gets a fixed floor. Volume 5 follows the formula: 1000 *
    // log10(0.5) rounds to -301.
    EXPECT_EQ(soundvolumetable(0), -10000);
    for (int vol = 1; vol <= 10; vol++)
        EXPECT_EQ(soundvolumetable(vol), std::lrint(1000.0 * std::log10(vol / 10.0))) << vol;
    // Values outside 0 to 10 act as the nearer end.
    EXPECT_EQ(soundvolumetable(-3), -10000);
    EXPECT_EQ(soundvolumetable(25), 0);
}

TEST_F(LoopbackSound, MasterAndCallVolumes) {
    soundplay(s, tonefile.c_str(), 0);
    float full = render().peak;
    ASSERT_GT(full, 0.1f);
    // Call volumes are hundredths of a decibel, so the amplitude ratio is ten to the power of
    // volume / 2000: -600 gives about 0.5. A positive call volume gives no boost, so 300 expects
    // the same peak as 0.
    struct { int vol, call; float ratio; } cases[] = {
        {10, 0, 1.0f}, {0, 0, 0.0f}, {5, 0, std::pow(10.0f, -301 / 2000.0f)},
        {10, -600, std::pow(10.0f, -600 / 2000.0f)}, {10, -10000, 0.0f}, {10, 300, 1.0f},
    };
    for (auto c : cases) {
        soundshutdown(s);
        ASSERT_EQ(soundinitloopback(s, RATE), 1);
        soundvolume(s, c.vol);
        soundplay(s, tonefile.c_str(), c.call);
        // The tolerance is a share of the full peak, not of the expected one, so it still leaves
        // room where the ratio is 0.
        EXPECT_NEAR(render().peak, full * c.ratio, 0.01f * full) << "vol " << c.vol << " call " << c.call;
    }
}

TEST_F(LoopbackSound, ThirtyThirdSoundCutsTheFirst) {
    for (int plays : {32, 33}) {
        soundshutdown(s);
        ASSERT_EQ(soundinitloopback(s, RATE), 1);
        // The tone goes first and the rest are silent, so the peak tells whether the first voice
        // still plays.
        soundplay(s, tonefile.c_str(), 0);
        for (int i = 1; i < plays; i++) soundplay(s, silentfile.c_str(), 0);
        if (plays == 32) EXPECT_GT(render().peak, 0.1f) << "32 voices keep the first";
        else EXPECT_EQ(render().peak, 0.0f) << "the 33rd takes the first one's slot";
    }
}

TEST_F(LoopbackSound, FinishedSoundsAreSweptAtTheNextPlay) {
    std::string shortfile = prefix + "_short.wav";
    ASSERT_TRUE(writefile(shortfile, monowav(tone(RATE, 0.01f, 440.0f, 0.5f), RATE)));
    soundplay(s, shortfile.c_str(), 0);
    // Renders 4800 frames, well past the 480 of the short file, so it has ended before the next
    // play.
    render();
    soundplay(s, silentfile.c_str(), 0);
    int loaded = 0;
    for (const SoundVoice& v : s.slots) loaded += v.source != 0;
    // Only the silent sound is left; without the sweep the ended one would still hold its source
    // and make two.
    EXPECT_EQ(loaded, 1);
    std::remove(shortfile.c_str());
}

TEST_F(LoopbackSound, PositionalSoundsByDistanceAndSide) {
    soundplay(s, tonefile.c_str(), 0);
    float flat = render().left;
    // side is the expected result: 0 is muted, 1 and -1 are louder on the right or left, and 2 is
    // equal on both sides.
    struct { const char* name; float dx, dy; int side; } cases[] = {
        {"200 units away", 200, 0, 0},
        {"10 units to the right", 0, 10, 1},   // facing +x with z down, right is +y
        {"10 units to the left", 0, -10, -1},
        {"100 units ahead", 100, 0, 2},
    };
    for (auto c : cases) {
        soundshutdown(s);
        ASSERT_EQ(soundinitloopback(s, RATE), 1);
        listen(100, 100, 30);
        const float at[3] = {100 + c.dx, 100 + c.dy, 30};
        soundplayat(s, tonefile.c_str(), 0, at);
        Levels l = render();
        if (c.side == 0) {
            // Exactly zero: at this distance the sound is cut off, not just faint.
            EXPECT_EQ(l.peak, 0.0f) << c.name;
        } else if (c.side == 2) {
            EXPECT_GT(l.left, 0.0f) << c.name;
            EXPECT_NEAR(l.left, l.right, 0.05f * l.left) << c.name;
            EXPECT_LT(l.left, flat) << c.name;  // quieter with distance
        } else {
            float near = c.side > 0 ? l.right : l.left, far = c.side > 0 ? l.left : l.right;
            EXPECT_GT(near, 1.5f * far) << c.name;
        }
    }
}

TEST_F(LoopbackSound, ListenerMovingAwayMutesAndReturningUnmutes) {
    // The sound stays at x = 200 while the listener moves: heard at 100 units, muted at 150, heard
    // again at 120. There is no second play, so muting must keep the voice running.
    listen(100, 100, 30);
    const float at[3] = {200, 100, 30};
    soundplayat(s, tonefile.c_str(), 0, at);
    EXPECT_GT(render().peak, 0.0f);
    listen(50, 100, 30);  // 150 away
    render(256);          // the mixer ramps a gain change over a few samples
    EXPECT_EQ(render().peak, 0.0f);
    listen(80, 100, 30);  // 120 away
    EXPECT_GT(render().peak, 0.0f);
}

TEST(SoundWithoutDevice, EveryCallIsHarmless) {
    SoundState s;
    const float v[3] = {0, 0, 1};
    soundvolume(s, 5);
    soundlistener(s, v, v, v);
    soundplay(s, "wav/none.wav", 0);
    soundplayat(s, "wav/none.wav", 0, v);
    EXPECT_EQ(wavload(s, "wav/none.wav", 0, 0), 0);
    soundshutdown(s);
    // The second call finds everything already released and must cope with that.
    soundshutdown(s);
    EXPECT_EQ(s.device, nullptr);
}

}  // namespace

namespace {

// This machine has no sound card: the audio libraries' own complaints are kept quiet and the
// player is told once.
TEST(SoundWithoutDevice, OpeningSaysOneLineAtMost) {
    SoundState s;
    ::testing::internal::CaptureStderr();
    int opened = soundinit(s);
    std::string said = ::testing::internal::GetCapturedStderr();
    // Comes before the skip, so a device that did open is closed on that path too.
    soundshutdown(s);
    if (opened) GTEST_SKIP() << "this machine has a sound device";
    // The match is exact, so any extra line that an audio library writes to stderr fails the test.
    EXPECT_EQ(said, "no sound device: playing without sound\n");
    EXPECT_EQ(s.device, nullptr);
}

}  // namespace
