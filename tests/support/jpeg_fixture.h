#pragma once

#include <turbojpeg.h>

#include <stdexcept>
#include <vector>

namespace carvelle::fixtures {

// A JPEG of `width` x `height` RGB pixels, red left of `split` and blue from
// it on, at 4:2:0 (16 x 16 blocks) and quality 90.
inline std::vector<unsigned char> two_colour_jpeg(int width, int height, int split) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = x < split ? 255 : 0;
            p[1] = 0;
            p[2] = x < split ? 0 : 255;
        }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int result =
        tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
    tjDestroy(handle);
    if (result != 0) {
        tjFree(out);
        throw std::runtime_error("cannot make the JPEG fixture");
    }
    std::vector<unsigned char> jpeg(out, out + size);
    tjFree(out);
    return jpeg;
}

}  // namespace carvelle::fixtures
