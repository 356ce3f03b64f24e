// The page view's side of the cut layout: it follows the model's changes
// and reads the regions the lines make. The edits themselves are the
// model's; the views call them directly.
#include "app/carvelle_app.h"
#include "layout/cut_lines.h"
#include "layout/region_grid.h"
#include "pdf/document.h"

namespace carvelle {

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

layout::Rect CarvelleApp::get_physical_clip_rect(pdf::Document& document, int page, double x_r1,
                                                 double x_r2, double y_r1, double y_r2) {
    return layout::region_rect(document.crop_box(page), x_r1, x_r2, y_r1, y_r2);
}

}  // namespace carvelle
