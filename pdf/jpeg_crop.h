#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Lossless cropping of JPEG pictures: the DCT blocks inside a rectangle are
// copied into a new JPEG without decoding them, so a scanned page cut in
// two keeps its pictures' quality and costs no re-encoding.
namespace carvelle::pdf {

struct PixelArea {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
    friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

struct JpegCrop {
    std::vector<unsigned char> data;  // the cropped JPEG
    // The pixels of the original it holds: the asked-for area widened
    // outwards to the JPEG's block grid (and cut at the picture's edges).
    PixelArea area;
};

// The part `area` of the JPEG in `data`, or nothing when it cannot be
// cropped losslessly: a stream the library cannot read, dimensions other
// than `width` x `height` (what the PDF says the picture is), an area
// outside it, or a picture larger than `max_pixels` (reading the blocks of a
// picture costs memory in proportion to its size, and a few bytes can claim
// a gigantic one).
std::optional<JpegCrop> crop_jpeg(const unsigned char* data, std::size_t size, int width,
                                  int height, PixelArea area, double max_pixels);

// The same for several areas of one picture, whose blocks are read once for
// them all: one crop (or nothing) per area, in their order; nothing for any
// when one area lies outside the picture.
std::vector<std::optional<JpegCrop>> crop_jpeg_areas(const unsigned char* data, std::size_t size,
                                                     int width, int height,
                                                     const std::vector<PixelArea>& areas,
                                                     double max_pixels);

}  // namespace carvelle::pdf
