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

void CarvelleApp::on_layout_changed() {
    // A drag in progress ends when its line may no longer be where it was
    // (undo, redo, or another edit); its own moves keep it going.
    if (drag_index != -1 && drag_axis) {
        const std::vector<double>& set = workspace_->lines(*drag_axis);
        if (drag_index >= static_cast<int>(set.size()) || *drag_axis != workspace_->direction()) {
            drag_index = -1;
            drag_axis.reset();
        }
    }
    refresh_canvas();
}

layout::GridPoints CarvelleApp::get_grid_points() const {
    return workspace_->grid_points();
}

}  // namespace carvelle
