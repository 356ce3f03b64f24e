#pragma once

#include <cstddef>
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
    // The output paper's sides in points (A4 unless asked otherwise); with
    // source_size each page takes its slice's visual size instead.
    double paper_short = kA4Short;
    double paper_long = kA4Long;
    bool source_size = false;
    // Blank margin on every side of the page, in points.
    double margin = 0;
    // How far (in points) each region reaches beyond every cut line it
    // borders, into its neighbours; never past the crop box.
    double overlap = 0;
    // Each row's regions from right to left.
    bool right_to_left = false;
    bool force_fit = false;
    bool filter_by_ratio = true;
    double ratio_min = kRatioThresholdMin;
    double ratio_max = kRatioThresholdMax;
};

struct PlannedSlice {
    std::int64_t region_index = 0;
    int sequence = 0;       // 1-based within the page
    Rect clip;              // region rectangle in page space
    double page_width = 0;  // output page size in points
    double page_height = 0;
    int angle = 0;  // counter-clockwise degrees: 0, -90, -180, -270 or -360
    bool keep_proportions = true;
    // Where on its page the slice is fitted (or stretched): the page less
    // its margins.
    Rect target;
};

// page_rect: the page bounds with rotation cleared (only its size is used);
// crop_box: the visible box in page space; stored_rotation: 0/90/180/270.
std::vector<PlannedSlice> plan_page_slices(int page_index, const Rect& page_rect,
                                           const Rect& crop_box, int stored_rotation,
                                           const GridPoints& grid, const RegionStatus& status,
                                           const SliceRules& options);
// The same for a page whose first region has the document-wide index
// `first_region_index`: with page sets the pages before it may have other
// region counts (RegionNumbering in layout/document_layout.h).
std::vector<PlannedSlice> plan_page_slices_at(std::int64_t first_region_index,
                                              const Rect& page_rect, const Rect& crop_box,
                                              int stored_rotation, const GridPoints& grid,
                                              const RegionStatus& status,
                                              const SliceRules& options);

// `slice` showing `clip` instead (a part of its own clip, such as the box
// of its content): angle, page size and target follow the new clip as the
// plan would give them.
PlannedSlice refit_slice(const PlannedSlice& slice, const Rect& clip, const Rect& page_rect,
                         int stored_rotation, const SliceRules& options);

// Points per millimetre.
inline constexpr double kPointsPerMm = 72.0 / 25.4;

// The order in which the halves of a saddle-stitched booklet, scanned as
// spreads ([n|1] [2|n-1] [n-2|3] ...) and listed left half then right half
// spread by spread, are read: result[k] is the index of the half holding
// the booklet's page k + 1. `halves` must be a multiple of 4 (else empty).
std::vector<std::size_t> booklet_order(std::size_t halves);

}  // namespace carvelle::layout
