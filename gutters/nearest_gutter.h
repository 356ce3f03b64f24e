#pragma once

#include <optional>
#include <vector>

#include "gutters/gutter.h"

namespace carvelle::gutters {

// The gutter among `gutters` (those of one axis) whose centre lies within
// `max_pixels` of position `r` on a page drawn `page_pixels` long on that
// axis; the nearest such gutter, or none. A dragged cut line snaps to it.
std::optional<Gutter> nearest_gutter(const std::vector<Gutter>& gutters, double r,
                                     double page_pixels, double max_pixels);

}  // namespace carvelle::gutters
