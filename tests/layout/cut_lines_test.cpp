/*
 * Checks the editing of cut lines, which are kept as two sorted lists of fractions of the page,
 * one horizontal and one vertical. The editing functions change the lists in place, an Axis
 * telling them which one is meant, and return whether the edit was accepted. Picking and dragging
 * work on a single list and pass the line on as an index, with -1 for none. Many expected values
 * are compared as exact doubles, so the order of the arithmetic matters as well as its result.
 */
#include "layout/cut_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carvelle::layout {
namespace {

using Lines = std::vector<double>;

// The guard that lets every edit through: the preview is not locked and a document is open.
constexpr EditGuard kOpen{.preview_locked = false, .document_open = true};

TEST(AddCutLineTest, LargestGapRule) {
    // Each row is one press of the add button on the horizontal set. The ties
    // in rows 2 and 4 are won by the leading gap; rows 6 and 7 depend on the
    // exact double values of the gaps.
    struct Case {
        Lines before, after;
    };
    // In row 5 the gaps 0.25 to 0.5, 0.5 to 0.75 and 0.75 to 1 tie, and the trailing one wins,
    // giving 0.875. In row 6 the trailing gap, 1 - 2/3, is larger than 1/3 only in its last
    // digits. In row 7 the gap from 0.6 to 0.8 comes out as 0.20000000000000007, the widest of
    // five that would be equal on paper.
    const Case cases[] = {
        {{}, {0.5}},
        {{0.5}, {0.25, 0.5}},
        {{0.25, 0.5}, {0.25, 0.5, 0.75}},
        {{0.25, 0.5, 0.75}, {0.125, 0.25, 0.5, 0.75}},
        {{0.125, 0.25, 0.5, 0.75}, {0.125, 0.25, 0.5, 0.75, 0.875}},
        {{1.0 / 3, 2.0 / 3}, {1.0 / 3, 2.0 / 3, 0.8333333333333333}},
        {{0.2, 0.4, 0.6, 0.8}, {0.2, 0.4, 0.6, 0.7, 0.8}},
        {{0.75, 0.25}, {0.25, 0.5, 0.75}},            // unsorted input is sorted first
        {{0.001, 0.002}, {0.001, 0.002, 0.501}},      // trailing gap
        {{0.1, 0.15, 0.9}, {0.1, 0.15, 0.525, 0.9}},  // widest interior gap
        // Midpoints are (previous + next) / 2 and (last + 1) / 2; other
        // algebraically equal forms round differently here.
        {{0.03, 0.6, 0.95}, {0.03, 0.315, 0.6, 0.95}},
        {{0.07}, {0.07, 0.535}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.before));
        Lines h = c.before;
        // The other axis holds a line that must neither move nor influence the gaps.
        Lines v = {0.3};
        EXPECT_TRUE(add_cut_line(h, v, Axis::Horizontal, kOpen));
        EXPECT_EQ(h, c.after);
        EXPECT_EQ(v, Lines{0.3});
    }
}

TEST(AddCutLineTest, EqualSplitsThenAdd) {
    Lines h, v;
    ASSERT_TRUE(split_equally(h, v, Axis::Vertical, 3, kOpen));
    ASSERT_EQ(v, (Lines{0.3333333333333333, 0.6666666666666666}));
    ASSERT_TRUE(add_cut_line(h, v, Axis::Vertical, kOpen));
    EXPECT_EQ(v, (Lines{0.3333333333333333, 0.6666666666666666, 0.8333333333333333}));

    // Splitting again replaces the three lines from before. The lines have to be computed as k /
    // n: 3.0 / 5 is the double 0.6, whereas 3 * 0.2 gives 0.6000000000000001 and would fail the
    // comparison below.
    ASSERT_TRUE(split_equally(h, v, Axis::Vertical, 5, kOpen));
    ASSERT_TRUE(add_cut_line(h, v, Axis::Vertical, kOpen));
    EXPECT_EQ(v, (Lines{0.2, 0.4, 0.6, 0.7, 0.8}));
    EXPECT_TRUE(h.empty());
}

TEST(CutLineGuardTest, RefusedOperationsChangeNothing) {
    const EditGuard locked{.preview_locked = true, .document_open = true};
    const EditGuard no_document{.preview_locked = false, .document_open = false};
    const Lines h0 = {0.5};
    const Lines v0 = {0.2, 0.4};
    // The same two lists go through all the refused calls, so a change made by any one of them
    // shows up in the comparison afterwards.
    Lines h = h0, v = v0;

    EXPECT_FALSE(add_cut_line(h, v, Axis::Horizontal, no_document));
    EXPECT_FALSE(add_cut_line(h, v, Axis::Horizontal, locked));
    EXPECT_FALSE(clear_lines(h, v, locked));
    EXPECT_FALSE(split_equally(h, v, Axis::Horizontal, 3, locked));
    // Fewer than two parts leave no line to place, so the call is refused and the old lines are
    // not cleared.
    EXPECT_FALSE(split_equally(h, v, Axis::Horizontal, 1, kOpen));
    EXPECT_FALSE(split_equally(h, v, Axis::Horizontal, 0, kOpen));
    EXPECT_EQ(h, h0);
    EXPECT_EQ(v, v0);

    // Clearing and equal splitting need no document.
    EXPECT_TRUE(split_equally(h, v, Axis::Horizontal, 2, no_document));
    EXPECT_EQ(h, Lines{0.5});
    EXPECT_TRUE(clear_lines(h, v, no_document));
    EXPECT_TRUE(h.empty());
    EXPECT_TRUE(v.empty());
}

TEST(SplitEquallyTest, ReplacesOnlyTheActiveSet) {
    Lines h = {0.3}, v = {0.1, 0.2};
    EXPECT_TRUE(split_equally(h, v, Axis::Horizontal, 4, kOpen));
    // Four parts need three lines. The old line at 0.3 is dropped, not merged with them.
    EXPECT_EQ(h, (Lines{0.25, 0.5, 0.75}));
    EXPECT_EQ(v, (Lines{0.1, 0.2}));
}

TEST(AddCutLineAtPositionTest, ClampsAndRefusesNearDuplicates) {
    struct Case {
        Lines before;
        double position;
        Axis mode;
        bool accepted;
        Lines after;
    };
    // The position is clamped to 0.001 to 0.999 first and compared with the existing lines
    // afterwards: 3.0 becomes 0.999 and is then refused as a duplicate. Lines exactly 0.01 apart
    // are accepted, so only a smaller distance counts as too near.
    const Case cases[] = {
        {{}, -0.2, Axis::Horizontal, true, {0.001}},
        {{}, 1.7, Axis::Horizontal, true, {0.999}},
        {{0.5}, 0.505, Axis::Horizontal, false, {0.5}},
        {{0.5}, 0.51, Axis::Horizontal, true, {0.5, 0.51}},  // distance 0.010000000000000009
        {{0.5}, 0.49, Axis::Horizontal, true, {0.49, 0.5}},
        {{0.5}, 0.491, Axis::Horizontal, false, {0.5}},
        {{0.01}, 0.02, Axis::Horizontal, true, {0.01, 0.02}},  // exactly 0.01 apart
        {{0.999}, 3.0, Axis::Horizontal, false, {0.999}},      // clamped onto the existing line
        {{0.2, 0.8}, 0.5, Axis::Horizontal, true, {0.2, 0.5, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.before) + " + " + std::to_string(c.position));
        Lines h = c.before;
        Lines v = {0.505};  // the other axis never counts as a duplicate
        // In the last row 0.5 is only 0.005 away from the vertical line at 0.505 and is still
        // accepted.
        EXPECT_EQ(add_cut_line_at_position(h, v, c.position, c.mode), c.accepted);
        EXPECT_EQ(h, c.after);
        EXPECT_EQ(v, Lines{0.505});
    }
}

TEST(AddCutLineAtPositionTest, ListChosenByAxis) {
    Lines h, v;
    EXPECT_TRUE(add_cut_line_at_position(h, v, 0.3, Axis::Vertical));
    EXPECT_TRUE(add_cut_line_at_position(h, v, 0.6, Axis::Vertical));
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(v, (Lines{0.3, 0.6}));
}

// Where an axis is text, only its two names are read back.
TEST(AxisNameTest, NamesReadBackAndNothingElse) {
    for (const Axis axis : {Axis::Horizontal, Axis::Vertical})
        EXPECT_EQ(axis_from_name(axis_name(axis)), axis);
    EXPECT_EQ(axis_name(Axis::Horizontal), "horizontal");
    EXPECT_EQ(axis_name(Axis::Vertical), "vertical");
    // The match is exact: a capital letter or a trailing space is enough to get no axis.
    for (const char* other : {"", "diagonal", "Horizontal", "vertical "})
        EXPECT_EQ(axis_from_name(other), std::nullopt) << other;
}

TEST(DeleteCutLineTest, RemovesOnlyValidIndices) {
    const Lines three = {0.2, 0.5, 0.7};
    struct Case {
        int index;
        bool accepted;
        Lines after;
    };
    // Index 3 is one past the end. Index -1 is what pick_line returns when no line is near, so
    // deleting with that result does nothing.
    const Case cases[] = {
        {0, true, {0.5, 0.7}}, {1, true, {0.2, 0.7}}, {2, true, {0.2, 0.5}},
        {3, false, three},     {-1, false, three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Lines h = three, v = {0.4};
        EXPECT_EQ(delete_cut_line(h, v, c.index, Axis::Horizontal), c.accepted);
        EXPECT_EQ(h, c.after);
        EXPECT_EQ(v, Lines{0.4});
    }
    // The same call on the vertical list, with the single horizontal line left alone.
    Lines h = {0.4}, v = three;
    EXPECT_TRUE(delete_cut_line(h, v, 2, Axis::Vertical));
    EXPECT_EQ(v, (Lines{0.2, 0.5}));
    EXPECT_EQ(h, Lines{0.4});
}

TEST(ModeChangeTest, CrossModeToggle) {
    struct Case {
        const char* name;
        Axis split_mode;
        bool cross;
        Lines h, v, h_after, v_after;
    };
    // Leaving cross mode keeps the set of the current split mode and drops the other. The third
    // row shows that lines are not carried over: the vertical set is empty, and the horizontal
    // line is lost all the same.
    const Case cases[] = {
        {"off keeps vertical", Axis::Vertical, false, {0.2}, {0.4}, {}, {0.4}},
        {"off keeps horizontal", Axis::Horizontal, false, {0.2}, {0.4}, {0.2}, {}},
        {"off with empty active set", Axis::Vertical, false, {0.2}, {}, {}, {}},
        {"on moves nothing", Axis::Vertical, true, {0.2}, {0.4}, {0.2}, {0.4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines h = c.h, v = c.v;
        // The call reports success even when, as in the last row, it leaves both sets as they
        // were.
        EXPECT_TRUE(on_cross_mode_toggle(h, v, c.split_mode, c.cross));
        EXPECT_EQ(h, c.h_after);
        EXPECT_EQ(v, c.v_after);
    }
}

TEST(ModeChangeTest, SplitModeChange) {
    struct Case {
        const char* name;
        Axis split_mode;
        bool cross;
        Lines h, v, h_after, v_after;
    };
    // split_mode is the mode just chosen. Outside cross mode the lines move over to its set,
    // unlike in the toggle above. In the third row the set to move from is empty, and the lines
    // already in place must not be overwritten with nothing.
    const Case cases[] = {
        {"to vertical moves", Axis::Vertical, false, {0.2, 0.7}, {}, {}, {0.2, 0.7}},
        {"to horizontal moves", Axis::Horizontal, false, {}, {0.3}, {0.3}, {}},
        {"vertical again", Axis::Vertical, false, {}, {0.2, 0.7}, {}, {0.2, 0.7}},
        {"nothing to move", Axis::Horizontal, false, {}, {}, {}, {}},
        {"grid mode moves nothing", Axis::Vertical, true, {0.2}, {0.4}, {0.2}, {0.4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines h = c.h, v = c.v;
        EXPECT_TRUE(on_split_mode_change(h, v, c.split_mode, c.cross));
        EXPECT_EQ(h, c.h_after);
        EXPECT_EQ(v, c.v_after);
    }
}

TEST(DefaultLayoutTest, ChosenFromCropBoxShape) {
    struct Case {
        double w, h;
        Axis mode;
        Lines lines_h, lines_v;
    };
    // Only a page wider than it is high gets a vertical cut. A square one is treated like a
    // portrait page.
    const Case cases[] = {
        {842, 595, Axis::Vertical, {}, {0.5}},
        {595, 842, Axis::Horizontal, {0.5}, {}},
        {600, 600, Axis::Horizontal, {0.5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        const DefaultLayout layout = default_layout_for(c.w, c.h);
        EXPECT_EQ(layout.split_mode, c.mode);
        EXPECT_EQ(layout.lines_h, c.lines_h);
        EXPECT_EQ(layout.lines_v, c.lines_v);
    }
}

TEST(PointerPickTest, NearestStrictlyWithinDistance) {
    struct Case {
        Lines set;
        double r;
        int picked;
    };
    // A line is picked only when it is nearer than 0.05, not at 0.05 itself. In the third row all
    // the numbers are exact in binary, so both distances are 0.03125 and the tie is real.
    const Case cases[] = {
        {{0.5}, 0.55, -1},            // distance 0.050000000000000044
        {{0.5}, 0.45, 0},             // distance 0.04999999999999999
        {{0.5, 0.5625}, 0.53125, 0},  // exact tie: the earlier line
        {{0.2, 0.3}, 0.29, 1},
        {{0.05}, 0.1, -1},  // exactly 0.05 apart
        {{0.1, 0.5, 0.9}, 0.88, 2},
        {{}, 0.5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.set) + " at " + std::to_string(c.r));
        EXPECT_EQ(pick_line(c.set, c.r), c.picked);
    }
}

TEST(PointerPickTest, HoverDistance) {
    struct Case {
        Lines set;
        double r;
        bool near;
    };
    // Hovering uses a smaller limit than picking, 0.02 against 0.05, and it is strict too. A
    // pointer 0.03 away from a line can pick it without being near it in this sense.
    const Case cases[] = {
        {{0.5}, 0.52, false},  // distance 0.020000000000000018
        {{0.5}, 0.48, false},     {{0.5}, 0.515, true},
        {{0.02}, 0.04, false},  // exactly 0.02 apart
        {{0.1, 0.5}, 0.11, true}, {{}, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.set) + " at " + std::to_string(c.r));
        EXPECT_EQ(near_any_line(c.set, c.r), c.near);
    }
}

TEST(DragLineTest, DraggedLineFollowsPointerPastOthers) {
    Lines set = {0.3, 0.6};
    // 0.31 is 0.01 away from the first line, which becomes the one dragged.
    int index = pick_line(set, 0.31);
    ASSERT_EQ(index, 0);

    struct Step {
        double to;
        Lines after;
        int index;
    };
    // The first step takes the line from 0.3 past the one at 0.6. The list is sorted again, so the
    // line's index changes from 0 to 1, and it returns to 0 when the line is dragged back to 0.4.
    const Step steps[] = {
        {0.65, {0.6, 0.65}, 1},
        {0.7, {0.6, 0.7}, 1},
        {0.4, {0.4, 0.6}, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.to);
        // The returned index has to be used for the next move. With the old index 0 the second
        // step would drag the line at 0.6 instead.
        index = drag_line_to(set, index, s.to);
        EXPECT_EQ(set, s.after);
        EXPECT_EQ(index, s.index);
    }
}

TEST(DragLineTest, InvalidIndexIsIgnored) {
    Lines set = {0.3, 0.6};
    // Index 2 is one past the end. The result -1 is itself an invalid index, so passing it back in
    // leaves the list unchanged again.
    EXPECT_EQ(drag_line_to(set, 2, 0.1), -1);
    EXPECT_EQ(drag_line_to(set, -1, 0.1), -1);
    EXPECT_EQ(set, (Lines{0.3, 0.6}));
}

}  // namespace
}  // namespace carvelle::layout
