#include "layout/view_geometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace carvelle::layout {
namespace {

TEST(RenderScaleTest, LongerSideRenderedAt1500PixelsOrScale1_5) {
    EXPECT_DOUBLE_EQ(page_render_scale(595, 842).value(), 1500.0 / 842);
    EXPECT_DOUBLE_EQ(page_render_scale(842, 595).value(), 1500.0 / 842);
    EXPECT_DOUBLE_EQ(page_render_scale(842, 1191).value(), 1.5);
    EXPECT_DOUBLE_EQ(page_render_scale(200, 300).value(), 5.0);
    EXPECT_FALSE(page_render_scale(0, 842).has_value());
    EXPECT_FALSE(page_render_scale(595, 0).has_value());
    EXPECT_FALSE(page_render_scale(-10, 842).has_value());
}

TEST(DrawParamsTest, FitCentreZoomAndPan) {
    struct Case {
        const char* name;
        int cw, ch, iw, ih;
        double zoom;
        int pan_x, pan_y;
        DrawParams expected;
    };
    // 1060 x 1500 is the render of a 595 x 842 page at 1500 / 842.
    const Case cases[] = {
        {"A4 in 800x600", 800, 600, 1060, 1500, 1.0, 0, 0, {209, 30, 381, 540}},
        {"A4 in 900x700", 900, 700, 1060, 1500, 1.0, 0, 0, {227, 35, 445, 630}},
        {"A4 zoom 2", 900, 700, 1060, 1500, 2.0, 0, 0, {5, -280, 890, 1260}},
        {"pan offsets added", 800, 600, 1060, 1500, 1.0, 10, -20, {219, 10, 381, 540}},
        // 105 pixels in a 100-pixel canvas: (100 - 105) / 2 rounds down to -3.
        {"odd overflow rounds down", 100, 100, 100, 100, 1.17, 0, 0, {-3, -3, 105, 105}},
        {"width-limited", 1000, 1000, 2000, 1000, 1.0, 0, 0, {50, 275, 900, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get_draw_params(c.cw, c.ch, c.iw, c.ih, c.zoom, c.pan_x, c.pan_y), c.expected);
    }
}

TEST(ScreenToRatioTest, FractionAlongActiveAxisClamped) {
    const DrawParams p{209, 30, 381, 540};
    EXPECT_DOUBLE_EQ(screen_to_ratio(p, 0, 30 + 135, Axis::Horizontal), 0.25);
    EXPECT_DOUBLE_EQ(screen_to_ratio(p, 209 + 190.5, 0, Axis::Vertical), 0.5);
    EXPECT_EQ(screen_to_ratio(p, 300, 10, Axis::Horizontal), 0.001);   // above the page
    EXPECT_EQ(screen_to_ratio(p, 300, 590, Axis::Horizontal), 0.999);  // below it
    EXPECT_EQ(screen_to_ratio(p, 100, 300, Axis::Vertical), 0.001);
    EXPECT_EQ(screen_to_ratio(p, 700, 300, Axis::Vertical), 0.999);

    // An axis without display extent gives exactly 0; the other still works.
    const DrawParams flat{10, 10, 100, 0};
    EXPECT_EQ(screen_to_ratio(flat, 60, 10, Axis::Horizontal), 0.0);
    EXPECT_DOUBLE_EQ(screen_to_ratio(flat, 60, 10, Axis::Vertical), 0.5);
    const DrawParams thin{10, 10, 0, 100};
    EXPECT_EQ(screen_to_ratio(thin, 10, 60, Axis::Vertical), 0.0);
}

TEST(ZoomStepTest, StepsStopBeforeTheLimits) {
    struct Case {
        const char* name;
        bool zoom_in;
        int steps;  // allowed from 1.0; the next one is refused
        double reached, tolerance;
    };
    const Case cases[] = {
        {"in", true, 16, 4.595, 0.001},      // the refused step: about 5.054
        {"out", false, 21, 0.1094, 0.0001},  // the refused step: about 0.0985
    };
    for (const Case& c : cases) {
        double level = 1.0;
        for (int i = 0; i < c.steps; ++i) {
            const auto next = zoom_step(level, c.zoom_in);
            ASSERT_TRUE(next.has_value()) << "step " << c.name << " " << i + 1;
            level = *next;
        }
        EXPECT_NEAR(level, c.reached, c.tolerance) << c.name;
        EXPECT_FALSE(zoom_step(level, c.zoom_in).has_value()) << c.name;
    }

    // Leaving the range is refused, not clamped; coming back is allowed.
    EXPECT_FALSE(zoom_step(4.6, true).has_value());
    EXPECT_NEAR(zoom_step(4.6, false).value(), 4.14, 1e-12);
}

TEST(PlaceholderTest, SheetGeometry) {
    struct Case {
        int cw, ch;
        double sheet_w, sheet_h, ox, oy;
        size_t lines;
        int hint;
    };
    const Case cases[] = {
        {1000, 700, 371, 525, 314.5, 87.5, 8, 24},
        {400, 900, 240, 339, 80, 280.5, 8, 16},
        {60, 60, 31, 45, 14.5, 7.5, 1, 12},
        {50, 50, 26, 37, 12, 6.5, 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cw << "x" << c.ch);
        const auto g = placeholder_geometry(c.cw, c.ch);
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->sheet_w, c.sheet_w);
        EXPECT_EQ(g->sheet_h, c.sheet_h);
        EXPECT_EQ(g->ox, c.ox);
        EXPECT_EQ(g->oy, c.oy);
        EXPECT_EQ(g->sheet.x1, c.ox + c.sheet_w);
        EXPECT_EQ(g->sheet.y1, c.oy + c.sheet_h);
        EXPECT_EQ(g->shadow.x0, c.ox + 8);
        EXPECT_EQ(g->shadow.y1, c.oy + c.sheet_h + 8);
        EXPECT_EQ(g->text_lines.size(), c.lines);
        EXPECT_EQ(g->hint_points, c.hint);
        // Text lines stay above the bottom margin.
        const double bottom = c.oy + c.sheet_h - c.sheet_h * 0.1;
        for (const PlaceholderRect& line : g->text_lines) EXPECT_LT(line.y1, bottom);
    }
    EXPECT_FALSE(placeholder_geometry(49, 400).has_value());
    EXPECT_FALSE(placeholder_geometry(400, 49).has_value());
}

TEST(PlaceholderTest, TitleBarAndLinePitch) {
    const auto g = placeholder_geometry(1000, 700);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->shadow.x1, 693.5);
    EXPECT_EQ(g->shadow.y1, 620.5);
    // Margins 37.1 and 52.5, line height 13.125, gap 31.5.
    EXPECT_DOUBLE_EQ(g->title_bar.x0, 314.5 + 37.1);
    EXPECT_DOUBLE_EQ(g->title_bar.y0, 140);
    EXPECT_DOUBLE_EQ(g->title_bar.x1, 314.5 + 371 * 0.6);
    EXPECT_DOUBLE_EQ(g->title_bar.y1, 140 + 13.125 * 1.5);
    ASSERT_EQ(g->text_lines.size(), 8u);
    EXPECT_DOUBLE_EQ(g->text_lines[0].y0, 140 + 13.125 * 1.5 + 31.5 * 1.5);
    EXPECT_DOUBLE_EQ(g->text_lines[0].x1, 314.5 + 371 - 37.1);
    EXPECT_DOUBLE_EQ(g->text_lines[1].y0 - g->text_lines[0].y0, 13.125 + 31.5);
    EXPECT_DOUBLE_EQ(g->text_lines[7].y1 - g->text_lines[7].y0, 13.125);
}

TEST(OverlayTest, RegionNumberSize) {
    struct Case {
        double w, h;
        int size;
    };
    const Case cases[] = {
        {30, 400, 20},   {100, 200, 40}, {400, 600, 120},
        {99.9, 500, 39}, {0, 0, 20},     {1e12, 1e12, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(region_number_size(c.w, c.h), c.size);
    }
}

TEST(OverlayTest, PercentLabel) {
    struct Case {
        double position;
        const char* label;
    };
    const Case cases[] = {
        {0.5, "50.0%"},
        {1.0 / 3, "33.3%"},
        {0.001, "0.1%"},
        {0.999, "99.9%"},
        {1.0, "100.0%"},
        {0.0, "0.0%"},
        {0.0025, "0.2%"},  // 0.25 exactly: ties go to the
                           // even digit
        {0.0035, "0.4%"},  // 0.35000000000000003 rounds up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(percent_label(c.position), c.label);
    }
}

// Labels of 36 x 12 px in a 400 x 300 view: where they fit they stay; past
// an edge they come back inside, beside their handle, never on it.
TEST(LineLabel, StaysInsideTheViewAndOffItsHandle) {
    struct Case {
        const char* name;
        double x, y;
        Rect handle;
        LabelCentre expected;
    } cases[] = {
        {"fits", 200, 150, Rect{170, 144, 182, 156}, {200, 150}},
        // A horizontal line's label past the right edge: left of its handle.
        {"right edge", 410, 150, Rect{375, 144, 387, 156}, {354, 150}},
        // A vertical line's label past the bottom edge: beside its handle.
        {"bottom edge", 200, 310, Rect{194, 283, 206, 295}, {227, 289}},
        // A line at the very top: the label moves down into the view.
        {"top edge", 360, 1, Rect{330, -5, 342, 7}, {360, 8}},
    };
    for (const Case& c : cases) {
        const LabelCentre at = place_line_label(c.x, c.y, 36, 12, c.handle, 400, 300);
        EXPECT_NEAR(at.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(at.y, c.expected.y, 1e-9) << c.name;
        const Rect box{at.x - 18, at.y - 6, at.x + 18, at.y + 6};
        EXPECT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 <= 400 && box.y1 <= 300) << c.name;
        EXPECT_TRUE(box.intersect(c.handle).is_empty()) << c.name;
    }
}

}  // namespace
}  // namespace carvelle::layout
