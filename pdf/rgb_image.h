#pragma once

#include <cstdint>
#include <vector>

namespace carvelle::pdf {

// How the pixels of an RgbImage lie in memory.
enum class PixelFormat {
    // 3 bytes per pixel: red, green, blue.
    Rgb888,
    // 4 bytes per pixel: blue, green, red, then 0xff. On a little-endian
    // machine each pixel is the 32-bit word 0xffRRGGBB, the layout screens
    // use, so a picture shown as it is needs no conversion.
    Bgrx8888,
};

// An opaque RGB picture, rows `stride` bytes apart.
struct RgbImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    PixelFormat format = PixelFormat::Rgb888;
    std::vector<std::uint8_t> samples;

    bool empty() const { return width <= 0 || height <= 0; }
};

}  // namespace carvelle::pdf
