/*
 * Computes sizes and positions for a page view from plain numbers, without state or drawing.
 * Canvas and image sizes go into get_draw_params, and its rectangle is what screen_to_ratio and
 * line_handle measure against, so both need the rectangle the page is currently drawn with. A
 * handle rectangle can then be given to place_line_label as the area the label should stay off.
 */
#include "layout/view_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "layout/cut_lines.h"
#include "layout/int_math.h"

namespace carvelle::layout {

namespace {

constexpr double kPaperAspect = 1.414;

}  // namespace

std::optional<double> page_render_scale(double crop_width, double crop_height) {
    // Written as negated comparisons so that NaN is refused too; `<= 0` would let it through.
    if (!(crop_width > 0) || !(crop_height > 0)) return std::nullopt;
    // A 595 x 842 box gives 1500 / 842, about 1.78; a longer side of 2000 gives 0.75, which is
    // raised to 1.5.
    return std::max(1.5, 1500 / std::max(crop_width, crop_height));
}

DrawParams get_draw_params(int canvas_w, int canvas_h, int image_w, int image_h, double zoom,
                           int pan_x, int pan_y) {
    DrawParams p;
    // An image without area keeps w and h at 0, which avoids the division and makes
    // screen_to_ratio return 0. Otherwise a 500 x 800 image in a 1000 x 800 canvas at zoom 1 has
    // fit 0.9 and is drawn 450 x 720 at (275, 40) before panning.
    if (image_w > 0 && image_h > 0) {
        const double fit = std::min(static_cast<double>(canvas_w) / image_w,
                                    static_cast<double>(canvas_h) / image_h) *
                           0.9;
        const double s = fit * zoom;
        p.w = static_cast<int>(image_w * s);
        p.h = static_cast<int>(image_h * s);
    }
    // The difference is negative once the zoomed image outgrows the canvas. Floor division then
    // still rounds down (-5 becomes -3), where `/` would round towards zero.
    p.x = floor_div(canvas_w - p.w, 2) + pan_x;
    p.y = floor_div(canvas_h - p.h, 2) + pan_y;
    return p;
}

double screen_to_ratio(const DrawParams& p, double sx, double sy, Axis axis) {
    if (axis == Axis::Horizontal) {
        // 0 lies outside the clamped range, so a caller can tell "no extent" from a real position.
        if (p.h == 0) return 0;
        return clamp_fraction((sy - p.y) / p.h);
    }
    if (p.w == 0) return 0;
    return clamp_fraction((sx - p.x) / p.w);
}

std::optional<double> zoom_step(double level, bool zoom_in) {
    // Steps multiply, so one in and one out do not cancel: 1.0, 1.1, 0.99. From 4.6 a step in
    // gives 5.06 and is refused.
    const double next = level * (zoom_in ? 1.1 : 0.9);
    // The level is not clamped: a step that would leave the range is refused.
    if (next > 0.1 && next < 5.0) return next;
    return std::nullopt;
}

std::optional<PlaceholderGeometry> placeholder_geometry(int canvas_w, int canvas_h) {
    if (canvas_w < 50 || canvas_h < 50) return std::nullopt;

    // An A4-shaped sheet, three quarters of the canvas high unless that makes
    // it wider than 60 % of the canvas.
    double th = canvas_h * 0.75;
    double tw = th / kPaperAspect;
    // On a 400 x 800 canvas the height rule gives 600 x 424.3, wider than the allowed 240, so the
    // sheet becomes 240 wide and 339.36 high, truncated to 339 below.
    if (tw > canvas_w * 0.6) {
        tw = canvas_w * 0.6;
        th = tw * kPaperAspect;
    }

    PlaceholderGeometry g;
    g.sheet_w = std::trunc(tw);
    g.sheet_h = std::trunc(th);
    const double pw = g.sheet_w;
    const double ph = g.sheet_h;
    const double ox = (canvas_w - pw) / 2;
    const double oy = (canvas_h - ph) / 2;
    g.ox = ox;
    g.oy = oy;
    g.shadow = {ox + 8, oy + 8, ox + pw + 8, oy + ph + 8};
    g.sheet = {ox, oy, ox + pw, oy + ph};

    const double mx = pw * 0.1;
    const double mt = ph * 0.1;
    const double lh = std::max(5.0, ph * 0.025);
    const double lg = std::max(8.0, ph * 0.06);
    double yc = oy + mt;
    const double bottom = oy + ph - mt;

    g.title_bar = {ox + mx, yc, ox + pw * 0.6, yc + lh * 1.5};
    yc = yc + lh * 1.5 + lg * 1.5;
    // The minimums of 5 and 8 above make each pass advance by at least 13, so the loop ends even
    // on the smallest sheet.
    while (yc + lh < bottom) {
        g.text_lines.push_back({ox + mx, yc, ox + pw - mx, yc + lh});
        yc = yc + lh + lg;
    }
    g.hint_points = std::max(12, static_cast<int>(pw / 15));
    return g;
}

int region_number_size(double region_w_px, double region_h_px) {
    // Clamped before the conversion so that a huge region cannot overflow int.
    const double size = std::trunc(std::min(region_w_px, region_h_px) * 0.4);
    return static_cast<int>(std::clamp(size, 20.0, 120.0));
}

std::string percent_label(double position) {
    // to_chars rounds the exact binary value correctly (ties to even), like
    // printf's "%.1f", and never depends on the locale.
    char buffer[400];  // room for any finite double in fixed notation
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, position * 100, std::chars_format::fixed, 1);
    if (result.ec != std::errc{}) return "%";
    // to_chars writes no terminating null, so the string is built from the pointer range.
    return std::string(buffer, result.ptr) + "%";
}

Rect line_handle(const DrawParams& p, double position, Axis axis) {
    if (axis == Axis::Horizontal) {
        // Truncated to a whole pixel. With y 40, h 720 and position 0.25 the centre is at 220, so
        // the handle spans 214 to 226.
        const double y = p.y + static_cast<int>(position * p.h);
        return {p.x + p.w + 5.0, y - 6, p.x + p.w + 17.0, y + 6};
    }
    const double x = p.x + static_cast<int>(position * p.w);
    return {x - 6, p.y + p.h + 5.0, x + 6, p.y + p.h + 17.0};
}

LabelCentre place_line_label(double wanted_x, double wanted_y, double label_w, double label_h,
                             const Rect& handle, double view_w, double view_h) {
    constexpr double kMargin = 2;  // from the view's edge
    constexpr double kGap = 3;     // from the handle
    const auto box = [&](LabelCentre c) {
        return Rect{c.x - label_w / 2, c.y - label_h / 2, c.x + label_w / 2, c.y + label_h / 2};
    };
    const auto inside = [&](LabelCentre c) {
        const Rect b = box(c);
        return b.x0 >= kMargin && b.y0 >= kMargin && b.x1 <= view_w - kMargin &&
               b.y1 <= view_h - kMargin;
    };
    const auto clear_of_handle = [&](LabelCentre c) { return box(c).intersect(handle).is_empty(); };
    const auto moved_inside = [&](LabelCentre c) {
        // A view smaller than the label keeps the label's start visible.
        c.x = std::max(std::min(c.x, view_w - kMargin - label_w / 2), kMargin + label_w / 2);
        c.y = std::max(std::min(c.y, view_h - kMargin - label_h / 2), kMargin + label_h / 2);
        return c;
    };

    const LabelCentre wanted{wanted_x, wanted_y};
    if (inside(wanted) && clear_of_handle(wanted)) return wanted;
    const double hx = (handle.x0 + handle.x1) / 2;
    const double hy = (handle.y0 + handle.y1) / 2;
    const LabelCentre left{handle.x0 - kGap - label_w / 2, hy};
    const LabelCentre right{handle.x1 + kGap + label_w / 2, hy};
    const LabelCentre above{hx, handle.y0 - kGap - label_h / 2};
    const LabelCentre below{hx, handle.y1 + kGap + label_h / 2};
    // The wanted box lay beside or below the handle; its other side first.
    const bool wanted_right = wanted_x > hx;
    const LabelCentre sides[] = {wanted_right ? left : right, wanted_right ? right : left,
                                 wanted_y > hy ? above : below, wanted_y > hy ? below : above};
    // If the wanted box was already inside, this leaves it in place and the handle test fails
    // again, which leads on to the sides.
    const LabelCentre clamped = moved_inside(wanted);
    if (clear_of_handle(clamped)) return clamped;
    for (const LabelCentre& side : sides) {
        // Moving a side position into the view can push it back over the handle, hence the second
        // test. For a handle from x 730 to 742, a view 760 wide and a label 40 wide wanted at 764,
        // clamping gives 738, which covers the handle; the left side at 707 is clear.
        const LabelCentre kept = moved_inside(side);
        if (clear_of_handle(kept)) return kept;
    }
    // No position was clear: staying inside the view wins over keeping off the handle.
    return clamped;
}

}  // namespace carvelle::layout
