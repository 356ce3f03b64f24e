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
// choices start over; the edit becomes one step of the undo history, and the
// page view shows the new lines.
void lines_changed(CarvelleApp& app, const QString& description) {
    const layout::RegionStatus choices_before = app.region_export_status;
    app._reset_region_status();
    app.commit_layout_edit(description, choices_before);
    app.refresh_canvas();
}
}  // namespace

void CarvelleApp::_reset_region_status() {
    region_export_status = layout::RegionStatus();
}

void CarvelleApp::add_cut_line() {
    if (!layout::add_cut_line(lines_h, lines_v, split_mode.str(), guard_of(*this))) return;
    lines_changed(*this, QStringLiteral("添加分割线"));
}

void CarvelleApp::clear_lines() {
    if (!layout::clear_lines(lines_h, lines_v, guard_of(*this))) return;
    lines_changed(*this, QStringLiteral("清除所有线"));
}

void CarvelleApp::split_equally(int parts) {
    if (!layout::split_equally(lines_h, lines_v, split_mode.str(), parts, guard_of(*this))) return;
    lines_changed(*this, QStringLiteral("平均分割页面"));
}

void CarvelleApp::add_cut_line_at_position(double position, const std::string& mode) {
    if (!layout::add_cut_line_at_position(lines_h, lines_v, position, mode)) return;
    lines_changed(*this, QStringLiteral("添加分割线"));
}

void CarvelleApp::delete_cut_line(int index, const std::string& mode) {
    if (!layout::delete_cut_line(lines_h, lines_v, index, mode)) return;
    lines_changed(*this, QStringLiteral("删除分割线"));
}

void CarvelleApp::on_cross_mode_toggle() {
    layout::on_cross_mode_toggle(lines_h, lines_v, split_mode.str(), use_cross_mode.get());
    lines_changed(*this, QStringLiteral("网格模式"));
}

void CarvelleApp::on_split_mode_change() {
    layout::on_split_mode_change(lines_h, lines_v, split_mode.str(), use_cross_mode.get());
    lines_changed(*this, QStringLiteral("分割方向"));
}

model::LayoutSnapshot CarvelleApp::layout_snapshot() const {
    return {lines_h, lines_v, split_mode.str(), use_cross_mode.get(), region_export_status};
}

void CarvelleApp::commit_layout_edit(const QString& description,
                                     const layout::RegionStatus& choices_before) {
    layout_history_->commit(description, layout_snapshot(), choices_before);
}

void CarvelleApp::reset_layout_history() {
    layout_history_->reset(layout_snapshot());
}

void CarvelleApp::undo_layout_edit() {
    if (_is_previewing() || !layout_history_->can_undo()) return;
    layout_history_->undo();
}

void CarvelleApp::redo_layout_edit() {
    if (_is_previewing() || !layout_history_->can_redo()) return;
    layout_history_->redo();
}

void CarvelleApp::restore_layout(const model::LayoutSnapshot& layout) {
    lines_h = layout.lines_h;
    lines_v = layout.lines_v;
    // Set from code: the panel shows the values, no mode operation runs.
    split_mode.set(QString::fromStdString(layout.direction));
    use_cross_mode.set(layout.grid);
    region_export_status = layout.region_choices;
    // A drag in progress ends: its line may no longer exist.
    drag_index = -1;
    drag_axis.reset();
    refresh_canvas();
}

layout::GridPoints CarvelleApp::get_grid_points() const {
    return layout::get_grid_points(lines_h, lines_v);
}

layout::Rect CarvelleApp::get_physical_clip_rect(pdf::Document& document, int page, double x_r1,
                                                 double x_r2, double y_r1, double y_r2) {
    return layout::region_rect(document.crop_box(page), x_r1, x_r2, y_r1, y_r2);
}

}  // namespace carvelle
