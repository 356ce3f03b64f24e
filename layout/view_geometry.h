#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Canvas point to a fraction along `mode` ("horizontal": height, else width),
// clamped to 0.001 ... 0.999; 0 when the display extent on that axis is 0.
double screen_to_ratio(const DrawParams& p, double sx, double sy, std::string_view mode);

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

}  // namespace carvelle::layout
