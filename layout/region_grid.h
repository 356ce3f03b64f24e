#pragma once

#include <cstdint>
#include <vector>

#include "layout/rect.h"

// The region grid: grid points, region numbering, region rectangles, the
// region export choices, the ratio filter test and the visual orientation rule.
namespace carvelle::layout {

struct GridPoints {
    std::vector<double> xs;  // from lines_v, begins with 0.0
    std::vector<double> ys;  // from lines_h, begins with 0.0

    int columns() const { return static_cast<int>(xs.size()) - 1; }
    int rows() const { return static_cast<int>(ys.size()) - 1; }
    int regions_per_page() const { return rows() * columns(); }
};

// 0.0, the sorted lines, 1.0; keeps a point only when it lies more than 0.001
// past its unfiltered predecessor.
std::vector<double> filter_grid_axis(const std::vector<double>& lines);
GridPoints get_grid_points(const std::vector<double>& lines_h, const std::vector<double>& lines_v);

// 1-based number of region (row, column) within its page.
int sequence_number(int row, int column, int columns);
// Document-wide index of region (row, column) on a 0-based page.
std::int64_t region_index(int page_index, int row, int column, const GridPoints& grid);

// The region rectangle: fractions applied to the crop box (products first),
// normalised, intersected with the crop box.
Rect region_rect(const Rect& crop_box, double x_r1, double x_r2, double y_r1, double y_r2);

// Region export choices: true, or an index past the end, means "export".
using RegionStatus = std::vector<bool>;
bool is_region_chosen(const RegionStatus& status, std::int64_t index);
// Appends true until the list holds at least `count` entries; never shortens.
void extend_region_status(RegionStatus& status, std::int64_t count);

inline constexpr double kRatioThresholdMin = 0.15;
inline constexpr double kRatioThresholdMax = 10.0;
// width / height in page space strictly outside [min, max]. Height must be positive.
bool has_bad_ratio(const Rect& rect, double ratio_min = kRatioThresholdMin,
                   double ratio_max = kRatioThresholdMax);

// Visual orientation: extents swapped for a stored rotation of 90 or 270.
struct VisualSize {
    double width = 0;
    double height = 0;
    bool landscape() const { return width > height; }  // a square is portrait
};
VisualSize visual_size(double width, double height, int stored_rotation);
bool is_visually_landscape(const Rect& rect, int stored_rotation);

// A /Rotate value as one of 0, 90, 180, 270 (negative and odd values snapped
// the way MuPDF draws them).
int normalize_rotation(int degrees);

}  // namespace carvelle::layout
