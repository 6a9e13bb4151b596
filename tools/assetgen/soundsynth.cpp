// The synthesiser: every layer renders into one float buffer, then the mix is cleaned
// (DC blocked, mean removed under the fade window), faded and scaled to the recipe's peak.
#include "tools/assetgen/soundsynth.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "common/protocol/gamerand.h"

namespace {

// Turns recipe text into 16-bit samples and those into WAV bytes. soundparse collects recipes,
// each a header line followed by its layer lines; soundsynth adds the layers of one recipe into a
// shared float buffer through the render functions, then filters, fades and scales the sum;
// wavencode wraps the result. Layers may overlap and exceed full scale while mixing, since the
// level is set only at the end. One random generator, seeded from the recipe, runs through the
// layers in order, so equal recipes draw equal numbers.
constexpr float PI = 3.14159265f;
constexpr float FADE_IN = 0.002f;      // s: no click at the start
constexpr float FADE_OUT = 0.012f;     // s: no click at the end
constexpr float LAYER_RELEASE = 0.004f;  // s: each layer ends on a short ramp
constexpr float DC_CUTOFF = 20.0f;     // Hz: the DC blocker's corner

const std::set<std::string> LAYER_KINDS = {"tone", "noise", "grains", "bubbles"};
const std::set<std::string> WAVES = {"sine", "square", "triangle", "saw"};

// Dividing by 16383.5 sends a draw of 0 to -1 and a draw of 32767 to 1.
float randsigned(GameRand& r) { return static_cast<float>(gamerand(r)) / 16383.5f - 1.0f; }
float randunit(GameRand& r) { return static_cast<float>(gamerand(r)) / static_cast<float>(GAMERAND_MAX); }

// Linear attack, then exponential decay with time constant `decay` (0: none), a short
// release at the end of the layer and silence after it.
float envelope(const SoundLayer& l, float t) {
    float len = l.get("len", 1e9f), attack = l.get("attack", 0.001f), decay = l.get("decay", 0.0f);
    if (t < 0 || t >= len) return 0.0f;
    // An attack of 0 is never divided by, because a negative t has already returned.
    float e = t < attack ? t / attack : (decay > 0 ? std::exp(-(t - attack) / decay) : 1.0f);
    // The release ramp multiplies whatever the decay has left: with len 0.5, at t = 0.498 the
    // factor is 0.002 / 0.004 = 0.5.
    return e * std::min(1.0f, (len - t) / LAYER_RELEASE);
}

// Exponential glide from `from` to `to` over `len` seconds.
float glide(float from, float to, float t, float len) {
    // The power below needs a positive ratio, so a zero or negative end point gives a constant
    // value instead. Otherwise equal times give equal ratios: 400 to 100 passes 200 halfway.
    if (len <= 0 || from <= 0 || to <= 0) return from;
    return from * std::pow(to / from, std::clamp(t / len, 0.0f, 1.0f));
}

// Two one-pole low-passes in a row (12 dB per octave, stable at any cutoff), then a one-pole
// high-pass when hp is set.
struct Filter {
    float low1 = 0, low2 = 0, hpstate = 0;
    float run(float in, float lp, float hp) {
        // For a positive cutoff this weight stays between 0 and 1, so each state moves towards its
        // input without overshooting. At 8000 Hz it is about 0.90.
        float a = 1.0f - std::exp(-2.0f * PI * lp / SOUND_RATE);
        low1 += a * (in - low1);
        low2 += a * (low1 - low2);
        if (hp <= 0) return low2;
        float b = 1.0f - std::exp(-2.0f * PI * hp / SOUND_RATE);
        // The high-pass is what remains after taking away a further low-pass of the signal.
        hpstate += b * (low2 - hpstate);
        return low2 - hpstate;
    }
};

float waveform(const std::string& wave, float phase) {
    float u = phase / (2.0f * PI);
    // The phase grows without wrapping, so only its fraction of a cycle, 0 up to 1, picks the
    // place in the wave. The triangle starts at 1, reaches -1 at 0.5 and climbs back.
    u -= std::floor(u);
    if (wave == "square") return u < 0.5f ? 0.7f : -0.7f;
    if (wave == "triangle") return 4.0f * std::fabs(u - 0.5f) - 1.0f;
    if (wave == "saw") return 2.0f * u - 1.0f;
    return std::sin(phase);
}

void rendertone(const SoundLayer& l, std::vector<float>& out) {
    float at = l.get("at", 0), len = l.get("len", 1), freq = l.get("freq", 440), to = l.get("to", freq);
    float vib = l.get("vib", 0), vibdepth = l.get("vibdepth", 0), gain = l.get("gain", 1);
    float phase = 0;
    for (size_t i = static_cast<size_t>(at * SOUND_RATE); i < out.size(); i++) {
        float t = static_cast<float>(i) / SOUND_RATE - at;
        if (t >= len) break;
        float f = glide(freq, to, t, len) * (1.0f + vibdepth * std::sin(2.0f * PI * vib * t));
        // Adding up the phase sample by sample keeps the wave continuous while glide and vibrato
        // change f; computing it from t * f would bend the pitch wrongly.
        phase += 2.0f * PI * f / SOUND_RATE;
        out[i] += gain * envelope(l, t) * waveform(l.wave, phase);
    }
}

// Filtered white noise; kind "grains" excites the filter with sparse decaying bursts instead
// (gravel, debris, crackle), at `rate` bursts per second of length `glen`.
void rendernoise(const SoundLayer& l, GameRand& rng, std::vector<float>& out, bool grains) {
    float at = l.get("at", 0), len = l.get("len", 1), gain = l.get("gain", 1);
    float lp = l.get("lp", 8000), lpto = l.get("lpto", lp), hp = l.get("hp", 0);
    float rate = l.get("rate", 40), glen = l.get("glen", 0.004f);
    Filter filter;
    float burst = 0, nextburst = 0;
    for (size_t i = static_cast<size_t>(at * SOUND_RATE); i < out.size(); i++) {
        float t = static_cast<float>(i) / SOUND_RATE - at;
        if (t >= len) break;
        float in = randsigned(rng);
        if (grains) {
            if (t >= nextburst) {
                burst = 0.3f + 0.7f * randunit(rng);
                // Gaps are random with an exponential shape. The 0.02 keeps the logarithm finite
                // and caps the gap at about 3.9 / rate, which is 0.098 s at rate 40.
                nextburst = t - std::log(0.02f + 0.98f * randunit(rng)) / rate;
            }
            in *= burst;
            // The burst falls to 1/e of its strength in glen seconds, about 88 samples for 0.004
            // s.
            burst *= std::exp(-1.0f / (glen * SOUND_RATE));
        }
        out[i] += gain * envelope(l, t) * filter.run(in, glide(lp, lpto, t, len), hp);
    }
}

// Water: short sine chirps between `flo` and `fhi` Hz whose pitch rises as they fade.
void renderbubbles(const SoundLayer& l, GameRand& rng, std::vector<float>& out) {
    float at = l.get("at", 0), len = l.get("len", 1), gain = l.get("gain", 1);
    float rate = l.get("rate", 30), flo = l.get("flo", 400), fhi = l.get("fhi", 1500), glen = l.get("glen", 0.03f);
    float rise = l.get("rise", 2.0f);
    for (float t = -std::log(0.02f + 0.98f * randunit(rng)) / rate; t < len;
         t += -std::log(0.02f + 0.98f * randunit(rng)) / rate) {
        float f0 = flo + (fhi - flo) * randunit(rng), amp = 0.4f + 0.6f * randunit(rng), phase = 0;
        size_t start = static_cast<size_t>((at + t) * SOUND_RATE);
        // A chirp runs for four time constants, by which point it has faded to about 2 percent.
        size_t count = static_cast<size_t>(glen * 4.0f * SOUND_RATE);
        for (size_t k = 0; k < count && start + k < out.size(); k++) {
            float s = static_cast<float>(k) / SOUND_RATE;
            // The factor reaches 1 + rise at the end of the chirp, where s is 4 * glen: with rise
            // 2 the pitch ends at three times f0.
            phase += 2.0f * PI * f0 * (1.0f + rise * s / glen * 0.25f) / SOUND_RATE;
            float attack = std::min(1.0f, s / 0.001f);
            out[start + k] += gain * amp * attack * std::exp(-s / glen) * std::sin(phase) * envelope(l, t + s);
        }
    }
}

bool parsevalue(std::istringstream& in, const std::string& key, SoundLayer& layer) {
    if (key == "wave") return static_cast<bool>(in >> layer.wave) && WAVES.count(layer.wave);
    float v;
    if (!(in >> v)) return false;
    // Any key other than wave is accepted with a number; a renderer sees only the names it asks
    // for.
    layer.values[key] = v;
    return true;
}

}  // namespace

bool soundparse(const std::string& text, std::vector<SoundRecipe>& recipes, std::string& error) {
    // New recipes are appended to the caller's vector, which is not cleared, also when a later
    // line fails.
    std::istringstream lines(text);
    int number = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    for (std::string line; std::getline(lines, line);) {
        number++;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        if (word == "sound") {
            SoundRecipe r;
            if (!(in >> r.name)) return fail("sound needs a name");
            for (std::string key; in >> key;) {
                bool ok = key == "length" ? static_cast<bool>(in >> r.length)
                        : key == "seed"   ? static_cast<bool>(in >> r.seed)
                        : key == "peak"   ? static_cast<bool>(in >> r.peak) : false;
                if (!ok) return fail("bad sound setting '" + key + "'");
            }
            // A missing length is still 0 and is refused here. The lower bound also keeps the two
            // fades apart: over 440 samples against 44 for the fade-in and 264 for the fade-out.
            if (r.length <= 0.02f || r.length > 10.0f) return fail("length must lie between 0.02 and 10 s");
            if (r.peak > SOUND_MAX_PEAK) return fail("peak may not exceed -1 dBFS");
            recipes.push_back(r);
            continue;
        }
        if (!LAYER_KINDS.count(word)) return fail("unknown layer '" + word + "'");
        if (recipes.empty()) return fail("layer before any sound");
        SoundLayer layer;
        layer.kind = word;
        for (std::string key; in >> key;)
            if (!parsevalue(in, key, layer)) return fail("bad value for '" + key + "'");
        recipes.back().layers.push_back(layer);
    }
    // Layers follow their header, so this can be checked only after the last line; the message
    // then carries line number 0.
    for (const SoundRecipe& r : recipes)
        if (r.layers.empty()) { number = 0; return fail("sound " + r.name + " has no layers"); }
    return true;
}

std::vector<int16_t> soundsynth(const SoundRecipe& recipe) {
    std::vector<float> mix(static_cast<size_t>(recipe.length * SOUND_RATE), 0.0f);
    // Noise, grains and bubbles all draw from this generator, so changing one such layer also
    // changes the random numbers of those after it. Tones draw none.
    GameRand rng;
    gamesrand(rng, recipe.seed);
    for (const SoundLayer& l : recipe.layers) {
        if (l.kind == "tone") rendertone(l, mix);
        else if (l.kind == "bubbles") renderbubbles(l, rng, mix);
        else rendernoise(l, rng, mix, l.kind == "grains");
    }
    // DC blocker, then the fade window; the mean left over is taken out in the window's shape
    // so that the ends stay at zero.
    float a = std::exp(-2.0f * PI * DC_CUTOFF / SOUND_RATE), prevx = 0, prevy = 0;
    size_t n = mix.size(), fadein = static_cast<size_t>(FADE_IN * SOUND_RATE), fadeout = static_cast<size_t>(FADE_OUT * SOUND_RATE);
    std::vector<float> window(n);
    double sum = 0, wsum = 0;
    for (size_t i = 0; i < n; i++) {
        // Passes changes and lets a constant level die away: a is about 0.994, so a steady input
        // leaves an output shrinking by that factor per sample.
        float y = mix[i] - prevx + a * prevy;
        prevx = mix[i];
        prevy = y;
        float w = 1.0f;
        if (i < fadein) w = 0.5f - 0.5f * std::cos(PI * static_cast<float>(i) / static_cast<float>(fadein));
        // Counted from the end, the last sample has distance 0 and weight 0, just as the first one
        // has in the fade-in.
        if (n - 1 - i < fadeout) w = std::min(w, 0.5f - 0.5f * std::cos(PI * static_cast<float>(n - 1 - i) / static_cast<float>(fadeout)));
        window[i] = w;
        mix[i] = y * w;
        sum += mix[i];
        wsum += w;
    }
    float mean = static_cast<float>(sum / wsum), peak = 0;
    for (size_t i = 0; i < n; i++) {
        // The sum becomes exactly sum - mean * wsum = 0 up to rounding, while samples with weight
        // 0 stay at 0.
        mix[i] -= mean * window[i];
        peak = std::max(peak, std::fabs(mix[i]));
    }
    // A NaN in the mix spreads through the mean to every sample, and std::max then keeps peak at
    // 0, so this test catches it as well as silence; the second test catches infinity.
    if (!(peak > 0.0f) || !std::isfinite(peak)) return {};
    // Decibels become a factor of full scale: -3 gives 0.708 * 32767, about 23197. The limit in
    // soundparse keeps this below the int16_t range, so no clamp follows.
    float scale = std::pow(10.0f, recipe.peak / 20.0f) * 32767.0f / peak;
    std::vector<int16_t> samples(n);
    for (size_t i = 0; i < n; i++) samples[i] = static_cast<int16_t>(std::lround(mix[i] * scale));
    return samples;
}

std::vector<uint8_t> wavencode(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    // WAV stores numbers with the low byte first.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(t[i]));
    };
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44: 100 samples give data
    // 200, a size of 236 and a file of 244 bytes.
    tag("RIFF"); put(36 + data, 4); tag("WAVE");
    tag("fmt "); put(16, 4); put(1, 2); put(1, 2); put(SOUND_RATE, 4); put(SOUND_RATE * 2, 4); put(2, 2); put(16, 2);
    tag("data"); put(data, 4);
    // Going through uint16_t keeps the two's complement bits: -1 is written as FF FF.
    for (int16_t s : samples) put(static_cast<uint16_t>(s), 2);
    return out;
}
