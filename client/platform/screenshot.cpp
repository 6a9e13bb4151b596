// Screenshots: the first xres x yres pixels of the drawing surface written as an RGB PNG with
// libpng's simplified API; F12 numbers them in screenshots/.
#include "client/platform/screenshot.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "client/platform/platform.h"

int writescreenshot(const Platform& p, const char* path) {
    // With no surface there are no pixels to read, so this returns before anything is written.
    if (p.surface.empty()) return 0;
    std::vector<uint8_t> rgb(static_cast<size_t>(p.xres) * p.yres * 3);
    for (int y = 0; y < p.yres; y++) {
        // Source rows lie surfacewidth pixels apart while the output is packed at xres, so each
        // needs its own offset.
        const uint32_t* row = p.surface.data() + static_cast<size_t>(y) * p.surfacewidth;
        uint8_t* out = rgb.data() + static_cast<size_t>(y) * p.xres * 3;
        for (int x = 0; x < p.xres; x++) {
            // Pixels hold red in bits 16 to 23, then green, then blue: 0x00123456 becomes the
            // bytes 12 34 56. The top byte is dropped.
            out[3 * x] = static_cast<uint8_t>(row[x] >> 16);
            out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
            out[3 * x + 2] = static_cast<uint8_t>(row[x]);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.xres);
    image.height = static_cast<png_uint_32>(p.yres);
    image.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that the rows are tightly packed.
    int ok = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok ? 1 : 0;
}

int writenextscreenshot(Platform& p) {
    // The result is ignored because the folder usually exists already.
    mkdir("screenshots", 0755);
    char path[64];
    do {
        // The counter lives in p, so each search resumes after the last number tried, and 9999 is
        // the last one used.
        if (p.screenshots > 9999) return 0;
        std::snprintf(path, sizeof path, "screenshots/shot%04d.png", p.screenshots++);
    } while (access(path, F_OK) == 0);
    if (!writescreenshot(p, path)) {
        std::fprintf(stderr, "screenshot %s could not be written\n", path);
        return 0;
    }
    std::snprintf(p.lastscreenshot, sizeof p.lastscreenshot, "%s", path);
    return 1;
}
