// The cut-line operations as the application runs them: the model applies
// its rules; here the page view follows.
#include "app/carvelle_app.h"
#include "layout/cut_lines.h"
#include "layout/region_grid.h"
#include "pdf/document.h"

namespace carvelle {

void CarvelleApp::add_cut_line() {
    workspace_->add_cut_line();
}

void CarvelleApp::clear_lines() {
    workspace_->clear_lines();
}

void CarvelleApp::split_equally(int parts) {
    workspace_->split_equally(parts);
}

void CarvelleApp::add_cut_line_at_position(double position, const std::string& mode) {
    workspace_->add_cut_line_at(position, mode);
}

void CarvelleApp::delete_cut_line(int index, const std::string& mode) {
    workspace_->delete_cut_line(index, mode);
}

void CarvelleApp::set_grid_mode(bool on) {
    workspace_->set_grid_mode(on);
}

void CarvelleApp::set_direction(const std::string& direction) {
    workspace_->set_direction(direction);
}

void CarvelleApp::undo_layout_edit() {
    workspace_->undo();
}

void CarvelleApp::redo_layout_edit() {
    workspace_->redo();
}

layout::GridPoints CarvelleApp::get_grid_points() const {
    return workspace_->grid_points();
}

layout::Rect CarvelleApp::get_physical_clip_rect(pdf::Document& document, int page, double x_r1,
                                                 double x_r2, double y_r1, double y_r2) {
    return layout::region_rect(document.crop_box(page), x_r1, x_r2, y_r1, y_r2);
}

}  // namespace carvelle
