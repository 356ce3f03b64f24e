#pragma once

#include <cstdint>
#include <vector>

namespace carvelle::pdf {

// An RGB picture without alpha, 3 bytes per pixel, rows `stride` bytes apart.
struct RgbImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> samples;

    bool empty() const { return width <= 0 || height <= 0; }
};

}  // namespace carvelle::pdf
