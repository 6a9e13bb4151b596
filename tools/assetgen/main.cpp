// assetgen: the build step that makes the game's models, images and sounds from assets/.
// Usage: assetgen ASSETS OUT [--sheet FILE] [--small-sheet FILE]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "tools/assetgen/assetgen.h"

// Turns the command line into an AssetOptions, hands it to assetgenerate and prints the number of
// models, images and sounds with the time taken. The exit status is 2 for a bad command line, 1
// when generation fails, with the reason on stderr, and 0 on success.
int main(int argc, char** argv) {
    // Options come as name and value pairs after the two paths, so a valid argc is odd: 3 with
    // none, 5 with one.
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: assetgen ASSETS OUT [--sheet FILE] [--small-sheet FILE]\n");
        return 2;
    }
    AssetOptions o{argv[1], argv[2], {}, {}};
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--sheet")) o.sheet = argv[i + 1];
        else if (!std::strcmp(argv[i], "--small-sheet")) o.smallsheet = argv[i + 1];
        else { std::fprintf(stderr, "assetgen: unknown option %s\n", argv[i]); return 2; }
    }
    auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!assetgenerate(o, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("assetgen: %zu models, %zu images, %zu sounds in %.2f s\n", std::size(MODEL_FILES), std::size(IMAGE_FILES),
                std::size(SOUND_FILES), seconds);
    return 0;
}
