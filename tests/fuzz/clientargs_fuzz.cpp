// Fuzz target for the client's command-line argument: any text (the input up to its first
// zero byte) must parse without reading past its terminator, and a usable result must hold
// a terminated host name within its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/game/clientargs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so a read past the terminator is caught.
    std::unique_ptr<char[]> text(new char[size + 1]);
    memcpy(text.get(), data, size);
    text[size] = 0;
    ClientArg a = clientargparse(text.get());
    if (a.kind < ARG_UNUSABLE || a.kind > ARG_BADPORT) abort();
    if (memchr(a.host, 0, sizeof a.host) == nullptr) abort();
    if (a.kind == ARG_HOST && (a.host[0] == 0 || a.port == 0)) abort();
    if (a.kind == ARG_BADPORT && clientbadport(text.get()).empty()) abort();
    return 0;
}
