#pragma once

#include <algorithm>

#include "layout/int_math.h"

// Window placement rules: integer division rounding down; the computed
// positions are not clamped to the screen (a negative offset is used as
// computed) unless a rule below says so.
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

// A window's outer box (its frame included) or a screen's area.
struct WindowBox {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool contains(const WindowBox& other) const {
        return other.x >= x && other.y >= y && other.x + other.w <= x + w &&
               other.y + other.h <= y + h;
    }
    friend bool operator==(const WindowBox&, const WindowBox&) = default;
};

// Where the main window's frame goes and how large its contents are, on a
// screen whose whole area is `screen` and whose area free of panels is
// `available`. `frame_w` and `frame_h` are what the window manager adds
// around the contents (title bar and borders). The usual 1200 x 800 window
// at main_window_position when that lies wholly in the available area;
// otherwise centred in the available area, and smaller where it must be.
struct MainWindowPlace {
    int x = 0;  // the frame's top-left corner
    int y = 0;
    int w = 0;  // the contents' size
    int h = 0;
    friend bool operator==(const MainWindowPlace&, const MainWindowPlace&) = default;
};

inline MainWindowPlace main_window_place(const WindowBox& screen, const WindowBox& available,
                                         int frame_w, int frame_h) {
    constexpr int kWidth = 1200;
    constexpr int kHeight = 800;
    const WindowPosition at = main_window_position(screen.w, screen.h);
    const WindowBox usual{screen.x + at.x, screen.y + at.y, kWidth + frame_w, kHeight + frame_h};
    if (available.contains(usual)) return {usual.x, usual.y, kWidth, kHeight};
    const int w = std::max(1, std::min(kWidth, available.w - frame_w));
    const int h = std::max(1, std::min(kHeight, available.h - frame_h));
    return {available.x + std::max(0, floor_div(available.w - frame_w - w, 2)),
            available.y + std::max(0, floor_div(available.h - frame_h - h, 2)), w, h};
}

}  // namespace carvelle
