#include "pdf/jpeg_crop.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>

namespace carvelle::pdf {

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
struct BufferFreer {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

int down_to(int value, int step) {
    return value / step * step;
}

}  // namespace

std::optional<JpegCrop> crop_jpeg(const unsigned char* data, std::size_t size, int width,
                                  int height, PixelArea area, double max_pixels) {
    if (data == nullptr || size == 0 || width <= 0 || height <= 0) return std::nullopt;
    if (area.x0 < 0 || area.y0 < 0 || area.x1 > width || area.y1 > height || area.x0 >= area.x1 ||
        area.y0 >= area.y1)
        return std::nullopt;
    std::unique_ptr<void, HandleCloser> handle(tjInitTransform());
    if (!handle) return std::nullopt;
    const auto length = static_cast<unsigned long>(size);
    int w = 0, h = 0, subsampling = 0, colour_space = 0;
    if (tjDecompressHeader3(handle.get(), data, length, &w, &h, &subsampling, &colour_space) != 0)
        return std::nullopt;
    if (w != width || h != height) return std::nullopt;
    if (subsampling < 0 || subsampling >= TJ_NUMSAMP) return std::nullopt;
    if (static_cast<double>(w) * h > max_pixels) return std::nullopt;

    // The crop starts on a block boundary; its far edges are rounded up to
    // the next one, or to the picture's edge.
    const int block_w = tjMCUWidth[subsampling];
    const int block_h = tjMCUHeight[subsampling];
    PixelArea widened{down_to(area.x0, block_w), down_to(area.y0, block_h), 0, 0};
    widened.x1 = std::min(width, (area.x1 + block_w - 1) / block_w * block_w);
    widened.y1 = std::min(height, (area.y1 + block_h - 1) / block_h * block_h);

    tjtransform transform{};
    transform.op = TJXOP_NONE;
    transform.options = TJXOPT_CROP;
    transform.r =
        tjregion{widened.x0, widened.y0, widened.x1 - widened.x0, widened.y1 - widened.y0};
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    // A progressive stream with an absurd number of scans is refused rather
    // than read for ever.
    const int result =
        tjTransform(handle.get(), data, length, 1, &out, &out_size, &transform, TJFLAG_LIMITSCANS);
    std::unique_ptr<unsigned char, BufferFreer> owned(out);
    // A warning (a slightly damaged stream) still gives a usable picture,
    // but not a certain one: the decoded crop is the safer way then.
    if (result != 0 || !owned || out_size == 0) return std::nullopt;
    JpegCrop crop;
    crop.data.assign(owned.get(), owned.get() + out_size);
    crop.area = widened;
    return crop;
}

}  // namespace carvelle::pdf
