// PNG output through libpng's simplified writer.
#include "tools/assetgen/pngwrite.h"

#include <png.h>

// Passes the pixels to libpng as rows of width * 4 bytes, so the vector must hold all height rows;
// on failure error gets the path and libpng's message.
bool pngwrite(const std::string& path, const RgbaImage& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), image.width * 4, nullptr)) {
        error = path + ": " + png.message;
        return false;
    }
    return true;
}
