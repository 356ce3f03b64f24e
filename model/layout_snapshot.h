#pragma once

#include <vector>

#include "layout/cut_lines.h"
#include "layout/region_grid.h"

namespace carvelle::model {

// Everything a cut-line edit can change: both line sets, the direction that
// new lines take, grid mode, and the region export choices (which most edits
// empty, and which undoing such an edit must give back).
struct LayoutSnapshot {
    std::vector<double> lines_h;
    std::vector<double> lines_v;
    layout::Axis direction = layout::Axis::Horizontal;
    bool grid = false;
    layout::RegionStatus region_choices;

    friend bool operator==(const LayoutSnapshot&, const LayoutSnapshot&) = default;
};

}  // namespace carvelle::model
