/*
 * Turns the export's options and a request into the values an export runs on. Lengths given in
 * millimetres become points through one factor, and paper sizes reduce to a short and a long side,
 * which both the option check and the slice rules read. Building a job settles the page list
 * first, then sizes the region choices to the whole document, not just to the pages exported. It
 * does not check the options itself.
 */
#include "exporting/export_plan.h"

#include <algorithm>
#include <utility>

namespace carvelle::exporting {

// Sides are in points, short one first, so a custom 300 x 200 mm gives the same result as 200 x
// 300 mm. A4 and Source both return the defaults of PaperSides.
PaperSides paper_sides(const Paper& paper) {
    switch (paper.kind) {
        case PaperKind::A4:
        case PaperKind::Source:
            return {};
        case PaperKind::A3:
            return {842, 1191};
        case PaperKind::A5:
            return {420, 595};
        case PaperKind::B5:
            return {499, 709};
        case PaperKind::Letter:
            return {612, 792};
        case PaperKind::Legal:
            return {612, 1008};
        case PaperKind::Custom:
            break;
    }
    const double w = paper.width_mm * layout::kPointsPerMm;
    const double h = paper.height_mm * layout::kPointsPerMm;
    return {std::min(w, h), std::max(w, h)};
}

// Reports only the first problem found, in the order paper, margin, overlap, room.
OptionsProblem check_options(const ExportOptions& options) {
    const Paper& paper = options.paper;
    if (paper.kind == PaperKind::Custom) {
        // Written so that NaN is refused too.
        if (!(paper.width_mm >= kMinPaperMm) || !(paper.height_mm >= kMinPaperMm))
            return OptionsProblem::PaperTooSmall;
        if (!(paper.width_mm <= kMaxPaperMm) || !(paper.height_mm <= kMaxPaperMm))
            return OptionsProblem::PaperTooLarge;
    }
    if (!(options.margin_mm >= 0)) return OptionsProblem::MarginNegative;
    if (!(options.margin_mm <= kMaxPaperMm)) return OptionsProblem::MarginTooWide;
    if (!(options.overlap_mm >= 0)) return OptionsProblem::OverlapNegative;
    if (!(options.overlap_mm <= kMaxPaperMm)) return OptionsProblem::OverlapTooWide;
    if (paper.kind != PaperKind::Source) {
        // NaN and out-of-range values have been refused above, so a plain comparison is enough
        // here. Source has no fixed side to measure the margin against.
        const double room =
            paper_sides(paper).short_side - 2 * options.margin_mm * layout::kPointsPerMm;
        // At least a millimetre is left for the slice.
        if (room < layout::kPointsPerMm) return OptionsProblem::MarginTooWide;
    }
    return OptionsProblem::None;
}

layout::SliceRules slice_rules(const ExportOptions& options) {
    layout::SliceRules rules;
    rules.auto_rotate = options.auto_rotate;
    rules.force_fit = options.force_fit;
    rules.filter_by_ratio = options.filter_by_ratio;
    const PaperSides sides = paper_sides(options.paper);
    rules.paper_short = sides.short_side;
    rules.paper_long = sides.long_side;
    // Tells Source from A4, whose sides are identical here.
    rules.source_size = options.paper.kind == PaperKind::Source;
    rules.margin = options.margin_mm * layout::kPointsPerMm;
    rules.overlap = options.overlap_mm * layout::kPointsPerMm;
    // Booklet leaves this false, just as LeftToRight does.
    rules.right_to_left = options.order == ReadingOrder::RightToLeft;
    return rules;
}

long long region_count(const layout::GridPoints& grid, int page_count) {
    // Widened before multiplying, so the product is not computed in int.
    return static_cast<long long>(page_count) * grid.regions_per_page();
}

long long region_count(const layout::DocumentLayout& layout, int page_count) {
    // Without sets one grid serves every page, so a product is enough: 3 pages of 4 regions give
    // 12.
    if (!layout.has_sets()) return region_count(layout.base.grid_points(), page_count);
    return layout::RegionNumbering(layout, page_count).total();
}

ExportJob build_export_job(ExportRequest request) {
    ExportJob job;
    // Explicit pages win over export_all_pages, which wins over the current page.
    if (!request.pages.empty()) {
        job.pages = std::move(request.pages);
    } else if (request.options.export_all_pages) {
        job.pages.reserve(static_cast<std::size_t>(request.page_count));
        for (int page = 0; page < request.page_count; ++page) job.pages.push_back(page);
    } else {
        job.pages.push_back(request.current_page);
    }
    if (request.page_layout.has_sets()) {
        // Must come before the next line, which reads the total from job.settings.numbering.
        set_page_layout(job.settings, request.page_layout, request.page_count);
        layout::extend_region_status(request.region_status, job.settings.numbering.total());
    } else {
        layout::extend_region_status(request.region_status,
                                     region_count(request.grid, request.page_count));
        // Moved only after region_count has read the grid.
        job.settings.grid = std::move(request.grid);
    }
    job.settings.region_status = std::move(request.region_status);
    job.settings.options = request.options;
    job.output_path = std::move(request.output_path);
    return job;
}

}  // namespace carvelle::exporting
