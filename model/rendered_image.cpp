#include "model/rendered_image.h"

#include <cstdint>
#include <vector>

namespace carvelle {

QImage to_qimage(pdf::RgbImage&& image, QImage::Format bgrx_format) {
    if (image.empty()) return {};
    // The QImage shares the buffer and frees it with the last copy.
    auto* owned = new std::vector<std::uint8_t>(std::move(image.samples));
    const QImage::Format format =
        image.format == pdf::PixelFormat::Bgrx8888 ? bgrx_format : QImage::Format_RGB888;
    return QImage(
        owned->data(), image.width, image.height, image.stride, format,
        [](void* buffer) { delete static_cast<std::vector<std::uint8_t>*>(buffer); }, owned);
}

}  // namespace carvelle
