#include "app/widgets/image_convert.h"

#include <memory>

namespace carvelle {

QImage to_qimage(pdf::RgbImage&& image) {
    if (image.empty()) return {};
    // The QImage shares the buffer and frees it with the last copy.
    auto* owned = new std::vector<std::uint8_t>(std::move(image.samples));
    return QImage(
        owned->data(), image.width, image.height, image.stride, QImage::Format_RGB888,
        [](void* buffer) { delete static_cast<std::vector<std::uint8_t>*>(buffer); }, owned);
}

}  // namespace carvelle
