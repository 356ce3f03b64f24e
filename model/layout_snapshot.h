#pragma once

#include <string>
#include <vector>

#include "layout/region_grid.h"

namespace carvelle::model {

// Everything a cut-line edit can change: both line sets, the direction that
// new lines take, grid mode, and the region export choices (which most edits
// empty, and which undoing such an edit must give back).
struct LayoutSnapshot {
    std::vector<double> lines_h;
    std::vector<double> lines_v;
    std::string direction;  // layout::kHorizontal or layout::kVertical
    bool grid = false;
    layout::RegionStatus region_choices;

    friend bool operator==(const LayoutSnapshot&, const LayoutSnapshot&) = default;
};

}  // namespace carvelle::model
