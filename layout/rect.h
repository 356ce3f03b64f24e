#pragma once

// Axis-aligned rectangle in page space (points, x right, y down), following
// MuPDF's rectangle rules so that the core and the engine agree exactly.
namespace carvelle::layout {

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    // Empty when either extent is not positive (fz_is_empty_rect).
    bool is_empty() const { return x0 >= x1 || y0 >= y1; }
    // Swaps corners so that x0 <= x1 and y0 <= y1.
    Rect normalized() const;
    // Intersection as fz_intersect_rect computes it (may be empty).
    Rect intersect(const Rect& other) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace carvelle::layout
