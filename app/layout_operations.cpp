// The cut-line operations and the region grid as the application runs them:
// the rules live in the layout core; here they meet the fields and the view.
#include "app/carvelle_app.h"
#include "layout/cut_lines.h"
#include "layout/region_grid.h"
#include "pdf/document.h"

namespace carvelle {

namespace {
layout::EditGuard guard_of(const CarvelleApp& app) {
    return {app._is_previewing(), app.has_document()};
}

// After any change to the cut lines: the regions are new, so the export
// choices start over, and the page view shows the new lines.
void lines_changed(CarvelleApp& app) {
    app._reset_region_status();
    app.refresh_canvas();
}
}  // namespace

void CarvelleApp::_reset_region_status() { region_export_status = layout::RegionStatus(); }

void CarvelleApp::add_cut_line() {
    if (!layout::add_cut_line(lines_h, lines_v, split_mode.str(), guard_of(*this))) return;
    lines_changed(*this);
}

void CarvelleApp::clear_lines() {
    if (!layout::clear_lines(lines_h, lines_v, guard_of(*this))) return;
    lines_changed(*this);
}

void CarvelleApp::split_equally(int parts) {
    if (!layout::split_equally(lines_h, lines_v, split_mode.str(), parts, guard_of(*this))) return;
    lines_changed(*this);
}

void CarvelleApp::add_cut_line_at_position(double position, const std::string& mode) {
    if (!layout::add_cut_line_at_position(lines_h, lines_v, position, mode)) return;
    lines_changed(*this);
}

void CarvelleApp::delete_cut_line(int index, const std::string& mode) {
    if (!layout::delete_cut_line(lines_h, lines_v, index, mode)) return;
    lines_changed(*this);
}

void CarvelleApp::on_cross_mode_toggle() {
    layout::on_cross_mode_toggle(lines_h, lines_v, split_mode.str(), use_cross_mode.get());
    lines_changed(*this);
}

void CarvelleApp::on_split_mode_change() {
    layout::on_split_mode_change(lines_h, lines_v, split_mode.str(), use_cross_mode.get());
    lines_changed(*this);
}

layout::GridPoints CarvelleApp::get_grid_points() const {
    return layout::get_grid_points(lines_h, lines_v);
}

layout::Rect CarvelleApp::get_physical_clip_rect(pdf::Document& document, int page, double x_r1,
                                                 double x_r2, double y_r1, double y_r2) {
    return layout::region_rect(document.crop_box(page), x_r1, x_r2, y_r1, y_r2);
}

}  // namespace carvelle
