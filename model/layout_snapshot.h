#pragma once

#include <vector>

#include "layout/cut_lines.h"
#include "layout/document_layout.h"
#include "layout/region_grid.h"

namespace carvelle::model {

// Everything a cut-line edit can change: the document's layout (the first
// fields are its default layout: both line sets, the direction that new
// lines take, grid mode; then the page sets with layouts of their own), and
// the region export choices (which most edits empty, and which undoing such
// an edit must give back).
struct LayoutSnapshot {
    std::vector<double> lines_h;
    std::vector<double> lines_v;
    layout::Axis direction = layout::Axis::Horizontal;
    bool grid = false;
    layout::RegionStatus region_choices;
    std::vector<layout::PageSet> sets;
    bool whole = false;  // the default layout leaves pages whole

    layout::DocumentLayout document_layout() const {
        return {{lines_h, lines_v, direction, grid, whole}, sets};
    }

    friend bool operator==(const LayoutSnapshot&, const LayoutSnapshot&) = default;
};

}  // namespace carvelle::model
