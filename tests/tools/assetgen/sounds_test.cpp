// The sounds: read with the client's WAV reader and measured: format, designed length, peak,
// loudness, DC offset and quiet ends; and a few checks that each sound fits its role.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "client/platform/wav.h"
#include "tests/tools/assetgen/generatedassets.h"
#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/soundsynth.h"

namespace {

// The defaults describe a file that was refused or holds no samples: length 0 and levels of -200
// dB, far outside the ranges tested below, so such a sound fails there too.
struct Measured {
    // Both levels are in dB relative to a full scale of 32768. The mean stays in raw sample steps,
    // and lowshare is the energy left after the low-pass divided by the whole energy.
    float seconds = 0, peakdb = -200, rmsdb = -200, mean = 0, lowshare = 0;
    int first = 0, last = 0;
    std::vector<int16_t> samples;
};

// Format mismatches are only recorded, so measuring goes on, but the arithmetic below takes 16-bit
// mono at 22050 Hz for granted.
Measured measure(const std::string& name) {
    Measured m;
    WavSound wav;
    if (!wavread((generatedfolder() + "/wav/" + name + ".wav").c_str(), wav)) {
        ADD_FAILURE() << name << ": refused by the WAV reader";
        return m;
    }
    EXPECT_EQ(wav.formattag, 1) << name;
    EXPECT_EQ(wav.channels, 1) << name;
    EXPECT_EQ(wav.bitspersample, 16) << name;
    EXPECT_EQ(wav.samplerate, 22050u) << name;
    EXPECT_EQ(wav.byterate, 44100u) << name;
    EXPECT_EQ(wav.blockalign, 2) << name;
    // Two bytes make a sample; the integer division drops an odd byte at the end.
    size_t n = wav.data.size() / 2;
    m.samples.resize(n);
    // The low byte comes first: 0x34 0x12 becomes 0x1234. The cast restores the sign, so 0xFF 0xFF
    // is -1.
    for (size_t i = 0; i < n; i++) m.samples[i] = static_cast<int16_t>(wav.data[2 * i] | wav.data[2 * i + 1] << 8);
    // Without samples the divisions by n and the calls to front() and back() below would be
    // invalid.
    if (!n) return m;
    double sum = 0, squares = 0, low = 0, lowpassed = 0;
    int peak = 0;
    // The factor comes to about 0.055: with each sample the filter's state moves 5.5% of the way
    // towards the input, which smooths out fast swings and keeps slow ones.
    const double k = 1.0 - std::exp(-2.0 * 3.14159265 * 200.0 / 22050.0);  // 200 Hz low-pass
    for (int16_t s : m.samples) {
        sum += s;
        squares += static_cast<double>(s) * s;
        // Widened to int because -32768 has no positive counterpart in 16 bits.
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        lowpassed += (s - lowpassed) * k;
        low += lowpassed * lowpassed;
    }
    m.seconds = static_cast<float>(n) / 22050.0f;
    // The floor of 1 keeps the logarithm finite: an all-zero file gives about -90.3 dB.
    m.peakdb = 20.0f * std::log10(std::max(1, peak) / 32768.0f);
    // A mean of squares is a power, hence the factor 10 where the peak takes 20. A constant
    // amplitude of 16384 gives a ratio of 0.25, about -6 dB.
    m.rmsdb = static_cast<float>(10.0 * std::log10(std::max(1.0, squares / n) / (32768.0 * 32768.0)));
    m.mean = static_cast<float>(sum / n);
    m.lowshare = static_cast<float>(low / std::max(1.0, squares));
    m.first = std::abs(static_cast<int>(m.samples.front()));
    m.last = std::abs(static_cast<int>(m.samples.back()));
    return m;
}

// Both bounds are inclusive.
struct Design { const char* name; float shortest, longest; };

// The length each sound is designed to have, in seconds.
const Design DESIGNS[] = {
    {"death", 0.7f, 1.5f},     {"intro", 1.0f, 2.5f},     {"waterjump", 0.3f, 0.8f}, {"jump", 0.15f, 0.4f},
    {"waterland", 0.4f, 1.0f}, {"land", 0.15f, 0.45f},    {"fallhurt", 0.35f, 0.9f}, {"wade1", 0.25f, 0.5f},
    {"wade2", 0.25f, 0.5f},    {"wade3", 0.25f, 0.5f},    {"wade4", 0.25f, 0.5f},    {"footstep1", 0.1f, 0.3f},
    {"footstep2", 0.1f, 0.3f}, {"footstep3", 0.1f, 0.3f}, {"footstep4", 0.1f, 0.3f}, {"woosh", 0.2f, 0.6f},
    {"hitground", 0.15f, 0.5f}, {"switch", 0.04f, 0.15f}, {"hitplayer", 0.2f, 0.6f}, {"pin", 0.2f, 0.7f},
    {"explode", 1.5f, 3.0f},   {"bounce", 0.08f, 0.3f},   {"build", 0.1f, 0.35f},   {"pickup", 0.3f, 0.9f},
    {"waterexplode", 1.5f, 3.0f}, {"debris", 0.8f, 2.0f}, {"chat", 0.2f, 0.6f},     {"semishoot", 0.6f, 1.2f},
    {"smgshoot", 0.15f, 0.4f}, {"gunreload", 1.5f, 2.5f},
};

}  // namespace

TEST(GeneratedSounds, EveryPlayedSoundHasADesign) {
    // Must stop the test on a mismatch, since the loop indexes both tables with the length of one.
    ASSERT_EQ(std::size(DESIGNS), std::size(SOUND_FILES));
    // The order has to agree as well, because entries are compared index by index.
    for (size_t i = 0; i < std::size(DESIGNS); i++) EXPECT_STREQ(DESIGNS[i].name, SOUND_FILES[i]);
}

TEST(GeneratedSounds, PassTheWavReaderWithTheirDesignedLevels) {
    std::vector<uint8_t> text = readbytes(std::string(ASSET_SOURCES) + "/sounds.txt");
    std::vector<SoundRecipe> recipes;
    std::string error;
    ASSERT_TRUE(soundparse(std::string(text.begin(), text.end()), recipes, error)) << error;
    std::map<std::string, float> designedpeak;
    // The recipe's own peak becomes the expected value, so changing a level in sounds.txt needs no
    // change here as long as it stays between -8 and -1 dB.
    for (const SoundRecipe& r : recipes) designedpeak[r.name] = r.peak;
    for (const Design& d : DESIGNS) {
        Measured m = measure(d.name);
        // A name without a recipe reads as 0 dB here, and no file can meet both that and the -1 dB
        // ceiling below.
        EXPECT_NEAR(m.peakdb, designedpeak[d.name], 0.05f) << d.name;
        EXPECT_GE(m.seconds, d.shortest) << d.name;
        EXPECT_LE(m.seconds, d.longest) << d.name;
        EXPECT_LE(m.peakdb, -1.0f) << d.name;
        EXPECT_GE(m.peakdb, -8.0f) << d.name << " is too quiet";
        EXPECT_GE(m.rmsdb, -36.0f) << d.name << " is mostly silence";
        EXPECT_LE(m.rmsdb, -6.0f) << d.name << " is flattened";
        EXPECT_LT(std::fabs(m.mean), 8.0f) << d.name << " has a DC offset";
        EXPECT_LE(m.first, 16) << d.name << " clicks at the start";
        EXPECT_LE(m.last, 16) << d.name << " clicks at the end";
        // The ends are ramps, not cuts: the first half millisecond and the last two stay quiet.
        int head = 0, tail = 0;
        // At 22050 Hz, 11 samples last 0.5 ms and the 44 of the next loop 2 ms. The size checks
        // keep both loops inside a very short file.
        for (size_t i = 0; i < 11 && i < m.samples.size(); i++) head = std::max(head, std::abs(static_cast<int>(m.samples[i])));
        for (size_t i = 0; i < 44 && i < m.samples.size(); i++)
            tail = std::max(tail, std::abs(static_cast<int>(m.samples[m.samples.size() - 1 - i])));
        // Turns the level back into sample steps: -6.02 dB is about 16384, so the ends must stay
        // below 4096, roughly 12 dB under the peak.
        float peak = 32768.0f * std::pow(10.0f, m.peakdb / 20.0f);
        EXPECT_LT(head, peak / 4) << d.name << " starts abruptly";
        EXPECT_LT(tail, peak / 4) << d.name << " stops abruptly";
    }
}

TEST(GeneratedSounds, CharacterFitsTheirRoles) {
    Measured semi = measure("semishoot"), smg = measure("smgshoot");
    EXPECT_GT(semi.seconds, smg.seconds * 2) << "the rifle rings on longer";
    EXPECT_GT(semi.lowshare, smg.lowshare) << "the rifle is heavier";
    for (const char* boom : {"explode", "waterexplode"}) {
        Measured m = measure(boom);
        EXPECT_GT(m.lowshare, 0.25f) << boom << " lacks a low body";
        // The noisy tail: the second half still rumbles, at least 40 dB below the peak.
        double tail = 0;
        for (size_t i = m.samples.size() / 2; i < m.samples.size(); i++) tail += static_cast<double>(m.samples[i]) * m.samples[i];
        // No floor here: an all-zero tail gives minus infinity, which fails the comparison as it
        // should.
        float taildb = static_cast<float>(10.0 * std::log10(tail / (m.samples.size() / 2) / (32768.0 * 32768.0)));
        EXPECT_GT(taildb, m.peakdb - 40.0f) << boom << " ends in silence";
    }
    for (const char* set : {"footstep", "wade"}) {
        std::vector<std::vector<int16_t>> variants;
        // The names run from 1 to 4, as in footstep1 to footstep4.
        for (int k = 1; k <= 4; k++) variants.push_back(measure(set + std::to_string(k)).samples);
        // With b below a each of the six pairs is compared once. Two files that could not be read
        // are both empty and so count as equal.
        for (int a = 0; a < 4; a++)
            for (int b = 0; b < a; b++) EXPECT_NE(variants[a], variants[b]) << set << b + 1 << " and " << a + 1;
    }
    Measured sw = measure("switch");
    EXPECT_LT(sw.seconds, 0.15f) << "interface clicks are short";
}
