#include "layout/rect.h"

#include <algorithm>
#include <utility>

namespace carvelle::layout {

namespace {

// MuPDF marks an infinite rectangle by these corner values (FZ_MIN_INF_RECT and
// FZ_MAX_INF_RECT, the largest 32-bit integers that survive a round trip
// through float).
constexpr double kInfMin = -2147483648.0;
constexpr double kInfMax = 2147483520.0;

bool is_infinite(const Rect& r) {
    return r.x0 == kInfMin && r.x1 == kInfMax && r.y0 == kInfMin && r.y1 == kInfMax;
}

}  // namespace

Rect Rect::normalized() const {
    Rect r = *this;
    if (r.x0 > r.x1) std::swap(r.x0, r.x1);
    if (r.y0 > r.y1) std::swap(r.y0, r.y1);
    return r;
}

// MuPDF 1.21 returns the other rectangle when one is infinite and otherwise
// takes the larger top-left and the smaller bottom-right corner. Empty or
// inverted inputs get no special treatment, so disjoint rectangles yield an
// inverted (and therefore empty) result rather than a canonical empty rect.
Rect Rect::intersect(const Rect& other) const {
    if (is_infinite(other)) return *this;
    if (is_infinite(*this)) return other;
    return Rect{std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1),
                std::min(y1, other.y1)};
}

}  // namespace carvelle::layout
