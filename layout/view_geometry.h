#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout/cut_lines.h"
#include "layout/rect.h"

// Pure geometry of the page view: where the page image is drawn, how a canvas
// point maps to a fraction, the paper placeholder, zoom steps, overlay sizes.
namespace carvelle::layout {

// Pixels per point at which a page is rendered for the page view:
// max(1.5, 1500 / longer crop-box side). nullopt for a box without area.
std::optional<double> page_render_scale(double crop_width, double crop_height);

struct DrawParams {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const DrawParams&, const DrawParams&) = default;
};
// Display rectangle of an image iw x ih in a canvas cw x ch (integer rules,
// floor division for the centring).
DrawParams get_draw_params(int canvas_w, int canvas_h, int image_w, int image_h, double zoom,
                           int pan_x, int pan_y);

// Canvas point to the fraction that a line of `axis` there has (horizontal:
// along the height, vertical: along the width), clamped to 0.001 ... 0.999;
// 0 when the display extent on that side is 0.
double screen_to_ratio(const DrawParams& p, double sx, double sy, Axis axis);

// New zoom level after one wheel step, or nullopt when it leaves (0.1, 5.0).
std::optional<double> zoom_step(double level, bool zoom_in);

struct PlaceholderRect {
    double x0, y0, x1, y1;
};
struct PlaceholderGeometry {
    double sheet_w = 0, sheet_h = 0;  // whole pixels
    double ox = 0, oy = 0;            // sheet origin (may be a half pixel)
    PlaceholderRect shadow{}, sheet{}, title_bar{};
    std::vector<PlaceholderRect> text_lines;
    int hint_points = 12;
};
// nullopt when the canvas is narrower or lower than 50 pixels.
std::optional<PlaceholderGeometry> placeholder_geometry(int canvas_w, int canvas_h);

// Region number font size: 0.4 x the smaller displayed side, truncated,
// clamped to 20 ... 120.
int region_number_size(double region_w_px, double region_h_px);

// Percentage label of a cut line: "50.0%".
std::string percent_label(double position);

// The round handle of a cut line at `position`: right of the page for a
// horizontal line, below it for a vertical one (12 x 12 px, 5 px away).
Rect line_handle(const DrawParams& p, double position, Axis axis);

// Where a line's percentage label goes so that the user can read it: the
// wanted box (label_w x label_h centred on wanted_x, wanted_y) when it lies
// wholly inside the view (0, 0, view_w, view_h); otherwise the box moved
// inside the view, and when that covers the line's handle, beside the handle
// (on the side opposite the wanted one first). Returns the label's centre.
struct LabelCentre {
    double x = 0, y = 0;
    friend bool operator==(const LabelCentre&, const LabelCentre&) = default;
};
LabelCentre place_line_label(double wanted_x, double wanted_y, double label_w, double label_h,
                             const Rect& handle, double view_w, double view_h);

}  // namespace carvelle::layout
