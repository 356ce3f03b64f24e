#pragma once

#include "layout/int_math.h"

// Window placement rules: integer division rounding down, never clamped to
// the screen (a negative offset is used as computed).
namespace carvelle {

struct WindowPosition {
    int x = 0;
    int y = 0;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

using layout::floor_div;

// The main window (1200 x 800): centred across, 30 pixels above the middle.
inline WindowPosition main_window_position(int screen_w, int screen_h) {
    return {floor_div(screen_w, 2) - 600, floor_div(screen_h, 2) - 400 - 30};
}

// A w x h window centred on the screen.
inline WindowPosition centered_on_screen(int screen_w, int screen_h, int w, int h) {
    return {floor_div(screen_w - w, 2), floor_div(screen_h - h, 2)};
}

}  // namespace carvelle
