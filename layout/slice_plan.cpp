#include "layout/slice_plan.h"

#include <cstddef>

namespace carvelle::layout {

namespace {

// The rotation modulo 180 as a non-negative value.
int quarter_turn_part(int rotation) {
    const int r = rotation % 180;
    return r < 0 ? r + 180 : r;
}

// Whether the page is meant to be seen in landscape; a square page counts
// as portrait.
bool is_page_landscape(const Rect& page_rect, int stored_rotation) {
    const int turn = quarter_turn_part(stored_rotation);
    return (turn == 90 && page_rect.height() > page_rect.width()) ||
           (turn == 0 && page_rect.width() > page_rect.height());
}

// The clip, angle, page size and target of a slice showing `clip`.
void shape_slice(PlannedSlice& slice, const Rect& clip, bool page_landscape, int stored_rotation,
                 const SliceRules& options) {
    const bool slice_landscape = is_visually_landscape(clip, stored_rotation);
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
    if (options.source_size) {
        // The page takes the slice as seen, upright, and grows by the
        // margins.
        const bool turned = quarter_turn_part(stored_rotation) == 90;
        slice.angle = -stored_rotation;
        slice.page_width = (turned ? clip.height() : clip.width()) + 2 * options.margin;
        slice.page_height = (turned ? clip.width() : clip.height()) + 2 * options.margin;
    } else {
        slice.page_width = output_landscape ? options.paper_long : options.paper_short;
        slice.page_height = output_landscape ? options.paper_short : options.paper_long;
    }
    slice.target = Rect{options.margin, options.margin, slice.page_width - options.margin,
                        slice.page_height - options.margin};
    slice.keep_proportions = !options.force_fit;
}

}  // namespace

PlannedSlice refit_slice(const PlannedSlice& slice, const Rect& clip, const Rect& page_rect,
                         int stored_rotation, const SliceRules& options) {
    PlannedSlice refit = slice;
    shape_slice(refit, clip, is_page_landscape(page_rect, stored_rotation), stored_rotation,
                options);
    return refit;
}

std::vector<PlannedSlice> plan_page_slices(int page_index, const Rect& page_rect,
                                           const Rect& crop_box, int stored_rotation,
                                           const GridPoints& grid, const RegionStatus& status,
                                           const SliceRules& options) {
    return plan_page_slices_at(region_index(page_index, 0, 0, grid), page_rect, crop_box,
                               stored_rotation, grid, status, options);
}

std::vector<PlannedSlice> plan_page_slices_at(std::int64_t first_region_index,
                                              const Rect& page_rect, const Rect& crop_box,
                                              int stored_rotation, const GridPoints& grid,
                                              const RegionStatus& status,
                                              const SliceRules& options) {
    std::vector<PlannedSlice> slices;
    const int rows = grid.rows();
    const int columns = grid.columns();

    const bool page_landscape = is_page_landscape(page_rect, stored_rotation);

    for (int r = 0; r < rows; ++r) {
        for (int step = 0; step < columns; ++step) {
            const int c = options.right_to_left ? columns - 1 - step : step;
            const std::int64_t index =
                first_region_index + static_cast<std::int64_t>(r) * columns + c;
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

            PlannedSlice slice;
            slice.region_index = index;
            slice.sequence = sequence_number(r, c, columns);
            // The overlap reaches over every cut line the region borders,
            // never past the crop box.
            const double reach = options.overlap > 0 ? options.overlap : 0;
            Rect reached = clip;
            if (c > 0) reached.x0 -= reach;
            if (c < columns - 1) reached.x1 += reach;
            if (r > 0) reached.y0 -= reach;
            if (r < rows - 1) reached.y1 += reach;
            shape_slice(slice, reached.intersect(crop_box), page_landscape, stored_rotation,
                        options);
            slices.push_back(slice);
        }
    }
    return slices;
}

std::vector<std::size_t> booklet_order(std::size_t halves) {
    std::vector<std::size_t> order;
    if (halves == 0 || halves % 4 != 0) return order;
    order.reserve(halves);
    const std::size_t spreads = halves / 2;
    for (std::size_t page = 1; page <= halves; ++page) {
        // The first half of the booklet runs forward through the spreads,
        // on the right of even spreads and the left of odd ones; the second
        // half runs back, on the other sides.
        if (page <= spreads) {
            const std::size_t spread = page - 1;
            order.push_back(2 * spread + (spread % 2 == 0 ? 1 : 0));
        } else {
            const std::size_t spread = halves - page;
            order.push_back(2 * spread + (spread % 2 == 0 ? 0 : 1));
        }
    }
    return order;
}

}  // namespace carvelle::layout
