// WAV reading: the chunk search limit, chunks before the format, the format chunk's padded
// rest, and files that lie about their lengths.
#include <gtest/gtest.h>

#include <cstdio>

#include "client/platform/wav.h"
#include "tests/client/platform/wavfixture.h"

namespace {

// Eight bytes make whole frames in each accepted format below: 8 at 8-bit mono, 4 at 16-bit mono,
// 2 at 16-bit stereo. The even length also means no pad byte follows.
const Bytes SAMPLES = {1, 2, 3, 4, 5, 6, 7, 8};

// The count includes the format chunk, so the loop starts at 1: 15 gives "fmt " plus 14 LIST
// chunks, with "data" as the 16th. Each 3-byte LIST body takes 4 bytes in the file, so the search
// must step over the pad to find the next header.
Bytes withchunksbefore(int count) {
    Bytes b = riffheader();
    chunk(b, "fmt ", pcmformat(1, 22050, 16));
    for (int i = 1; i < count; i++) chunk(b, "LIST", Bytes{'a', 'b', 'c'});
    chunk(b, "data", SAMPLES);
    return b;
}

// riffheader leaves the RIFF length at 0, so these files are accepted only while wavparse does not
// hold that field against the real size.
TEST(WavParse, AcceptedLayoutsGiveFormatAndData) {
    Bytes otherfirst = riffheader();
    chunk(otherfirst, "LIST", Bytes{'x'});  // odd length: a pad byte follows
    chunk(otherfirst, "fmt ", pcmformat(2, 44100, 16));
    chunk(otherfirst, "data", SAMPLES);
    Bytes format18 = riffheader();
    chunk(format18, "fmt ", pcmformat(1, 8000, 8, 2));
    chunk(format18, "data", SAMPLES);
    Bytes format19 = riffheader();  // 3 bytes of rest, skipped as 4
    chunk(format19, "fmt ", pcmformat(1, 8000, 8, 3));
    chunk(format19, "data", SAMPLES);
    struct { const char* name; Bytes file; int channels, rate, bits; } cases[] = {
        {"plain", monowav(SAMPLES, 22050), 1, 22050, 16},
        {"chunk before fmt", otherfirst, 2, 44100, 16},
        {"format of 18 bytes", format18, 1, 8000, 8},
        {"format of 19 bytes", format19, 1, 8000, 8},
        {"15 chunks before data", withchunksbefore(15), 1, 22050, 16},
    };
    for (auto& c : cases) {
        WavSound w;
        // A refused file ends the test here, since the fields checked next would mean nothing.
        ASSERT_EQ(wavparse(c.file.data(), c.file.size(), w), 1) << c.name;
        EXPECT_EQ(w.formattag, 1) << c.name;
        EXPECT_EQ(w.channels, c.channels) << c.name;
        EXPECT_EQ(w.samplerate, static_cast<uint32_t>(c.rate)) << c.name;
        EXPECT_EQ(w.bitspersample, c.bits) << c.name;
        EXPECT_EQ(w.data, SAMPLES) << c.name;
    }
}

TEST(WavParse, RefusedFiles) {
    Bytes datafirst = riffheader();
    chunk(datafirst, "data", SAMPLES);
    chunk(datafirst, "fmt ", pcmformat(1, 8000, 16));
    Bytes datatoolong = riffheader();
    chunk(datatoolong, "fmt ", pcmformat(1, 8000, 16));
    // Declares 9 bytes where 8 follow, so the data runs one byte past the end.
    chunk(datatoolong, "data", SAMPLES, 9);
    Bytes skippastend = riffheader();
    chunk(skippastend, "fmt ", pcmformat(1, 8000, 16));
    // The LIST body starts at offset 44; adding this length in 32 bits would wrap to 28, back
    // inside the 46-byte file, so a wrapped sum would miss the overrun.
    chunk(skippastend, "LIST", Bytes{1, 2}, 0xFFFFFFF0u);
    Bytes shortformat = riffheader();
    chunk(shortformat, "fmt ", Bytes(14, 0));
    chunk(shortformat, "data", SAMPLES);
    Bytes floats = riffheader();
    chunk(floats, "fmt ", pcmformat(1, 8000, 32, 0, 3));
    chunk(floats, "data", SAMPLES);
    Bytes bits24 = riffheader();
    chunk(bits24, "fmt ", pcmformat(1, 8000, 24));
    // Three bytes are one whole 24-bit frame, so the refusal comes from the sample size, not from
    // a partial frame.
    chunk(bits24, "data", Bytes{1, 2, 3});
    Bytes nodata = riffheader();
    chunk(nodata, "fmt ", pcmformat(1, 8000, 16));
    Bytes emptydata = riffheader();
    chunk(emptydata, "fmt ", pcmformat(1, 8000, 16));
    // Unlike the case above, the chunk is present but declares length 0.
    chunk(emptydata, "data", Bytes{});
    struct { const char* name; Bytes file; } cases[] = {
        {"16 chunks before data", withchunksbefore(16)},
        {"17 chunks before data", withchunksbefore(17)},
        {"data before fmt", datafirst},
        {"data longer than the file", datatoolong},
        {"chunk past the end", skippastend},
        {"format chunk under 16 bytes", shortformat},
        {"floating-point samples", floats},
        {"24-bit samples", bits24},
        {"no data chunk", nodata},
        {"empty data", emptydata},
        {"shorter than the RIFF header", Bytes{'R', 'I', 'F', 'F'}},
    };
    for (auto& c : cases) {
        WavSound w;
        EXPECT_EQ(wavparse(c.file.data(), c.file.size(), w), 0) << c.name;
    }
}

TEST(WavRead, ReadsFilesAndRefusesMissingOnes) {
    std::string path = ::testing::TempDir() + "wavread.wav";
    ASSERT_TRUE(writefile(path, monowav(SAMPLES, 11025)));
    WavSound w;
    EXPECT_EQ(wavread(path.c_str(), w), 1);
    EXPECT_EQ(w.data, SAMPLES);
    // With the file gone, the same path now tests the failure to open.
    std::remove(path.c_str());
    EXPECT_EQ(wavread(path.c_str(), w), 0);
}

}  // namespace
