#include "workspace/page_view_interaction.h"

#include <algorithm>
#include <cstdlib>

#include "layout/cut_lines.h"
#include "model/workspace_model.h"

namespace carvelle {

namespace {

// A press within this fraction of a line of the active set picks it; the
// cursor shows a double arrow within the smaller one.
constexpr double kPickDistance = 0.05;
constexpr double kHoverDistance = 0.02;
// What one press of an arrow key moves the selected line, without and with
// Shift.
constexpr double kNudgeStep = 0.001;
constexpr double kShiftNudgeStep = 0.01;

// What a press or a drag with `buttons` does.
enum class Gesture { none, pan, edit };

Gesture gesture_of(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    if (buttons & Qt::LeftButton)
        return (modifiers & Qt::ShiftModifier) ? Gesture::pan : Gesture::edit;
    if (buttons & Qt::MiddleButton) return Gesture::pan;
    return Gesture::none;
}

// The fraction along `axis` under the pointer (whole pixels, as the pointer
// is placed).
double ratio_at(const layout::DrawParams& page, QPointF at, layout::Axis axis) {
    const QPoint pixel = at.toPoint();
    return layout::screen_to_ratio(page, pixel.x(), pixel.y(), axis);
}

}  // namespace

PageViewInteraction::PageViewInteraction(model::WorkspaceModel* workspace, QObject* parent)
    : QObject(parent), workspace_(workspace) {}

bool PageViewInteraction::locked() const {
    return workspace_->is_previewing();
}

void PageViewInteraction::set_state(State state) {
    if (state_ == state) return;
    state_ = state;
    emit state_changed(state_);
}

void PageViewInteraction::end_drag() {
    drag_index_ = -1;
    drag_axis_.reset();
    workspace_->finish_drag();
    if (state_ == State::dragging_line) set_state(State::idle);
}

void PageViewInteraction::select(layout::Axis axis, int index) {
    const std::vector<double>& set = workspace_->lines(axis);
    if (index < 0 || index >= static_cast<int>(set.size())) {
        clear_selection();
        return;
    }
    const double position = set[static_cast<std::size_t>(index)];
    if (selected_index_ == index && selected_axis_ == axis && selected_position_ == position)
        return;
    selected_index_ = index;
    selected_axis_ = axis;
    selected_position_ = position;
    emit selection_changed();
}

void PageViewInteraction::clear_selection() {
    if (selected_index_ < 0) return;
    selected_index_ = -1;
    selected_axis_.reset();
    emit selection_changed();
}

bool PageViewInteraction::takes_arrow(int key) const {
    if (selected_index_ < 0 || !selected_axis_ || locked() || state_ != State::idle) return false;
    if (*selected_axis_ == layout::Axis::Horizontal)
        return key == Qt::Key_Up || key == Qt::Key_Down;
    return key == Qt::Key_Left || key == Qt::Key_Right;
}

bool PageViewInteraction::arrow_key(int key, Qt::KeyboardModifiers modifiers) {
    if (!takes_arrow(key)) return false;
    const double step = modifiers.testFlag(Qt::ShiftModifier) ? kShiftNudgeStep : kNudgeStep;
    // Up and left toward the page's start, down and right toward its end.
    const double delta = (key == Qt::Key_Up || key == Qt::Key_Left) ? -step : step;
    const layout::Axis axis = *selected_axis_;
    const int moved_to = workspace_->nudge_line(axis, selected_index_, delta);
    // Refused (the preview) or at the edge: the key is still the line's.
    if (moved_to >= 0) select(axis, moved_to);
    return true;
}

void PageViewInteraction::cancel() {
    clear_selection();
    const bool was_busy = state_ != State::idle;
    drag_index_ = -1;
    drag_axis_.reset();
    set_state(State::idle);
    // No resize or move arrow is left behind by a drag cut short.
    if (was_busy) emit cursor_wanted(Qt::CrossCursor);
}

bool PageViewInteraction::escape() {
    if (state_ != State::dragging_line) {
        if (selected_index_ < 0) return false;
        clear_selection();
        return true;
    }
    workspace_->cancel_drag();
    cancel();
    return true;
}

void PageViewInteraction::press(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF at,
                                const PageGeometry& page) {
    if (locked()) return;
    // Only the pressed button counts: a Shift + left press pans and never
    // picks a line.
    switch (gesture_of(button, modifiers)) {
        case Gesture::pan:
            if (state_ == State::dragging_line) end_drag();
            pan_from_ = at;
            set_state(State::panning);
            emit cursor_wanted(Qt::SizeAllCursor);
            return;
        case Gesture::edit: {
            // A press starts a new drag or none: a drag whose release never
            // came (a menu took it) must not move its line on a later press;
            // what it moved is one step of its own.
            end_drag();
            if (state_ == State::panning) set_state(State::idle);
            if (!page) return;
            const layout::Axis axis = workspace_->direction();
            const std::vector<double>& set = workspace_->lines(axis);
            const int picked =
                set.empty() ? -1 : layout::pick_line(set, ratio_at(*page, at, axis), kPickDistance);
            if (picked < 0) {
                clear_selection();
                return;
            }
            select(axis, picked);
            drag_index_ = picked;
            drag_axis_ = axis;
            set_state(State::dragging_line);
            emit drag_started(axis);
            return;
        }
        case Gesture::none:
            return;
    }
}

void PageViewInteraction::move(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                               QPointF at, const PageGeometry& page) {
    if (locked()) return;
    switch (gesture_of(buttons, modifiers)) {
        case Gesture::pan: {
            if (state_ != State::panning) return;
            const QPoint delta = at.toPoint() - pan_from_.toPoint();
            pan_from_ = at;
            emit panned(delta);
            return;
        }
        case Gesture::edit: {
            if (state_ != State::dragging_line || !page) return;
            if (drag_axis_ != workspace_->direction()) return;
            // Near a gutter of the page the line snaps to its centre; Ctrl
            // or Alt drags freely.
            double r = ratio_at(*page, at, *drag_axis_);
            const bool free =
                modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::AltModifier);
            if (snapper_) r = snapper_(r, *drag_axis_, free);
            // An index that no longer fits the set leaves everything as it
            // is. The model's change repaints the view.
            const int moved_to = workspace_->move_line(*drag_axis_, drag_index_, r);
            if (moved_to >= 0) {
                drag_index_ = moved_to;
                select(*drag_axis_, moved_to);
            }
            return;
        }
        case Gesture::none:
            hover(modifiers, at, page);
            return;
    }
}

void PageViewInteraction::hover(Qt::KeyboardModifiers modifiers, QPointF at,
                                const PageGeometry& page) {
    if (!page || state_ != State::idle || modifiers.testFlag(Qt::ShiftModifier)) return;
    const layout::Axis axis = workspace_->direction();
    const bool near =
        layout::near_any_line(workspace_->lines(axis), ratio_at(*page, at, axis), kHoverDistance);
    Qt::CursorShape shape = Qt::CrossCursor;
    if (near) shape = axis == layout::Axis::Horizontal ? Qt::SizeVerCursor : Qt::SizeHorCursor;
    emit cursor_wanted(shape);
}

void PageViewInteraction::release(Qt::MouseButton button, QPointF at, QPoint global,
                                  const PageGeometry& page) {
    if (locked()) return;
    switch (button) {
        case Qt::LeftButton:
            // Also ends a pan, with or without Shift.
            if (state_ == State::panning) {
                set_state(State::idle);
            } else if (state_ == State::dragging_line) {
                // The whole drag, from press to release, is one step to undo.
                end_drag();
            }
            emit cursor_wanted(Qt::CrossCursor);
            return;
        case Qt::MiddleButton:
            if (state_ == State::panning) set_state(State::idle);
            emit cursor_wanted(Qt::CrossCursor);
            return;
        case Qt::RightButton: {
            if (!workspace_->has_document()) return;
            // The menu takes the pointer: the left button's release may
            // never come.
            const bool was_dragging = state_ == State::dragging_line;
            end_drag();
            if (was_dragging) emit cursor_wanted(Qt::CrossCursor);
            const layout::Axis axis = workspace_->direction();
            const double r = page ? ratio_at(*page, at, axis) : 0.0;
            emit menu_requested(
                global, layout::pick_line(workspace_->lines(axis), r, kPickDistance), r, axis);
            return;
        }
        default:
            return;
    }
}

void PageViewInteraction::wheel(QPoint angle_delta, QPoint pixel_delta, const PageGeometry& page) {
    if (locked() || !page) return;
    // One zoom step per event, whatever its size, for the vertical wheel
    // only: a sideways touchpad swipe is no zoom. Events that carry no
    // movement at all (scroll phase notices of touchpads) are no turn of the
    // wheel either.
    QPoint delta = angle_delta;
    if (delta.isNull()) delta = pixel_delta;
    if (delta.y() == 0 || std::abs(delta.x()) > std::abs(delta.y())) return;
    // A negative delta turns the wheel toward the user: zoom out.
    emit zoom_requested(delta.y() > 0);
}

void PageViewInteraction::layout_changed() {
    // The selected line stays selected while a line of its set stands where
    // it was last seen (undo and redo may renumber the set).
    if (selected_axis_ && state_ != State::dragging_line) {
        const std::vector<double>& lines = workspace_->lines(*selected_axis_);
        const auto found = std::find(lines.begin(), lines.end(), selected_position_);
        if (found == lines.end()) {
            clear_selection();
        } else {
            selected_index_ = static_cast<int>(found - lines.begin());
        }
    }
    if (state_ != State::dragging_line || !drag_axis_) return;
    const std::vector<double>& set = workspace_->lines(*drag_axis_);
    if (drag_index_ >= static_cast<int>(set.size()) || drag_axis_ != workspace_->direction())
        cancel();
}

}  // namespace carvelle
