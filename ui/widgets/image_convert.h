#pragma once

#include <QImage>

namespace carvelle {

// Scales `image` to width x height with the Lanczos filter (libswscale).
QImage lanczos_scaled(const QImage& image, int width, int height);

}  // namespace carvelle
