// Lossless JPEG crops: the area widened to the block grid, the result a
// JPEG of exactly that part, and a refusal for what cannot be cropped.
#include "pdf/jpeg_crop.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <string>

#include "tests/support/jpeg_fixture.h"

namespace carvelle::pdf {
namespace {

constexpr double kNoLimit = 1e12;

// The size and the pixel at (x, y) of a decoded JPEG.
struct Decoded {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    int red(int x, int y) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

Decoded decode(const std::vector<unsigned char>& jpeg) {
    tjhandle handle = tjInitDecompress();
    Decoded d;
    int subsampling = 0, colour_space = 0;
    tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &d.width, &d.height, &subsampling,
                        &colour_space);
    d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    tjDecompress2(handle, jpeg.data(), jpeg.size(), d.rgb.data(), d.width, 0, d.height, TJPF_RGB,
                  0);
    tjDestroy(handle);
    return d;
}

TEST(JpegCrop, TheAreaIsWidenedToTheBlockGridAndKeepsItsPixels) {
    // 100 x 60 at 4:2:0: 16 x 16 blocks; the right and bottom edges are
    // partial blocks.
    const std::vector<unsigned char> jpeg = fixtures::two_colour_jpeg(100, 60, 50);
    const struct {
        PixelArea asked, given;
    } cases[] = {
        {{0, 0, 32, 32}, {0, 0, 32, 32}},      // on the grid: as asked
        {{0, 0, 50, 60}, {0, 0, 64, 60}},      // the left half, widened to 64
        {{50, 0, 100, 60}, {48, 0, 100, 60}},  // the right half, from 48 to the edge
        {{17, 33, 18, 34}, {16, 32, 32, 48}},  // one pixel: its block
        {{90, 50, 100, 60}, {80, 48, 100, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked.x0) + "," + std::to_string(c.asked.y0));
        const auto crop = crop_jpeg(jpeg.data(), jpeg.size(), 100, 60, c.asked, kNoLimit);
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->area, c.given);
        const Decoded d = decode(crop->data);
        EXPECT_EQ(d.width, c.given.x1 - c.given.x0);
        EXPECT_EQ(d.height, c.given.y1 - c.given.y0);
        // The colours stay where they were: red left of x = 50.
        for (int x = 0; x < d.width; x += 4) {
            const int source_x = c.given.x0 + x;
            if (source_x > 44 && source_x < 56) continue;  // the blurred edge
            EXPECT_EQ(d.red(x, d.height / 2) > 128, source_x < 50) << "x " << source_x;
        }
    }
}

// Several areas read at once give, each in its place, the crop that area
// gets alone; one area outside the picture refuses them all.
TEST(JpegCrop, SeveralAreasAtOnceGiveEachItsOwnCrop) {
    const std::vector<unsigned char> jpeg = fixtures::two_colour_jpeg(100, 60, 50);
    const std::vector<PixelArea> areas = {
        {0, 0, 50, 60}, {50, 0, 100, 60}, {17, 33, 18, 34}, {90, 50, 100, 60}};
    const auto crops = crop_jpeg_areas(jpeg.data(), jpeg.size(), 100, 60, areas, kNoLimit);
    ASSERT_EQ(crops.size(), areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i) {
        SCOPED_TRACE(i);
        const auto alone = crop_jpeg(jpeg.data(), jpeg.size(), 100, 60, areas[i], kNoLimit);
        ASSERT_TRUE(alone);
        ASSERT_TRUE(crops[i]);
        EXPECT_EQ(crops[i]->area, alone->area);
        EXPECT_EQ(decode(crops[i]->data).rgb, decode(alone->data).rgb);
    }
    const auto refused = crop_jpeg_areas(jpeg.data(), jpeg.size(), 100, 60,
                                         {{0, 0, 50, 60}, {50, 0, 101, 60}}, kNoLimit);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_FALSE(refused[0] || refused[1]);
}

TEST(JpegCrop, WhatCannotBeCroppedLosslesslyIsRefused) {
    const std::vector<unsigned char> jpeg = fixtures::two_colour_jpeg(100, 60, 50);
    const std::vector<unsigned char> junk(200, 0x55);
    const struct {
        const char* what;
        const std::vector<unsigned char>* data;
        int width, height;
        PixelArea area;
        double limit;
    } cases[] = {
        {"not a JPEG", &junk, 100, 60, {0, 0, 50, 60}, kNoLimit},
        {"the PDF says another size", &jpeg, 200, 60, {0, 0, 50, 60}, kNoLimit},
        {"an area outside", &jpeg, 100, 60, {90, 0, 120, 60}, kNoLimit},
        {"an empty area", &jpeg, 100, 60, {10, 10, 10, 20}, kNoLimit},
        {"a picture over the limit", &jpeg, 100, 60, {0, 0, 50, 60}, 5000},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(crop_jpeg(c.data->data(), c.data->size(), c.width, c.height, c.area, c.limit))
            << c.what;
    // A truncated stream: its header reads, its blocks do not.
    const std::vector<unsigned char> cut(jpeg.begin(), jpeg.begin() + jpeg.size() / 3);
    EXPECT_FALSE(crop_jpeg(cut.data(), cut.size(), 100, 60, {0, 0, 50, 60}, kNoLimit));
}

}  // namespace
}  // namespace carvelle::pdf
