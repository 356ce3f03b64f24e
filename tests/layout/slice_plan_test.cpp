#include "layout/slice_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace carvelle::layout {
namespace {

constexpr Rect kA4Portrait{0, 0, 595, 842};

std::vector<PlannedSlice> plan(const Rect& page, int rotation, const std::vector<double>& lines_h,
                               const std::vector<double>& lines_v, const SliceRules& options,
                               const RegionStatus& status = {}, int page_index = 0) {
    return plan_page_slices(page_index, page, page, rotation, get_grid_points(lines_h, lines_v),
                            status, options);
}

SliceRules with_auto_rotate(bool on) {
    SliceRules o;
    o.auto_rotate = on;
    return o;
}

TEST(SlicePlanTest, PageSizeAndAngleByRotation) {
    // A 595 x 842 page in page space. Uncut, the slice has the page's own
    // orientation; cut at half height, each half is seen the other way round.
    struct Case {
        int rotation;
        bool halves;
        bool auto_rotate;
        double page_w, page_h;
        int angle;
    };
    const Case cases[] = {
        // Whole page: slice and page agree, so auto-rotate makes no difference.
        {0, false, true, 595, 842, 0},
        {0, false, false, 595, 842, 0},
        {90, false, true, 842, 595, -90},
        {90, false, false, 842, 595, -90},
        {270, false, false, 842, 595, -270},
        // Halves: with auto-rotate the page follows the slice; without it the
        // page follows the source page and the slice gets a further -90.
        {0, true, true, 842, 595, 0},
        {0, true, false, 595, 842, -90},
        {90, true, true, 595, 842, -90},
        {90, true, false, 842, 595, -180},
        {180, true, true, 842, 595, -180},
        {180, true, false, 595, 842, -270},
        {270, true, true, 595, 842, -270},
        {270, true, false, 842, 595, -360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "R" << c.rotation << (c.halves ? " halves" : " whole")
                                          << " auto_rotate " << c.auto_rotate);
        const std::vector<double> lines_h =
            c.halves ? std::vector<double>{0.5} : std::vector<double>{};
        const auto slices =
            plan(kA4Portrait, c.rotation, lines_h, {}, with_auto_rotate(c.auto_rotate));
        ASSERT_EQ(slices.size(), c.halves ? 2u : 1u);
        for (const PlannedSlice& s : slices) {
            EXPECT_EQ(s.page_width, c.page_w);
            EXPECT_EQ(s.page_height, c.page_h);
            EXPECT_EQ(s.angle, c.angle);
        }
    }
}

TEST(SlicePlanTest, RegionsInSequenceOrderWithIndexAndClip) {
    const Rect crop{10, 20, 410, 620};
    const GridPoints grid = get_grid_points({0.5}, {0.25});
    // Page 3 of a 2 x 2 grid holds indices 12 ... 15; 13 is switched off and
    // the list ends before 15, which therefore counts as chosen.
    RegionStatus status(15, true);
    status[13] = false;
    SliceRules options;
    options.filter_by_ratio = false;
    const auto slices = plan_page_slices(3, Rect{0, 0, 420, 640}, crop, 0, grid, status, options);

    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].region_index, 12);
    EXPECT_EQ(slices[0].sequence, 1);
    EXPECT_EQ(slices[0].clip, (Rect{10, 20, 110, 320}));
    EXPECT_EQ(slices[1].region_index, 14);
    EXPECT_EQ(slices[1].sequence, 3);
    EXPECT_EQ(slices[1].clip, (Rect{10, 320, 110, 620}));
    EXPECT_EQ(slices[2].region_index, 15);
    EXPECT_EQ(slices[2].sequence, 4);
    EXPECT_EQ(slices[2].clip, (Rect{110, 320, 410, 620}));
}

TEST(SlicePlanTest, SkipsRegionsTooSmallOrBadlyShaped) {
    struct Case {
        const char* name;
        Rect page;
        std::vector<double> lines_h, lines_v;
        bool filter;
        size_t placed;
    };
    const Case cases[] = {
        {"1 point wide", {0, 0, 2, 10}, {}, {0.5}, false, 0},
        {"1 point high", {0, 0, 10, 2}, {0.5}, {}, false, 0},
        {"1.5 points wide, ratio 0.15", {0, 0, 3, 10}, {}, {0.5}, true, 2},
        {"1.5 points high, filter off", {0, 0, 100, 3}, {0.5}, {}, false, 2},
        {"1.5 points high, ratio bad", {0, 0, 100, 3}, {0.5}, {}, true, 0},
        {"ratio 10.0", {0, 0, 100, 10}, {}, {}, true, 1},
        {"ratio 10.01", {0, 0, 100.1, 10}, {}, {}, true, 0},
        {"ratio 10.01, filter off", {0, 0, 100.1, 10}, {}, {}, false, 1},
        {"narrow strip of A4", kA4Portrait, {}, {0.1}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliceRules options;
        options.filter_by_ratio = c.filter;
        // An explicit true entry does not save a bad-ratio region.
        const RegionStatus all_on(4, true);
        EXPECT_EQ(plan(c.page, 0, c.lines_h, c.lines_v, options, all_on).size(), c.placed);
    }
}

TEST(SlicePlanTest, CustomRatioLimits) {
    SliceRules options;
    options.ratio_min = 0.5;
    options.ratio_max = 2.0;
    EXPECT_TRUE(plan(Rect{0, 0, 300, 100}, 0, {}, {}, options).empty());
    EXPECT_EQ(plan(Rect{0, 0, 200, 100}, 0, {}, {}, options).size(), 1u);
}

TEST(SlicePlanTest, ForceFitDropsProportions) {
    SliceRules options;
    EXPECT_TRUE(plan(kA4Portrait, 0, {}, {}, options).at(0).keep_proportions);
    options.force_fit = true;
    EXPECT_FALSE(plan(kA4Portrait, 0, {}, {}, options).at(0).keep_proportions);
}

TEST(SlicePlanTest, SquaresCountAsPortrait) {
    // A square region on a landscape page, auto-rotate on: portrait A4.
    const auto square_slice = plan(Rect{0, 0, 800, 400}, 0, {}, {0.5}, with_auto_rotate(true));
    ASSERT_EQ(square_slice.size(), 2u);
    EXPECT_EQ(square_slice[0].page_width, kA4Short);
    EXPECT_EQ(square_slice[0].page_height, kA4Long);

    // A square page cut into landscape halves, auto-rotate off: portrait A4
    // pages with the halves turned a quarter turn clockwise.
    const auto halves = plan(Rect{0, 0, 600, 600}, 0, {0.5}, {}, with_auto_rotate(false));
    ASSERT_EQ(halves.size(), 2u);
    for (const PlannedSlice& s : halves) {
        EXPECT_EQ(s.page_width, kA4Short);
        EXPECT_EQ(s.page_height, kA4Long);
        EXPECT_EQ(s.angle, -90);
    }
}

TEST(SlicePlanTest, OrientationUsesPageRectNotCropBox) {
    // A portrait page whose crop box is landscape: with auto-rotate off the
    // output page follows the page rectangle.
    const auto slices = plan_page_slices(0, kA4Portrait, Rect{0, 0, 595, 300}, 0,
                                         get_grid_points({}, {}), {}, with_auto_rotate(false));
    ASSERT_EQ(slices.size(), 1u);
    EXPECT_EQ(slices[0].page_width, kA4Short);
    EXPECT_EQ(slices[0].angle, -90);
}

TEST(SlicePlanTest, PaperAndMarginSetPageAndTarget) {
    // A 600 x 400 landscape page cut at half width: two 300 x 400 portrait
    // halves, or uncut: one landscape slice.
    struct Case {
        const char* name;
        bool halves;
        double paper_short, paper_long;
        bool source_size;
        double margin;
        double page_w, page_h;
    };
    const Case cases[] = {
        {"A4 default", true, kA4Short, kA4Long, false, 0, 595, 842},
        {"A4 landscape slice", false, kA4Short, kA4Long, false, 0, 842, 595},
        {"Letter", true, 612, 792, false, 0, 612, 792},
        {"Letter landscape", false, 612, 792, false, 0, 792, 612},
        {"A4 margin 20pt", true, kA4Short, kA4Long, false, 20, 595, 842},
        {"source size", true, kA4Short, kA4Long, true, 0, 300, 400},
        {"source size grows by margin", true, kA4Short, kA4Long, true, 10, 320, 420},
        {"source size whole page", false, kA4Short, kA4Long, true, 0, 600, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliceRules rules;
        rules.paper_short = c.paper_short;
        rules.paper_long = c.paper_long;
        rules.source_size = c.source_size;
        rules.margin = c.margin;
        const auto slices =
            plan(Rect{0, 0, 600, 400}, 0, {},
                 c.halves ? std::vector<double>{0.5} : std::vector<double>{}, rules);
        ASSERT_EQ(slices.size(), c.halves ? 2u : 1u);
        for (const PlannedSlice& slice : slices) {
            EXPECT_DOUBLE_EQ(slice.page_width, c.page_w);
            EXPECT_DOUBLE_EQ(slice.page_height, c.page_h);
            EXPECT_EQ(slice.target,
                      (Rect{c.margin, c.margin, c.page_w - c.margin, c.page_h - c.margin}));
            EXPECT_EQ(slice.angle, 0);
        }
    }
}

TEST(SlicePlanTest, SourceSizeTakesTheSliceAsSeenOnARotatedPage) {
    // Stored 90: a 600 x 400 page-space half of 300 x 400 is seen 400 x 300.
    SliceRules rules;
    rules.source_size = true;
    rules.auto_rotate = false;  // no further turn at the slice's own size
    const auto slices = plan(Rect{0, 0, 600, 400}, 90, {}, {0.5}, rules);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_DOUBLE_EQ(slices[0].page_width, 400);
    EXPECT_DOUBLE_EQ(slices[0].page_height, 300);
    EXPECT_EQ(slices[0].angle, -90);
}

TEST(SlicePlanTest, RightToLeftReversesEachRow) {
    SliceRules rules;
    rules.right_to_left = true;
    // 2 rows x 3 columns: each row from its right end, rows top to bottom.
    const auto slices = plan(Rect{0, 0, 600, 400}, 0, {0.5}, {1.0 / 3, 2.0 / 3}, rules);
    std::vector<std::int64_t> indexes;
    for (const auto& slice : slices) indexes.push_back(slice.region_index);
    EXPECT_EQ(indexes, (std::vector<std::int64_t>{2, 1, 0, 5, 4, 3}));
    EXPECT_LT(slices[0].clip.x0, 600);
    EXPECT_GT(slices[0].clip.x0, slices[1].clip.x0);
}

TEST(SlicePlanTest, OverlapReachesOverCutLinesButNotPastTheCropBox) {
    // A crop box of 300 x 300 at (50, 20), cut in a 3 x 3 grid of 100-point
    // cells. Each region reaches 10 points over the cut lines it borders;
    // at the crop box's edges it stays where it is.
    const Rect crop{50, 20, 350, 320};
    const GridPoints grid = get_grid_points({1.0 / 3, 2.0 / 3}, {1.0 / 3, 2.0 / 3});
    SliceRules rules;
    rules.overlap = 10;
    struct Case {
        const char* name;
        std::int64_t index;
        Rect clip;
    };
    const Case cases[] = {
        {"top-left corner", 0, {50, 20, 160, 130}},
        {"top edge, middle", 1, {140, 20, 260, 130}},
        {"top-right corner", 2, {240, 20, 350, 130}},
        {"left edge, middle", 3, {50, 110, 160, 230}},
        {"centre: every side", 4, {140, 110, 260, 230}},
        {"right edge, middle", 5, {240, 110, 350, 230}},
        {"bottom-left corner", 6, {50, 210, 160, 320}},
        {"bottom edge, middle", 7, {140, 210, 260, 320}},
        {"bottom-right corner", 8, {240, 210, 350, 320}},
    };
    const auto slices = plan_page_slices(0, Rect{0, 0, 400, 340}, crop, 0, grid, {}, rules);
    ASSERT_EQ(slices.size(), 9u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlannedSlice& s = slices[static_cast<std::size_t>(c.index)];
        EXPECT_EQ(s.region_index, c.index);
        EXPECT_NEAR(s.clip.x0, c.clip.x0, 1e-9);
        EXPECT_NEAR(s.clip.y0, c.clip.y0, 1e-9);
        EXPECT_NEAR(s.clip.x1, c.clip.x1, 1e-9);
        EXPECT_NEAR(s.clip.y1, c.clip.y1, 1e-9);
    }
    // An overlap wider than the neighbour stops at the crop box; right to
    // left, each region still reaches over its own cut lines.
    rules.overlap = 500;
    rules.right_to_left = true;
    const auto wide =
        plan_page_slices(0, Rect{0, 0, 400, 340}, crop, 0, get_grid_points({}, {0.5}), {}, rules);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0].region_index, 1);
    EXPECT_EQ(wide[0].clip, crop);
    EXPECT_EQ(wide[1].clip, crop);
}

TEST(SlicePlanTest, OverlapSetsTheSizeOfASliceAtItsOwnSize) {
    // At the slice's own size the page grows by the overlap too, and a
    // slice refitted to a part of its clip gets the page of that part.
    SliceRules rules;
    rules.source_size = true;
    rules.overlap = 20;
    const auto slices = plan(Rect{0, 0, 600, 400}, 0, {}, {0.5}, rules);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_DOUBLE_EQ(slices[0].page_width, 320);
    EXPECT_DOUBLE_EQ(slices[0].page_height, 400);
    const PlannedSlice part =
        refit_slice(slices[0], Rect{10, 10, 110, 60}, Rect{0, 0, 600, 400}, 0, rules);
    EXPECT_DOUBLE_EQ(part.page_width, 100);
    EXPECT_DOUBLE_EQ(part.page_height, 50);
    EXPECT_EQ(part.region_index, slices[0].region_index);
    // On A4 the refitted part, now landscape, takes a landscape page.
    rules.source_size = false;
    const PlannedSlice on_a4 =
        refit_slice(slices[0], Rect{10, 10, 110, 60}, Rect{0, 0, 600, 400}, 0, rules);
    EXPECT_DOUBLE_EQ(on_a4.page_width, kA4Long);
    EXPECT_DOUBLE_EQ(on_a4.page_height, kA4Short);
}

TEST(BookletOrder, PutsTheHalvesOfSpreadsInReadingOrder) {
    // Halves listed spread by spread, left then right, named by the booklet
    // page they hold: [8|1] [2|7] [6|3] [4|5] and the 16-page booklet.
    struct Case {
        std::vector<int> halves;
    };
    const Case cases[] = {
        {{4, 1, 2, 3}},
        {{8, 1, 2, 7, 6, 3, 4, 5}},
        {{16, 1, 2, 15, 14, 3, 4, 13, 12, 5, 6, 11, 10, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.halves.size());
        const auto order = booklet_order(c.halves.size());
        ASSERT_EQ(order.size(), c.halves.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            EXPECT_EQ(c.halves[order[k]], static_cast<int>(k + 1)) << "page " << k + 1;
    }
    // Not a multiple of 4: no order at all, so that nothing wrong is written.
    for (std::size_t halves : {0u, 2u, 6u, 10u}) EXPECT_TRUE(booklet_order(halves).empty());
}

}  // namespace
}  // namespace carvelle::layout
