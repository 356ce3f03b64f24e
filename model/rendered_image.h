#pragma once

#include <QImage>

#include "pdf/rgb_image.h"

namespace carvelle {

// Wraps a rendered picture as a QImage that owns its pixels, without a copy.
// A 32-bit picture takes `bgrx_format` (any 32-bit RGB layout of the same
// bytes: the picture is opaque, so it is valid premultiplied too).
QImage to_qimage(pdf::RgbImage&& image, QImage::Format bgrx_format = QImage::Format_RGB32);

}  // namespace carvelle
