#pragma once

#include <cstdint>
#include <vector>

#include "layout/rect.h"
#include "layout/region_grid.h"

// The plan of one page's export: which regions become A4 pages, in which
// order, with which clip, page size and placement angle. The export engine
// only carries it out.
namespace carvelle::layout {

inline constexpr double kA4Short = 595;
inline constexpr double kA4Long = 842;

// How regions become slices: the part of the export's options that the
// plan depends on, and the ratio bounds of the slice filter.
struct SliceRules {
    bool auto_rotate = true;
    bool force_fit = false;
    bool filter_by_ratio = true;
    double ratio_min = kRatioThresholdMin;
    double ratio_max = kRatioThresholdMax;
};

struct PlannedSlice {
    std::int64_t region_index = 0;
    int sequence = 0;         // 1-based within the page
    Rect clip;                // region rectangle in page space
    double page_width = 0;    // output page size in points
    double page_height = 0;
    int angle = 0;            // counter-clockwise degrees: 0, -90, -180, -270 or -360
    bool keep_proportions = true;
};

// page_rect: the page bounds with rotation cleared (only its size is used);
// crop_box: the visible box in page space; stored_rotation: 0/90/180/270.
std::vector<PlannedSlice> plan_page_slices(int page_index, const Rect& page_rect,
                                           const Rect& crop_box, int stored_rotation,
                                           const GridPoints& grid, const RegionStatus& status,
                                           const SliceRules& options);

}  // namespace carvelle::layout
