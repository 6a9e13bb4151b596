// Sound synthesis from the text recipes of assets/sounds.txt: each sound is a sum of layers
// (tones, filtered noise, noise grains, water bubbles) with fixed random seeds, finished
// without DC offset, faded in and out and scaled to its peak level; written as 16-bit mono WAV.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int SOUND_RATE = 22050;     // samples per second
constexpr float SOUND_MAX_PEAK = -1.0f;  // dBFS: no sound is louder

struct SoundLayer {
    std::string kind;                      // tone, noise, grains, bubbles
    std::string wave = "sine";             // tone only: sine, square, triangle, saw
    std::map<std::string, float> values;   // named parameters; missing ones take defaults
    float get(const std::string& key, float fallback) const {
        auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
};

struct SoundRecipe {
    std::string name;
    float length = 0;   // seconds
    uint32_t seed = 1;
    float peak = -3;    // dBFS of the loudest sample
    std::vector<SoundLayer> layers;
};

// Parses the recipe text; on failure returns false with "line N: reason" in error.
bool soundparse(const std::string& text, std::vector<SoundRecipe>& recipes, std::string& error);

// The finished samples of one recipe; empty when it makes no sound (silent or unstable layers).
std::vector<int16_t> soundsynth(const SoundRecipe& recipe);

// A canonical 44-byte-header PCM WAV file: RIFF, "fmt " of 16 bytes, "data".
std::vector<uint8_t> wavencode(const std::vector<int16_t>& samples);
