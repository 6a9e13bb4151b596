// WAV decoding: skip the 12-byte RIFF header, then at most 16 chunk headers: "fmt " gives the
// 16-byte PCM format (the rest of the chunk skipped to an even length), "data" the samples,
// anything else is skipped to an even length. Every length is checked before it is used.
#include "client/platform/wav.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t RIFFHEADER = 12;
constexpr size_t CHUNKHEADER = 8;
constexpr size_t PCMFORMAT = 16;
constexpr long MAXFILE = 256L << 20;  // no sound of the game comes near this

uint16_t le16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }
uint32_t le32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Only what the mixer plays: integer PCM of 8 or 16 bits, mono or stereo, whole sample frames.
bool playable(const WavSound& w) {
    return w.formattag == 1 && (w.channels == 1 || w.channels == 2) &&
           (w.bitspersample == 8 || w.bitspersample == 16) && w.samplerate >= 1 &&
           w.samplerate <= 384000 && w.blockalign == w.channels * w.bitspersample / 8;
}

}  // namespace

int wavparse(const uint8_t* bytes, size_t size, WavSound& out) {
    if (size < RIFFHEADER) return 0;
    size_t pos = RIFFHEADER;
    bool haveformat = false;
    for (int chunk = 0; chunk < WAV_MAXCHUNKS; chunk++) {
        if (size - pos < CHUNKHEADER) return 0;
        const uint8_t* header = bytes + pos;
        uint64_t length = le32(header + 4);
        pos += CHUNKHEADER;
        if (std::memcmp(header, "data", 4) == 0) {
            if (!haveformat || length > size - pos) return 0;
            size_t whole = static_cast<size_t>(length) / out.blockalign * out.blockalign;
            if (whole == 0) return 0;
            out.data.assign(bytes + pos, bytes + pos + whole);
            return 1;
        }
        uint64_t skip = length + (length & 1);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (length < PCMFORMAT || size - pos < PCMFORMAT) return 0;
            const uint8_t* f = bytes + pos;
            out.formattag = le16(f);
            out.channels = le16(f + 2);
            out.samplerate = le32(f + 4);
            out.byterate = le32(f + 8);
            out.blockalign = le16(f + 12);
            out.bitspersample = le16(f + 14);
            if (!playable(out)) return 0;
            haveformat = true;
            uint64_t rest = length - PCMFORMAT;
            skip = PCMFORMAT + rest + (rest & 1);
        }
        if (skip > size - pos) return 0;  // the chunk runs past the end of the file
        pos += static_cast<size_t>(skip);
    }
    return 0;
}

int wavread(const char* name, WavSound& out) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return 0;
    std::vector<uint8_t> bytes;
    int ok = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0 && size <= MAXFILE && std::fseek(f, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<size_t>(size));
            ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        }
    }
    std::fclose(f);
    return ok && wavparse(bytes.data(), bytes.size(), out);
}
