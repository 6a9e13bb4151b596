// Reading WAV files: the RIFF header skipped, at most 16 chunks searched for "data",
// the 16-byte PCM format read from "fmt " and the rest of that chunk skipped to an even length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int WAV_MAXCHUNKS = 16;

struct WavSound {
    uint16_t formattag = 0;    // 1: integer PCM
    uint16_t channels = 0;
    uint32_t samplerate = 0;
    uint32_t byterate = 0;
    uint16_t blockalign = 0;
    uint16_t bitspersample = 0;
    std::vector<uint8_t> data; // the samples as stored
};

// Decodes a whole WAV file held in memory. 1 on success; 0 for a file it refuses
// (too short, no "fmt " before "data", more than 16 chunks before "data", data past the end,
// a format other than 8- or 16-bit PCM with one or two channels).
int wavparse(const uint8_t* bytes, size_t size, WavSound& out);
// Reads and decodes a WAV file. 1 / 0 as wavparse; 0 when the file cannot be read.
int wavread(const char* name, WavSound& out);
