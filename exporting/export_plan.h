#pragma once

#include <string>
#include <vector>

#include "exporting/export_options.h"
#include "exporting/export_runner.h"
#include "layout/document_layout.h"
#include "layout/region_grid.h"
#include "layout/slice_plan.h"

// The one place where an export job is put together from what the user
// chose, for the program's export command and carvelle-split alike, so that
// the two cannot drift apart.
namespace carvelle::exporting {

struct ExportRequest {
    layout::GridPoints grid;
    // Page sets: when it has any, each page is cut by the layout it follows
    // and `grid` is not used (it becomes the default layout's).
    layout::DocumentLayout page_layout;
    // The regions switched on and off, counted over the whole document
    // (with page sets, in layout::RegionNumbering's order); it may be
    // shorter than the document's regions (the rest are on).
    layout::RegionStatus region_status;
    ExportOptions options;
    int page_count = 0;
    // The page exported (0-based) when options.export_all_pages is off.
    int current_page = 0;
    // When not empty, exactly these pages (0-based, in this order) are
    // exported, whatever options.export_all_pages says.
    std::vector<int> pages;
    std::string output_path;  // UTF-8
};

// What makes a set of options unusable (None: it can be used).
enum class OptionsProblem {
    None,
    PaperTooSmall,  // a custom side under kMinPaperMm
    PaperTooLarge,  // a custom side over kMaxPaperMm
    MarginNegative,
    MarginTooWide,  // the margins leave no room on the paper
    OverlapNegative,
    OverlapTooWide,  // over kMaxPaperMm
};
inline constexpr double kMinPaperMm = 10;
inline constexpr double kMaxPaperMm = 5000;
OptionsProblem check_options(const ExportOptions& options);

// The paper's short and long sides in points; A4 for Source.
struct PaperSides {
    double short_side = layout::kA4Short;
    double long_side = layout::kA4Long;
};
PaperSides paper_sides(const Paper& paper);

// The part of `options` the slice plan follows.
layout::SliceRules slice_rules(const ExportOptions& options);

// The number of regions of a document of `page_count` pages cut by `grid`.
long long region_count(const layout::GridPoints& grid, int page_count);
// The same for a document laid out by `layout` (with or without page sets).
long long region_count(const layout::DocumentLayout& layout, int page_count);

// The job that carries out `request`: every page in order (or only the
// current one, or the pages listed), each page cut by its own layout when
// there are page sets, the region choices made as long as the document's regions,
// the options and the output path.
ExportJob build_export_job(ExportRequest request);

}  // namespace carvelle::exporting
