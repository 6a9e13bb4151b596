// PNG through libpng's simplified API: decoding into BGRA at a given pitch (images of the
// HUD and menus) and writing a frame as an RGB file (screenshots, tools/render).
#include <png.h>

#include <cstring>
#include <vector>

#include "client/render/renderer.h"

int pngsize(const uint8_t* data, size_t len, int* w, int* h) {
    if (!data || len == 0) return -1;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, len)) return -1;
    if (w) *w = int(img.width);
    if (h) *h = int(img.height);
    png_image_free(&img);
    return 0;
}

int decodepng(const uint8_t* data, size_t len, uint32_t* block, int pitch, int w, int h) {
    if (!data || len == 0 || !block || w <= 0 || h <= 0 || pitch < w * 4) return -1;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, len)) return -1;
    if (int(img.width) != w || int(img.height) != h) {
        png_image_free(&img);
        return -1;
    }
    img.format = PNG_FORMAT_BGRA;
    // One component is one byte in this format, so the row stride is the pitch in bytes.
    if (!png_image_finish_read(&img, nullptr, block, pitch, nullptr)) {
        png_image_free(&img);
        return -1;
    }
    return 0;
}

int writepng(const char* path, const uint8_t* pixels, int pitch, int w, int h) {
    if (!path || !pixels || w <= 0 || h <= 0 || pitch < w * 4) return -1;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; y++) {
        const uint8_t* s = pixels + size_t(y) * size_t(pitch);
        uint8_t* d = rgb.data() + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; x++) {
            d[3 * x + 0] = s[4 * x + 2];
            d[3 * x + 1] = s[4 * x + 1];
            d[3 * x + 2] = s[4 * x + 0];
        }
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(w);
    img.height = png_uint_32(h);
    img.format = PNG_FORMAT_RGB;
    int ok = png_image_write_to_file(&img, path, 0, rgb.data(), w * 3, nullptr);
    png_image_free(&img);
    return ok ? 0 : -1;
}
