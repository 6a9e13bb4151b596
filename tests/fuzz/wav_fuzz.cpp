// Feeds arbitrary files to the WAV reader. It must never read past the input (the sanitizers
// catch that), and whatever it accepts must be playable: PCM of 8 or 16 bits, one or two
// channels, and a non-empty whole number of sample frames taken from inside the file.
#include <cstdlib>

#include "client/platform/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WavSound w;
    if (!wavparse(data, size, w)) return 0;
    bool sound = w.formattag == 1 && (w.channels == 1 || w.channels == 2) &&
                 (w.bitspersample == 8 || w.bitspersample == 16) &&
                 w.blockalign == w.channels * w.bitspersample / 8 && !w.data.empty() &&
                 w.data.size() % w.blockalign == 0 && w.data.size() <= size;
    if (!sound) abort();
    return 0;
}
