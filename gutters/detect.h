#pragma once

#include "gutters/grey_image.h"
#include "gutters/gutter.h"

namespace carvelle::gutters {

// The gutters of one page picture. A page without a multi-up layout (a
// single page, one or two columns of text) gives none.
PageGutters detect_page_gutters(const GreyImage& image);

}  // namespace carvelle::gutters
