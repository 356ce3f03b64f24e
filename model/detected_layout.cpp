/*
 * Builds a document layout from detection results and tallies how its pages are treated; both
 * detection functions end in counted, which takes the layout over.
 */
#include "model/detected_layout.h"

#include <cstddef>
#include <utility>

namespace carvelle::model {

DetectedLayout counted(layout::DocumentLayout layout, int page_count) {
    DetectedLayout detected;
    const std::vector<int> sets = layout.sets_of_pages(page_count);
    for (const int set : sets) {
        // A negative entry marks a page that follows the common layout; other entries index
        // layout.sets.
        if (set < 0)
            ++detected.common_pages;
        else if (layout.sets[static_cast<std::size_t>(set)].layout.whole)
            ++detected.whole_pages;
        else
            ++detected.own_pages;
    }
    // Moved only after the loop, which still reads layout.sets.
    detected.layout = std::move(layout);
    return detected;
}

DetectedLayout detected_from_pages(const layout::CutLayout& common,
                                   const std::vector<layout::CutLayout>& pages) {
    return counted(layout::layout_from_pages(common, pages), static_cast<int>(pages.size()));
}

DetectedLayout detected_for_every_page(const layout::CutLayout& current,
                                       std::vector<double> lines_h, std::vector<double> lines_v,
                                       int page_count) {
    layout::CutLayout base = current;
    base.whole = false;
    // Tested before the vectors are moved from below. Horizontal lines alone set the direction to
    // Horizontal; without any lines, direction and grid stay as in `current`, but its old lines
    // are still replaced by none.
    if (!lines_h.empty() && !lines_v.empty()) {
        base.grid = true;
    } else if (!lines_h.empty() || !lines_v.empty()) {
        base.direction = lines_h.empty() ? layout::Axis::Vertical : layout::Axis::Horizontal;
    }
    base.lines_h = std::move(lines_h);
    base.lines_v = std::move(lines_v);
    return counted({std::move(base), {}}, page_count);
}

}  // namespace carvelle::model
