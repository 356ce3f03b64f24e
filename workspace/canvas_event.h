#pragma once

namespace carvelle {

// A pointer or wheel event on a canvas, in the shape the operations expect.
struct CanvasEvent {
    static constexpr int kShift = 1;
    static constexpr int kAlt = 8;  // drag a cut line without snapping
    static constexpr int kMiddleButton = 512;

    int x = 0, y = 0;            // canvas position
    int x_root = 0, y_root = 0;  // screen position
    int state = 0;               // modifier bit mask (kShift, kAlt, kMiddleButton)
    int delta = 0;               // signed wheel delta (0 when none)
    int num = 0;                 // button number for wheel-as-button events (4, 5)
};

}  // namespace carvelle
