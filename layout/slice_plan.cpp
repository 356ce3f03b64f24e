#include "layout/slice_plan.h"

#include <cstddef>

namespace carvelle::layout {

namespace {

// The rotation modulo 180 as a non-negative value.
int quarter_turn_part(int rotation) {
    const int r = rotation % 180;
    return r < 0 ? r + 180 : r;
}

}  // namespace

std::vector<PlannedSlice> plan_page_slices(int page_index, const Rect& page_rect,
                                           const Rect& crop_box, int stored_rotation,
                                           const GridPoints& grid, const RegionStatus& status,
                                           const SliceRules& options) {
    std::vector<PlannedSlice> slices;
    const int rows = grid.rows();
    const int columns = grid.columns();

    // The page as it is meant to be seen; a square page counts as portrait.
    const int turn = quarter_turn_part(stored_rotation);
    const bool page_landscape = (turn == 90 && page_rect.height() > page_rect.width()) ||
                                (turn == 0 && page_rect.width() > page_rect.height());

    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::int64_t index = region_index(page_index, r, c, grid);
            if (!is_region_chosen(status, index)) continue;

            const auto ci = static_cast<std::size_t>(c);
            const auto ri = static_cast<std::size_t>(r);
            const Rect clip =
                region_rect(crop_box, grid.xs[ci], grid.xs[ci + 1], grid.ys[ri], grid.ys[ri + 1]);
            if (clip.is_empty() || clip.width() <= 1 || clip.height() <= 1) continue;
            if (options.filter_by_ratio &&
                has_bad_ratio(clip, options.ratio_min, options.ratio_max)) {
                continue;
            }

            const bool slice_landscape = is_visually_landscape(clip, stored_rotation);
            PlannedSlice slice;
            slice.region_index = index;
            slice.sequence = sequence_number(r, c, columns);
            slice.clip = clip;
            // Turning back by the stored rotation shows the slice upright.
            slice.angle = -stored_rotation;
            bool output_landscape = slice_landscape;
            if (!options.auto_rotate) {
                // The output follows the source page; a slice of the other
                // orientation gets a further quarter turn clockwise so that its
                // long side runs along the page's long side.
                output_landscape = page_landscape;
                if (output_landscape != slice_landscape) slice.angle -= 90;
            }
            slice.page_width = output_landscape ? kA4Long : kA4Short;
            slice.page_height = output_landscape ? kA4Short : kA4Long;
            slice.keep_proportions = !options.force_fit;
            slices.push_back(slice);
        }
    }
    return slices;
}

}  // namespace carvelle::layout
