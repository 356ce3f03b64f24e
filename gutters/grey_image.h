#pragma once

#include <cstdint>
#include <vector>

namespace carvelle::gutters {

// A grey picture of a page, one byte per pixel (0 black, 255 white), rows
// `stride` bytes apart, row 0 at the top of the page.
struct GreyImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * stride + x]; }
};

}  // namespace carvelle::gutters
