#pragma once

#include <optional>

#include "gutters/gutter.h"

namespace carvelle::gutters {

// The gutter of `found` along `horizontal` (true: horizontal cut lines)
// whose centre lies within `max_pixels` of position `r` on a page drawn
// `page_pixels` long on that axis; the nearest such gutter, or none. A
// dragged cut line snaps to it.
std::optional<Gutter> nearest_gutter(const PageGutters& found, double r, bool horizontal,
                                     double page_pixels, double max_pixels);

}  // namespace carvelle::gutters
