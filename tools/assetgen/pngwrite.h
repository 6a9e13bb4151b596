// Writes an 8-bit RGBA image (rows top to bottom, 4 bytes per pixel: red, green, blue, alpha)
// as a PNG file with libpng. The output depends only on the pixels, so builds are repeatable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4

    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}
    uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Returns false with the reason in error when the file cannot be written.
bool pngwrite(const std::string& path, const RgbaImage& image, std::string& error);
