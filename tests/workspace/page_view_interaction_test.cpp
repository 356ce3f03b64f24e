// The page view's pointer state machine on its own: Qt buttons, modifiers
// and positions in, the state, the model's lines and the view's requests out.
#include "workspace/page_view_interaction.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "model/workspace_model.h"
#include "tests/support/workspace_setup.h"

namespace carvelle {
namespace {

using State = PageViewInteraction::State;

// A 100 x 200 page at (10, 20), one horizontal line at 0.5 (y = 120).
class InteractionTest : public ::testing::Test {
  protected:
    InteractionTest() {
        workspace.set_has_document(true);
        workspace.start_layout({0.5}, {}, layout::Axis::Horizontal);
    }
    static QPointF at(double fx, double fy) { return QPointF(10 + fx * 100, 20 + fy * 200); }

    // Handed to each call rather than stored in the interaction; std::nullopt in its place means
    // that no page is shown.
    const PageViewInteraction::PageGeometry page = layout::DrawParams{10, 20, 100, 200};
    model::WorkspaceModel workspace;
    // Takes a pointer to workspace, so it is declared after it and destroyed before it.
    PageViewInteraction interaction{&workspace};
};

TEST_F(InteractionTest, PressesChooseTheState) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        // Height of the press as a page fraction. 0.52 lands at y = 124, 4 pixels off the line and
        // still a hit; 0.6 lands at y = 140, 20 pixels off and a miss.
        double fy;
        State state;
    } cases[] = {
        {"left on the line", Qt::LeftButton, Qt::NoModifier, 0.52, State::dragging_line},
        {"left off the line", Qt::LeftButton, Qt::NoModifier, 0.6, State::idle},
        {"shift + left on the line", Qt::LeftButton, Qt::ShiftModifier, 0.5, State::panning},
        {"middle", Qt::MiddleButton, Qt::NoModifier, 0.5, State::panning},
        {"alt + left on the line", Qt::LeftButton, Qt::AltModifier, 0.5, State::dragging_line},
        {"right", Qt::RightButton, Qt::NoModifier, 0.5, State::idle},
    };
    for (const Case& c : cases) {
        // The cases send no release, so the state left by the previous press has to be dropped
        // before the next one.
        interaction.cancel();
        interaction.press(c.button, c.modifiers, at(0.5, c.fy), page);
        EXPECT_EQ(interaction.state(), c.state) << c.name;
        EXPECT_EQ(interaction.drag_index(), c.state == State::dragging_line ? 0 : -1) << c.name;
    }
    // Without a page nothing can be picked; while the preview is open
    // nothing starts at all.
    interaction.cancel();
    interaction.press(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.5), std::nullopt);
    EXPECT_EQ(interaction.state(), State::idle);
    workspace.set_previewing(true);
    // The middle button pans wherever it is pressed on the page, so staying idle here can only
    // come from the preview.
    interaction.press(Qt::MiddleButton, Qt::NoModifier, at(0.5, 0.5), page);
    EXPECT_EQ(interaction.state(), State::idle);
}

TEST_F(InteractionTest, DragMovesTheLineAndIsOneStepToUndo) {
    QSignalSpy states(&interaction, &PageViewInteraction::state_changed);
    interaction.press(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.5), page);
    std::vector<std::string> snapped;
    interaction.set_snapper([&](double r, layout::Axis axis, bool free) {
        snapped.push_back(std::string(layout::axis_name(axis)) + (free ? " free" : ""));
        return free ? r : 0.75;
    });
    interaction.move(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.6), page);
    EXPECT_EQ(workspace.lines_h(), std::vector<double>{0.75});  // the snapper's answer
    interaction.move(Qt::LeftButton, Qt::AltModifier, at(0.5, 0.6), page);
    EXPECT_NEAR(workspace.lines_h()[0], 0.6, 1e-9);
    // Ctrl drags freely too: window managers take Alt + drag for themselves.
    interaction.move(Qt::LeftButton, Qt::ControlModifier, at(0.5, 0.62), page);
    EXPECT_NEAR(workspace.lines_h()[0], 0.62, 1e-9);
    interaction.move(Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, at(0.5, 0.6), page);
    EXPECT_EQ(snapped,
              (std::vector<std::string>{"horizontal", "horizontal free", "horizontal free"}));
    EXPECT_FALSE(workspace.can_undo());  // the drag is not over

    interaction.release(Qt::LeftButton, at(0.5, 0.6), QPoint(), page);
    EXPECT_EQ(interaction.state(), State::idle);
    EXPECT_TRUE(workspace.can_undo());
    workspace.undo();
    EXPECT_EQ(workspace.lines_h(), std::vector<double>{0.5});
    EXPECT_EQ(states.count(), 2);  // dragging, then idle
}

// Escape gives a drag up: the line where it was, nothing to undo, the
// cross cursor back; with no drag it does nothing.
TEST_F(InteractionTest, EscapeGivesADragUp) {
    workspace.add_cut_line_at(0.25, layout::Axis::Horizontal);  // one step to undo
    ASSERT_EQ(workspace.lines_h(), (std::vector<double>{0.25, 0.5}));
    QSignalSpy cursor(&interaction, &PageViewInteraction::cursor_wanted);
    EXPECT_FALSE(interaction.escape());
    interaction.press(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.5), page);
    interaction.move(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.1), page);  // past the other
    ASSERT_NE(workspace.lines_h(), (std::vector<double>{0.25, 0.5}));
    cursor.clear();
    EXPECT_TRUE(interaction.escape());
    EXPECT_EQ(interaction.state(), State::idle);
    EXPECT_EQ(workspace.lines_h(), (std::vector<double>{0.25, 0.5}));
    ASSERT_EQ(cursor.count(), 1);
    EXPECT_EQ(cursor[0][0].value<Qt::CursorShape>(), Qt::CrossCursor);
    // The later release and the undo see only the step before the drag.
    interaction.release(Qt::LeftButton, at(0.5, 0.1), QPoint(), page);
    EXPECT_EQ(workspace.lines_h(), (std::vector<double>{0.25, 0.5}));
    ASSERT_TRUE(workspace.undo());
    EXPECT_EQ(workspace.lines_h(), std::vector<double>{0.5});
    EXPECT_FALSE(workspace.can_undo());
}

// A drag cut short (its line gone, the menu taking the pointer) leaves no
// resize arrow behind.
TEST_F(InteractionTest, ADragCutShortGivesTheCrossCursorBack) {
    QSignalSpy cursor(&interaction, &PageViewInteraction::cursor_wanted);
    for (int way = 0; way < 2; ++way) {
        test_support::set_lines(workspace, {0.5}, {});
        interaction.press(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.5), page);
        interaction.move(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.55), page);
        cursor.clear();
        if (way == 0) {
            test_support::set_lines(workspace, {}, {0.3});
            interaction.layout_changed();
        } else {
            interaction.release(Qt::RightButton, at(0.5, 0.55), QPoint(), page);
        }
        EXPECT_EQ(interaction.state(), State::idle) << way;
        ASSERT_GE(cursor.count(), 1) << way;
        EXPECT_EQ(cursor[0][0].value<Qt::CursorShape>(), Qt::CrossCursor) << way;
    }
}

TEST_F(InteractionTest, PanReportsEachMotionAndEndsOnEitherRelease) {
    QSignalSpy panned(&interaction, &PageViewInteraction::panned);
    QSignalSpy cursor(&interaction, &PageViewInteraction::cursor_wanted);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
        panned.clear();
        cursor.clear();
        const Qt::KeyboardModifiers modifiers =
            button == Qt::LeftButton ? Qt::ShiftModifier : Qt::NoModifier;
        // The left button needs Shift to pan, while the middle button pans without a modifier.
        interaction.press(button, modifiers, QPointF(50, 50), page);
        interaction.move(button, modifiers, QPointF(60, 45), page);
        interaction.move(button, modifiers, QPointF(58, 70), page);
        ASSERT_EQ(panned.count(), 2);
        // Each motion is measured from the previous position, not from the press: (60, 45) - (50,
        // 50) is (10, -5), then (58, 70) - (60, 45) is (-2, 25).
        EXPECT_EQ(panned[0][0].toPoint(), QPoint(10, -5));
        EXPECT_EQ(panned[1][0].toPoint(), QPoint(-2, 25));
        EXPECT_EQ(workspace.lines_h(), std::vector<double>{0.5});
        interaction.release(button, QPointF(58, 70), QPoint(), page);
        EXPECT_EQ(interaction.state(), State::idle);
        ASSERT_EQ(cursor.count(), 2);
        EXPECT_EQ(cursor[0][0].value<Qt::CursorShape>(), Qt::SizeAllCursor);
        // The release at y = 70 is far from the line, so the cursor goes back to the cross.
        EXPECT_EQ(cursor[1][0].value<Qt::CursorShape>(), Qt::CrossCursor);
    }
}

TEST_F(InteractionTest, WheelZoomsOneStepPerVerticalTurn) {
    QSignalSpy zoom(&interaction, &PageViewInteraction::zoom_requested);
    struct Case {
        QPoint angle, pixel;
        // The size of a turn does not matter: -360 is three notches but one request. A mainly
        // horizontal turn such as (120, 15) gives none, and the pixel delta counts when the angle
        // delta is zero.
        int expected;  // 1 in, -1 out, 0 none
    } cases[] = {
        {{0, 120}, {}, 1},  {{0, -360}, {}, -1}, {{120, 0}, {}, 0},
        {{120, 15}, {}, 0}, {{}, {0, 3}, 1},     {{}, {}, 0},
    };
    for (const Case& c : cases) {
        zoom.clear();
        interaction.wheel(c.angle, c.pixel, page);
        ASSERT_EQ(zoom.count(), c.expected == 0 ? 0 : 1) << c.angle.x() << "," << c.angle.y();
        if (c.expected) {
            EXPECT_EQ(zoom[0][0].toBool(), c.expected > 0);
        }
    }
    zoom.clear();
    interaction.wheel(QPoint(0, 120), QPoint(), std::nullopt);  // no page shown
    EXPECT_EQ(zoom.count(), 0);
}

TEST_F(InteractionTest, RightReleaseAsksForTheMenuAndEndsADrag) {
    int picked = -2;
    double position = -1;
    QPoint where;
    QObject::connect(&interaction, &PageViewInteraction::menu_requested,
                     [&](QPoint global, int line, double r, layout::Axis) {
                         where = global;
                         picked = line;
                         position = r;
                     });
    interaction.press(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.5), page);
    interaction.release(Qt::RightButton, at(0.5, 0.53), QPoint(300, 400), page);
    EXPECT_EQ(interaction.state(), State::idle);
    EXPECT_EQ(picked, 0);
    EXPECT_EQ(where, QPoint(300, 400));
    interaction.release(Qt::RightButton, at(0.5, 0.8), QPoint(), page);
    EXPECT_EQ(picked, -1);
    EXPECT_NEAR(position, 0.8, 1e-9);
}

TEST_F(InteractionTest, HoverCursorFollowsTheActiveSet) {
    QSignalSpy cursor(&interaction, &PageViewInteraction::cursor_wanted);
    interaction.move(Qt::NoButton, Qt::NoModifier, at(0.5, 0.51), page);
    interaction.move(Qt::NoButton, Qt::NoModifier, at(0.5, 0.6), page);
    // Shift over the line wants the same cross as the move before, so no third request is
    // expected.
    interaction.move(Qt::NoButton, Qt::ShiftModifier, at(0.5, 0.5), page);  // about to pan
    ASSERT_EQ(cursor.count(), 2);
    EXPECT_EQ(cursor[0][0].value<Qt::CursorShape>(), Qt::SizeVerCursor);
    EXPECT_EQ(cursor[1][0].value<Qt::CursorShape>(), Qt::CrossCursor);
}

// A drag ends when its line may be gone (undo, another edit shortening the
// set, the direction switched); its own moves keep it going.
TEST_F(InteractionTest, LayoutChangesEndADragWhoseLineIsGone) {
    interaction.press(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.5), page);
    interaction.move(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.55), page);
    // The drag's own move has just changed the lines, but index 0 still exists, so the drag goes
    // on.
    interaction.layout_changed();
    EXPECT_EQ(interaction.state(), State::dragging_line);
    // The list that held the dragged line is now empty, so index 0 no longer names a line there,
    // even though the other direction has one.
    test_support::set_lines(workspace, {}, {0.3});
    interaction.layout_changed();
    EXPECT_EQ(interaction.state(), State::idle);
    EXPECT_EQ(interaction.drag_index(), -1);
}

// The line a press picks is the selected one, and follows its drag; the
// arrow keys along its axis move it, one step each; a press beside every
// line, Escape or the line's removal leave none selected, and without one
// the arrows are not the view's (they turn pages).
TEST_F(InteractionTest, ArrowKeysMoveTheSelectedLineAlongItsAxis) {
    EXPECT_FALSE(interaction.takes_arrow(Qt::Key_Left));
    EXPECT_FALSE(interaction.arrow_key(Qt::Key_Down, Qt::NoModifier));
    workspace.add_cut_line_at(0.25, layout::Axis::Horizontal);
    interaction.press(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.51), page);
    interaction.move(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.1), page);  // past the other
    interaction.release(Qt::LeftButton, at(0.5, 0.1), QPoint(), page);
    EXPECT_EQ(interaction.selected_axis(), layout::Axis::Horizontal);
    EXPECT_EQ(interaction.selected_index(), 0);
    const int steps = workspace.history().count();

    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
        double delta;
    } kKeys[] = {
        {Qt::Key_Down, Qt::NoModifier, true, 0.001},
        {Qt::Key_Down, Qt::ShiftModifier, true, 0.01},
        {Qt::Key_Up, Qt::NoModifier, true, -0.001},
        {Qt::Key_Left, Qt::NoModifier, false, 0},  // a horizontal line: pages still turn
        {Qt::Key_Right, Qt::ShiftModifier, false, 0},
    };
    int taken = 0;
    for (const auto& k : kKeys) {
        const double was = workspace.lines_h()[0];
        EXPECT_EQ(interaction.takes_arrow(k.key), k.taken) << k.key;
        EXPECT_EQ(interaction.arrow_key(k.key, k.modifiers), k.taken) << k.key;
        interaction.layout_changed();
        EXPECT_NEAR(workspace.lines_h()[0], was + k.delta, 1e-12) << k.key;
        EXPECT_EQ(interaction.selected_index(), 0) << k.key;
        taken += k.taken;
    }
    EXPECT_EQ(workspace.history().count(), steps + taken);
    // Nudged past its neighbour the line stays selected under its new index.
    for (int i = 0; i < 20; ++i) interaction.arrow_key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(interaction.selected_index(), 1);
    EXPECT_GT(workspace.lines_h()[1], 0.25);
    // Undo puts the line back: it is no longer where it was selected.
    ASSERT_TRUE(workspace.undo());
    interaction.layout_changed();
    EXPECT_EQ(interaction.selected_index(), -1);

    // A vertical line takes left and right.
    test_support::set_lines(workspace, {}, {0.5});
    workspace.set_direction(layout::Axis::Vertical);
    interaction.layout_changed();
    interaction.press(Qt::LeftButton, Qt::NoModifier, at(0.5, 0.5), page);
    interaction.release(Qt::LeftButton, at(0.5, 0.5), QPoint(), page);
    EXPECT_TRUE(interaction.takes_arrow(Qt::Key_Right));
    EXPECT_FALSE(interaction.takes_arrow(Qt::Key_Up));
    EXPECT_TRUE(interaction.arrow_key(Qt::Key_Left, Qt::ShiftModifier));
    EXPECT_NEAR(workspace.lines_v()[0], 0.49, 1e-12);

    // Escape lets the line go; so does a press beside every line.
    EXPECT_TRUE(interaction.escape());
    EXPECT_FALSE(interaction.takes_arrow(Qt::Key_Left));
    EXPECT_FALSE(interaction.escape());
    interaction.press(Qt::LeftButton, Qt::NoModifier, at(0.49, 0.5), page);
    interaction.release(Qt::LeftButton, at(0.49, 0.5), QPoint(), page);
    ASSERT_TRUE(interaction.takes_arrow(Qt::Key_Left));
    interaction.press(Qt::LeftButton, Qt::NoModifier, at(0.9, 0.5), page);
    EXPECT_EQ(interaction.selected_index(), -1);
    EXPECT_FALSE(interaction.takes_arrow(Qt::Key_Left));
    // The preview locks the arrows too.
    interaction.select(layout::Axis::Vertical, 0);
    workspace.set_previewing(true);
    EXPECT_FALSE(interaction.arrow_key(Qt::Key_Left, Qt::NoModifier));
}

}  // namespace
}  // namespace carvelle
