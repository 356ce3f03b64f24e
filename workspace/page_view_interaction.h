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
    // was and nothing to undo. Returns whether there was one.
    bool escape();

  signals:
    void state_changed(carvelle::PageViewInteraction::State state);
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
};

}  // namespace carvelle
