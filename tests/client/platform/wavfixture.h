// Small WAV files made in code for the WAV and sound tests: chunks laid out by hand, and a
// 16-bit mono tone.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A chunk: identifier, body, and its pad byte when the body length is odd.
inline void chunk(Bytes& b, const char* id, const Bytes& body, uint32_t declared = UINT32_MAX) {
    b.insert(b.end(), id, id + 4);
    put32(b, declared == UINT32_MAX ? static_cast<uint32_t>(body.size()) : declared);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}

// The 16-byte PCM format followed by `extra` bytes of 0xEE (the rest of a longer format chunk).
inline Bytes pcmformat(int channels, int rate, int bits, int extra = 0, int tag = 1) {
    Bytes f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * channels * bits / 8);
    put16(f, channels * bits / 8);
    put16(f, bits);
    f.insert(f.end(), extra, 0xEE);
    return f;
}

inline Bytes riffheader() { return Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}; }

// 16-bit mono samples of a sine of `hz` at `amplitude` (0..1); amplitude 0 gives silence.
inline Bytes tone(int rate, float seconds, float hz, float amplitude) {
    Bytes d;
    int n = static_cast<int>(rate * seconds);
    for (int i = 0; i < n; i++) {
        float v = amplitude * std::sin(6.2831853f * hz * static_cast<float>(i) / static_cast<float>(rate));
        put16(d, static_cast<uint16_t>(static_cast<int16_t>(std::lrintf(v * 32767.0f))));
    }
    return d;
}

inline Bytes monowav(const Bytes& samples, int rate) {
    Bytes b = riffheader();
    chunk(b, "fmt ", pcmformat(1, rate, 16));
    chunk(b, "data", samples);
    return b;
}

inline bool writefile(const std::string& path, const Bytes& b) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}
