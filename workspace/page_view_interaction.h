#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <Qt>
#include <functional>
#include <optional>
#include <string>

#include "layout/view_geometry.h"

namespace carvelle {
namespace model {
class WorkspaceModel;
}

// The pointer on the page view as a small state machine: idle, dragging a
// cut line of the active set, or panning the page. It reads and moves the
// lines through the workspace model; what only the view can do (the cursor,
// moving the page, zooming, the right-button menu) it asks for by signals.
//
// Shift + left and the middle button pan, the left button alone edits (the
// left button winning when both are held), Ctrl or Alt drags a line without
// snapping (window managers often take Alt + drag for themselves), Escape
// gives a drag up, the right button's release opens the menu, and every
// vertical turn of the wheel is one zoom step. Nothing happens while the
// preview is open.
//
// The line last picked by a press (or given a typed value) is the selected
// one, drawn highlighted: the arrow keys along its axis (up and down for a
// horizontal line, left and right for a vertical one) move it by 0.1 %,
// with Shift by 1 %, each press one step to undo. A press that picks no
// line, Escape, a new document or an edit that removes the line leave no
// line selected.
class PageViewInteraction : public QObject {
    Q_OBJECT
  public:
    enum class State { idle, dragging_line, panning };
    Q_ENUM(State)

    // Where the page is drawn on the view; none while no page is shown.
    using PageGeometry = std::optional<layout::DrawParams>;
    // Position `r` of a dragged line on `axis` after snapping; `free` when
    // the line must not snap.
    using Snapper = std::function<double(double r, layout::Axis axis, bool free)>;

    explicit PageViewInteraction(model::WorkspaceModel* workspace, QObject* parent = nullptr);

    void set_snapper(Snapper snapper) { snapper_ = std::move(snapper); }

    State state() const { return state_; }
    // The dragged line's index in its set and its axis (-1 and none when idle).
    int drag_index() const { return drag_index_; }
    std::optional<layout::Axis> drag_axis() const { return drag_axis_; }

    // The selected line: its index in the set of its axis (-1 and none when
    // no line is selected).
    int selected_index() const { return selected_index_; }
    std::optional<layout::Axis> selected_axis() const { return selected_axis_; }
    // Line `index` of `axis` becomes the selected one (-1: none).
    void select(layout::Axis axis, int index);
    void clear_selection();
    // Whether `key` (with `modifiers`) moves the selected line; arrow_key
    // does so, one step to undo, and returns whether it was taken.
    bool takes_arrow(int key) const;
    bool arrow_key(int key, Qt::KeyboardModifiers modifiers);

    // Qt's input as the view receives it; positions are on the page view.
    void press(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF at,
               const PageGeometry& page);
    void move(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPointF at,
              const PageGeometry& page);
    void release(Qt::MouseButton button, QPointF at, QPoint global, const PageGeometry& page);
    void wheel(QPoint angle_delta, QPoint pixel_delta, const PageGeometry& page);

    // The layout changed: a drag ends when its line may no longer be where
    // it was (undo, redo, another edit); its own moves keep it going.
    void layout_changed();
    // Back to idle without a step in the history (a new layout replaced the
    // lines under the drag, or a new document opened).
    void cancel();
    // Escape: a line drag in progress is given up, its line back where it
    // was and nothing to undo; otherwise the selected line is let go.
    // Returns whether there was either.
    bool escape();

  signals:
    void state_changed(carvelle::PageViewInteraction::State state);
    // Another line (or none) is selected.
    void selection_changed();
    void cursor_wanted(Qt::CursorShape shape);
    // The pointer moved the page by `delta` pixels while panning.
    void panned(QPoint delta);
    void zoom_requested(bool zoom_in);
    // A line was picked for dragging: its gutters are wanted soon.
    void drag_started(layout::Axis axis);
    // The right-button menu at `global`: for line `picked` of `axis` (-1:
    // none near) and the position `r` on that axis where it was clicked.
    void menu_requested(QPoint global, int picked, double r, layout::Axis axis);

  private:
    bool locked() const;
    void set_state(State state);
    // Ends a drag; what it moved becomes one step to undo.
    void end_drag();
    void hover(Qt::KeyboardModifiers modifiers, QPointF at, const PageGeometry& page);

    model::WorkspaceModel* workspace_;
    Snapper snapper_;
    State state_ = State::idle;
    int drag_index_ = -1;
    std::optional<layout::Axis> drag_axis_;
    QPointF pan_from_;
    int selected_index_ = -1;
    std::optional<layout::Axis> selected_axis_;
    double selected_position_ = 0;  // where the selected line was last seen
};

}  // namespace carvelle
