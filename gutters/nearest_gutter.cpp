/*
 * Finds the gutter nearest a position in one linear scan, measuring distance in drawn pixels.
 */
#include "gutters/nearest_gutter.h"

#include <cmath>

namespace carvelle::gutters {

std::optional<Gutter> nearest_gutter(const std::vector<Gutter>& gutters, double r,
                                     double page_pixels, double max_pixels) {
    if (page_pixels <= 0) return std::nullopt;
    const Gutter* best = nullptr;
    double best_distance = max_pixels;
    for (const Gutter& g : gutters) {
        const double distance = std::abs(r - g.centre) * page_pixels;
        // With <=, a gutter exactly max_pixels away still counts, and of two equally near the
        // later wins.
        if (distance <= best_distance) {
            best_distance = distance;
            best = &g;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace carvelle::gutters
