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

std::vector<std::optional<JpegCrop>> crop_jpeg_areas(const unsigned char* data, std::size_t size,
                                                     int width, int height,
                                                     const std::vector<PixelArea>& areas,
                                                     double max_pixels) {
    std::vector<std::optional<JpegCrop>> crops(areas.size());
    if (data == nullptr || size == 0 || width <= 0 || height <= 0 || areas.empty()) return crops;
    for (const PixelArea& area : areas)
        if (area.x0 < 0 || area.y0 < 0 || area.x1 > width || area.y1 > height ||
            area.x0 >= area.x1 || area.y0 >= area.y1)
            return crops;
    std::unique_ptr<void, HandleCloser> handle(tjInitTransform());
    if (!handle) return crops;
    const auto length = static_cast<unsigned long>(size);
    int w = 0, h = 0, subsampling = 0, colour_space = 0;
    if (tjDecompressHeader3(handle.get(), data, length, &w, &h, &subsampling, &colour_space) != 0)
        return crops;
    if (w != width || h != height) return crops;
    if (subsampling < 0 || subsampling >= TJ_NUMSAMP) return crops;
    if (static_cast<double>(w) * h > max_pixels) return crops;

    // Each crop starts on a block boundary; its far edges are rounded up to
    // the next one, or to the picture's edge.
    const int block_w = tjMCUWidth[subsampling];
    const int block_h = tjMCUHeight[subsampling];
    std::vector<PixelArea> widened;
    std::vector<tjtransform> transforms(areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const PixelArea& area = areas[i];
        PixelArea wide{down_to(area.x0, block_w), down_to(area.y0, block_h), 0, 0};
        wide.x1 = std::min(width, (area.x1 + block_w - 1) / block_w * block_w);
        wide.y1 = std::min(height, (area.y1 + block_h - 1) / block_h * block_h);
        widened.push_back(wide);
        transforms[i].op = TJXOP_NONE;
        transforms[i].options = TJXOPT_CROP;
        transforms[i].r = tjregion{wide.x0, wide.y0, wide.x1 - wide.x0, wide.y1 - wide.y0};
    }
    // The picture's blocks are read once for all the crops.
    std::vector<unsigned char*> out(areas.size(), nullptr);
    std::vector<unsigned long> out_size(areas.size(), 0);
    // A progressive stream with an absurd number of scans is refused rather
    // than read for ever.
    const int result =
        tjTransform(handle.get(), data, length, static_cast<int>(areas.size()), out.data(),
                    out_size.data(), transforms.data(), TJFLAG_LIMITSCANS);
    std::vector<std::unique_ptr<unsigned char, BufferFreer>> owned;
    for (unsigned char* buffer : out) owned.emplace_back(buffer);
    // A warning (a slightly damaged stream) still gives a usable picture,
    // but not a certain one: the decoded crop is the safer way then.
    if (result != 0) return crops;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (!owned[i] || out_size[i] == 0) continue;
        JpegCrop crop;
        crop.data.assign(owned[i].get(), owned[i].get() + out_size[i]);
        crop.area = widened[i];
        crops[i] = std::move(crop);
    }
    return crops;
}

std::optional<JpegCrop> crop_jpeg(const unsigned char* data, std::size_t size, int width,
                                  int height, PixelArea area, double max_pixels) {
    return std::move(crop_jpeg_areas(data, size, width, height, {area}, max_pixels).front());
}

}  // namespace carvelle::pdf
