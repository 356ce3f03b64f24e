#pragma once

#include <QImage>

#include "pdf/rgb_image.h"

namespace carvelle {

// Wraps a rendered RGB picture as a QImage that owns its pixels.
QImage to_qimage(pdf::RgbImage&& image);

// Scales `image` to width x height with the Lanczos filter (libswscale).
QImage lanczos_scaled(const QImage& image, int width, int height);

}  // namespace carvelle
