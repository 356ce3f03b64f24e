/*
 * Checks the path from cut lines to page regions. Lines are filtered into grid points per axis,
 * neighbouring points bound a region, and the region's fractions are mapped onto the crop box. A
 * running index across pages looks up whether a region is chosen, while shape and rotation helpers
 * judge its proportions and orientation.
 */
#include "layout/region_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace carvelle::layout {
namespace {

using Points = std::vector<double>;

TEST(GridPointsTest, FilterAxis) {
    struct Case {
        const char* name;
        Points lines, points;
    };
    // After sorting, with 0 and 1 as end points, a point is kept only if it lies more than 0.001
    // from its predecessor, even if that predecessor was itself dropped. So 0.5016 goes because it
    // is 0.0008 from 0.5008, although it is 0.0016 from 0.5. The closing 1 follows the same rule,
    // which lets a grid end at 0.9995.
    const Case cases[] = {
        {"no lines", {}, {0.0, 1.0}},
        {"chain of close lines", {0.5, 0.5008, 0.5016}, {0.0, 0.5, 1.0}},
        {"measured from the dropped line", {0.5, 0.5005, 0.7}, {0.0, 0.5, 0.7, 1.0}},
        {"equal lines count once", {0.5, 0.5}, {0.0, 0.5, 1.0}},
        {"lowest pointer position dropped", {0.001}, {0.0, 1.0}},
        {"highest pointer position kept", {0.999}, {0.0, 0.999, 1.0}},
        {"closing point dropped", {0.9995}, {0.0, 0.9995}},
        {"unsorted input", {0.7, 0.3}, {0.0, 0.3, 0.7, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filter_grid_axis(c.lines), c.points);
    }
}

TEST(GridPointsTest, AxesAndNumbering) {
    const GridPoints none = get_grid_points({}, {});
    EXPECT_EQ(none.xs, (Points{0.0, 1.0}));
    EXPECT_EQ(none.ys, (Points{0.0, 1.0}));
    EXPECT_EQ(none.regions_per_page(), 1);
    EXPECT_EQ(sequence_number(0, 0, none.columns()), 1);
    EXPECT_EQ(region_index(7, 0, 0, none), 7);

    // Rows come from the horizontal lines, columns from the vertical ones.
    const GridPoints grid = get_grid_points({0.5}, {0.3, 0.6});
    EXPECT_EQ(grid.xs, (Points{0.0, 0.3, 0.6, 1.0}));
    EXPECT_EQ(grid.ys, (Points{0.0, 0.5, 1.0}));
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.columns(), 3);
    EXPECT_EQ(sequence_number(1, 0, grid.columns()), 4);
    // Indices start at 0 and run row by row through the pages: 2 * 6 + 1 * 3 + 0 = 15. Sequence
    // numbers start at 1 and begin again on each page.
    EXPECT_EQ(region_index(2, 1, 0, grid), 15);
    EXPECT_EQ(region_index(2, 1, 2, grid), 17);
    EXPECT_EQ(region_index(3, 0, 0, grid), 18);
}

// 300000 * 10201 is about 3.06 billion, more than a signed 32-bit integer holds, so the product
// must be widened before multiplying, not afterwards.
TEST(GridPointsTest, RegionIndexBeyond32Bits) {
    Points many;
    for (int i = 1; i <= 100; ++i) many.push_back(i / 101.0);
    const GridPoints grid = get_grid_points(many, many);
    ASSERT_EQ(grid.regions_per_page(), 101 * 101);
    EXPECT_EQ(region_index(300000, 1, 2, grid), 300000LL * 10201 + 101 + 2);
}

TEST(RegionRectTest, FractionsOfTheCropBox) {
    const Rect crop{10, 20, 410, 620};
    // The fractions come as an x pair, then a y pair. The box is 400 by 600, so x runs from 10 +
    // 100 to 10 + 200 and y from 20 to 20 + 300.
    EXPECT_EQ(region_rect(crop, 0.25, 0.5, 0.0, 0.5), (Rect{110, 20, 210, 320}));
    // Fractions given in reverse order describe the same region.
    EXPECT_EQ(region_rect(crop, 0.5, 0.25, 0.5, 0.0), (Rect{110, 20, 210, 320}));
}

TEST(RegionRectTest, NeverReachesPastTheCropBox) {
    // 21.7 + (53.9 - 21.7) * 1.0 evaluates to 53.900000000000006, and
    // 37.8 + (222.1 - 37.8) * 1.0 to 222.10000000000002.
    const Rect crop{21.7, 37.8, 53.9, 222.1};
    // Compared exactly, because even a last-bit overshoot would put the region outside its crop
    // box.
    EXPECT_EQ(region_rect(crop, 0.0, 1.0, 0.0, 1.0), crop);
    const Rect right = region_rect(crop, 0.5, 1.0, 0.5, 1.0);
    EXPECT_EQ(right.x1, crop.x1);
    EXPECT_EQ(right.y1, crop.y1);
}

// A region without an entry counts as chosen, so a short or empty list is valid. Extending appends
// true entries, which preserves that meaning, and never shortens the list or alters existing
// choices.
TEST(RegionStatusTest, ChoicesAndExtension) {
    RegionStatus status = {false, true, false};
    EXPECT_FALSE(is_region_chosen(status, 0));
    EXPECT_TRUE(is_region_chosen(status, 1));
    EXPECT_FALSE(is_region_chosen(status, 2));
    EXPECT_TRUE(is_region_chosen(status, 3));
    EXPECT_TRUE(is_region_chosen({}, 0));

    extend_region_status(status, 2);
    EXPECT_EQ(status, (RegionStatus{false, true, false}));
    extend_region_status(status, 5);
    EXPECT_EQ(status, (RegionStatus{false, true, false, true, true}));

    RegionStatus empty;
    extend_region_status(empty, 25 * 2);
    EXPECT_EQ(empty.size(), 50u);
}

TEST(RatioFilterTest, StrictBounds) {
    struct Case {
        double w, h;
        bool bad;
    };
    const Case cases[] = {
        {15, 100, false},    // exactly 0.15
        {100, 10, false},    // exactly 10.0
        {14.99, 100, true},  // 0.1499
        {100.1, 10, true},   // 10.01
        {100, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(has_bad_ratio(Rect{0, 0, c.w, c.h}), c.bad);
    }
    // The optional limits replace the defaults of 0.15 and 10 and are inclusive as well: 1 / 100
    // passes a minimum of 0.01.
    EXPECT_FALSE(has_bad_ratio(Rect{0, 0, 1, 100}, 0.01, 1.0));
    EXPECT_TRUE(has_bad_ratio(Rect{0, 0, 2, 1}, 0.01, 1.0));
}

TEST(RatioFilterTest, NarrowStripOfPortraitPage) {
    const Rect crop{0, 0, 595, 842};
    const GridPoints grid = get_grid_points({}, {0.1});
    const Rect left = region_rect(crop, grid.xs[0], grid.xs[1], grid.ys[0], grid.ys[1]);
    const Rect right = region_rect(crop, grid.xs[1], grid.xs[2], grid.ys[0], grid.ys[1]);
    EXPECT_DOUBLE_EQ(left.width(), 59.5);
    EXPECT_TRUE(has_bad_ratio(left));
    EXPECT_DOUBLE_EQ(right.width(), 535.5);
    EXPECT_FALSE(has_bad_ratio(right));
}

// Turns of 90 and 270 degrees exchange width and height before the comparison. A square is never
// landscape.
TEST(VisualOrientationTest, SwappedForQuarterTurns) {
    struct Case {
        double w, h;
        int rotation;
        double vw, vh;
        bool landscape;
    };
    const Case cases[] = {
        {100, 50, 0, 100, 50, true},   {100, 50, 90, 50, 100, false}, {100, 50, 180, 100, 50, true},
        {50, 100, 270, 100, 50, true}, {80, 80, 90, 80, 80, false},   {80, 80, 0, 80, 80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " R" << c.rotation);
        const VisualSize v = visual_size(c.w, c.h, c.rotation);
        EXPECT_EQ(v.width, c.vw);
        EXPECT_EQ(v.height, c.vh);
        EXPECT_EQ(v.landscape(), c.landscape);
        EXPECT_EQ(is_visually_landscape(Rect{5, 5, 5 + c.w, 5 + c.h}, c.rotation), c.landscape);
    }
}

// Expected values were taken from the page transform of MuPDF 1.21.1 for
// pages whose /Rotate holds the input value.
TEST(VisualOrientationTest, NormalizeRotationLikeMuPdf) {
    struct Case {
        int in, out;
    };
    // Angles go to the nearest quarter turn, with halves rounded up and 360 wrapping to 0.
    // Negative input is first brought into 0 ... 359, so -46 is treated as 314 and gives 270,
    // while -45 becomes 315 and gives 0.
    const Case cases[] = {
        {0, 0},     {44, 0},    {45, 90},   {90, 90},   {134, 90},      {135, 180},     {225, 270},
        {270, 270}, {314, 270}, {315, 0},   {359, 0},   {360, 0},       {405, 90},      {720, 0},
        {-1, 0},    {-45, 0},   {-46, 270}, {-90, 270}, {-135, 270},    {-136, 180},    {-180, 180},
        {-270, 90}, {-315, 90}, {-316, 0},  {-405, 0},  {1000000, 270}, {-1000000, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(normalize_rotation(c.in), c.out);
    }
}

}  // namespace
}  // namespace carvelle::layout
