#include "layout/region_grid.h"

#include <algorithm>
#include <cstddef>

namespace carvelle::layout {

namespace {

// Neighbouring grid points must lie more than this apart.
constexpr double kMinGridStep = 0.001;

}  // namespace

std::vector<double> filter_grid_axis(const std::vector<double>& lines) {
    std::vector<double> points;
    points.reserve(lines.size() + 2);
    points.push_back(0.0);
    points.insert(points.end(), lines.begin(), lines.end());
    std::sort(points.begin() + 1, points.end());
    points.push_back(1.0);

    // Each point is measured against its unfiltered predecessor, so a chain of
    // close lines keeps only its first line even when the chain is long.
    std::vector<double> kept{points.front()};
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i] - points[i - 1] > kMinGridStep) kept.push_back(points[i]);
    }
    return kept;
}

GridPoints get_grid_points(const std::vector<double>& lines_h, const std::vector<double>& lines_v) {
    return GridPoints{filter_grid_axis(lines_v), filter_grid_axis(lines_h)};
}

int sequence_number(int row, int column, int columns) {
    return row * columns + column + 1;
}

std::int64_t region_index(int page_index, int row, int column, const GridPoints& grid) {
    const std::int64_t columns = grid.columns();
    return static_cast<std::int64_t>(page_index) * grid.regions_per_page() + row * columns + column;
}

Rect region_rect(const Rect& crop_box, double x_r1, double x_r2, double y_r1, double y_r2) {
    const double w = crop_box.width();
    const double h = crop_box.height();
    const Rect raw{crop_box.x0 + w * x_r1, crop_box.y0 + h * y_r1, crop_box.x0 + w * x_r2,
                   crop_box.y0 + h * y_r2};
    // Intersecting keeps rounding at the fractions 0 and 1 from reaching past
    // the crop box.
    return raw.normalized().intersect(crop_box);
}

bool is_region_chosen(const RegionStatus& status, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(status.size())) return true;
    return status[static_cast<std::size_t>(index)];
}

void extend_region_status(RegionStatus& status, std::int64_t count) {
    if (count > static_cast<std::int64_t>(status.size())) {
        status.resize(static_cast<std::size_t>(count), true);
    }
}

bool has_bad_ratio(const Rect& rect, double ratio_min, double ratio_max) {
    const double ratio = rect.width() / rect.height();
    return ratio < ratio_min || ratio > ratio_max;
}

VisualSize visual_size(double width, double height, int stored_rotation) {
    if (stored_rotation % 180 != 0) return VisualSize{height, width};
    return VisualSize{width, height};
}

bool is_visually_landscape(const Rect& rect, int stored_rotation) {
    return visual_size(rect.width(), rect.height(), stored_rotation).landscape();
}

// The snapping MuPDF applies to /Rotate when it lays out a page: reduce to
// 0 ... 359, then round to the nearest quarter turn with 45 rounding up
// (so -45 becomes 315 and then 0, and 135 becomes 180).
int normalize_rotation(int degrees) {
    int r = degrees % 360;
    if (r < 0) r += 360;
    r = 90 * ((r + 45) / 90);
    return r >= 360 ? 0 : r;
}

}  // namespace carvelle::layout
