#pragma once

#include <Qt>

namespace carvelle {

// A pointer or wheel event on the page view, as the operations read it:
// positions, the keyboard modifiers, and the buttons held before the event
// (so that a press does not count its own button and a release still does).
struct CanvasEvent {
    int x = 0, y = 0;            // position on the page view
    int x_root = 0, y_root = 0;  // position on the screen
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons held;
    int delta = 0;  // signed vertical wheel delta (0 when none)

    // Shift or the middle button: the pointer pans rather than edits.
    bool pans() const {
        return modifiers.testFlag(Qt::ShiftModifier) || held.testFlag(Qt::MiddleButton);
    }
    // Alt: a dragged cut line does not snap to gutters.
    bool snaps() const { return !modifiers.testFlag(Qt::AltModifier); }
};

}  // namespace carvelle
