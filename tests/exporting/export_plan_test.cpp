// The job both the program and carvelle-split run is put together in one
// place: the pages, the region choices over the whole document, the options.
#include "exporting/export_plan.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace carvelle::exporting {
namespace {

TEST(ExportPlan, BuildsTheJobTheChoicesDescribe) {
    // The job's options are later compared as a whole with these, so a field lost on the way to
    // the job is noticed only where its value here differs from the default. Keep new fields at
    // non-default values.
    ExportOptions switched;
    switched.auto_rotate = false;
    switched.force_fit = true;
    switched.filter_by_ratio = false;
    switched.strip_outside = true;
    switched.paper = {PaperKind::Custom, 100, 150};
    switched.margin_mm = 5;
    switched.order = ReadingOrder::Booklet;
    ExportOptions current_page_only;
    current_page_only.export_all_pages = false;

    struct Case {
        const char* name;
        std::vector<double> lines_h;
        std::vector<double> lines_v;
        layout::RegionStatus chosen;
        ExportOptions options;
        int page_count;
        int current_page;
        std::vector<int> pages;
        // One flag for each region of the whole document, not of the exported pages alone. The
        // first case gives 3 pages x 2 regions = 6 flags; the second gives 2 x 3 = 6 although only
        // page 1 is exported, so a region's index does not depend on which pages are chosen.
        layout::RegionStatus status;
    } cases[] = {
        // Choices shorter than the document: the regions past them are on.
        {"all pages",
         {0.5},
         {},
         {true, false},
         {},
         3,
         2,
         {0, 1, 2},
         {true, false, true, true, true, true}},
        {"current page only",
         {},
         {0.3, 0.6},
         {},
         current_page_only,
         2,
         1,
         {1},
         {true, true, true, true, true, true}},
        {"options carried over", {}, {}, {false}, switched, 2, 0, {0, 1}, {false, true}},
        {"a document without pages", {0.5}, {}, {}, {}, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRequest request;
        request.grid = layout::get_grid_points(c.lines_h, c.lines_v);
        request.region_status = c.chosen;
        request.options = c.options;
        request.page_count = c.page_count;
        request.current_page = c.current_page;
        request.output_path = "/out/切片.pdf";
        const ExportJob job = build_export_job(request);
        EXPECT_EQ(job.pages, c.pages);
        EXPECT_EQ(job.settings.region_status, c.status);
        EXPECT_EQ(job.settings.options, c.options);
        EXPECT_EQ(job.settings.grid.regions_per_page(), request.grid.regions_per_page());
        EXPECT_TRUE(job.settings.transfer_navigation);
        EXPECT_EQ(job.output_path, "/out/切片.pdf");
    }
}

TEST(ExportPlan, ChecksThePaperAndTheMargin) {
    struct Case {
        const char* name;
        Paper paper;
        double margin_mm;
        OptionsProblem problem;
    };
    // A NaN makes every ordered comparison false, so a plain "less than the limit" test would let
    // it through. The cases below hold it to the same answer as a value under the lower limit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both paper limits are inclusive: 10 and 5000 pass while 9.9 and 5000.1 do not. A margin is
    // refused as soon as nothing is left between the two sides, so on the 50 mm wide custom page
    // 25 mm is already too much (50 - 2 x 25 = 0). Source paper has no such limit because the page
    // is made from the slice plus its margins.
    const Case cases[] = {
        {"defaults", {}, 0, OptionsProblem::None},
        {"letter with a margin", {PaperKind::Letter}, 25, OptionsProblem::None},
        {"custom at the limits", {PaperKind::Custom, 10, 5000}, 0, OptionsProblem::None},
        {"custom under 10 mm", {PaperKind::Custom, 9.9, 100}, 0, OptionsProblem::PaperTooSmall},
        {"custom not a number", {PaperKind::Custom, nan, 100}, 0, OptionsProblem::PaperTooSmall},
        {"custom over 5 m", {PaperKind::Custom, 100, 5000.1}, 0, OptionsProblem::PaperTooLarge},
        {"negative margin", {}, -1, OptionsProblem::MarginNegative},
        {"margin not a number", {}, nan, OptionsProblem::MarginNegative},
        // A4 is 210 mm wide: 105 mm on each side leaves nothing.
        {"margins as wide as A4", {}, 105, OptionsProblem::MarginTooWide},
        {"margins wider than a custom page",
         {PaperKind::Custom, 50, 300},
         25,
         OptionsProblem::MarginTooWide},
        {"source grows by any margin", {PaperKind::Source}, 200, OptionsProblem::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportOptions options;
        options.paper = c.paper;
        options.margin_mm = c.margin_mm;
        EXPECT_EQ(check_options(options), c.problem);
    }
}

TEST(ExportPlan, ChecksTheOverlap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The overlap may be zero and may reach 5000 mm exactly. NaN is reported as negative, the same
    // answer a NaN margin gets.
    const std::pair<double, OptionsProblem> cases[] = {
        {0, OptionsProblem::None},
        {12.5, OptionsProblem::None},
        {5000, OptionsProblem::None},
        {-0.1, OptionsProblem::OverlapNegative},
        {nan, OptionsProblem::OverlapNegative},
        {5000.1, OptionsProblem::OverlapTooWide},
    };
    for (const auto& [overlap, problem] : cases) {
        SCOPED_TRACE(overlap);
        ExportOptions options;
        options.overlap_mm = overlap;
        EXPECT_EQ(check_options(options), problem);
    }
    ExportOptions options;
    // 25.4 mm is one inch, so exactly 72 points. The options are checked in millimetres, but the
    // slice rules carry points.
    options.overlap_mm = 25.4;
    EXPECT_DOUBLE_EQ(slice_rules(options).overlap, 72);
    EXPECT_EQ(slice_rules({}).overlap, 0);
}

TEST(ExportPlan, SliceRulesFollowTheOptions) {
    // The defaults keep today's A4 without a margin, left to right.
    const layout::SliceRules plain = slice_rules({});
    EXPECT_EQ(plain.paper_short, layout::kA4Short);
    EXPECT_EQ(plain.paper_long, layout::kA4Long);
    EXPECT_EQ(plain.margin, 0);
    EXPECT_FALSE(plain.source_size);
    EXPECT_FALSE(plain.right_to_left);

    ExportOptions options;
    options.paper = {PaperKind::Custom, 297, 210};  // given landscape: sides sorted
    options.margin_mm = 25.4;
    options.order = ReadingOrder::RightToLeft;
    const layout::SliceRules rules = slice_rules(options);
    // Millimetres become points by 72 / 25.4: 210 mm gives 595.28 and 297 mm gives 841.89. The
    // shorter side must come out as paper_short although it was given second.
    EXPECT_NEAR(rules.paper_short, 595.28, 0.01);
    EXPECT_NEAR(rules.paper_long, 841.89, 0.01);
    EXPECT_DOUBLE_EQ(rules.margin, 72);
    EXPECT_TRUE(rules.right_to_left);
    options.paper = {PaperKind::Source};
    // Only the paper kind changed since the last call; margin and order are still set, and neither
    // may keep the source size from being chosen.
    EXPECT_TRUE(slice_rules(options).source_size);
}

}  // namespace
}  // namespace carvelle::exporting
