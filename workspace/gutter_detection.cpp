// Gutter detection in the program: the detect button lays the cut lines at
// the document's gutters, and a dragged line snaps to the gutters of the
// current page. The gutter service finds them in the background.
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <optional>

#include "app/carvelle_app.h"
#include "app/control_panel.h"
#include "model/gutter_service.h"
#include "model/workspace_model.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/item_canvas.h"
#include "layout/cut_lines.h"

namespace carvelle {

namespace {

const QString kNothingFound = QStringLiteral("未检测到明显的分隔区域");
constexpr int kNoticeMs = 3000;
constexpr double kSnapPixels = 8.0;
const QColor kSnapMarkerColor(0x1e, 0x90, 0xff);

}  // namespace

model::GutterService& CarvelleApp::gutter_service() {
    if (!gutter_service_) {
        gutter_service_ = new model::GutterService(workspace_, this);
        connect(gutter_service_, &model::GutterService::detecting_changed, control_panel_,
                &ControlPanel::set_detecting);
        connect(gutter_service_, &model::GutterService::document_detected, this,
                &CarvelleApp::apply_detected_layout);
        // A new document: a line snapped to the old one's gutter is not.
        connect(workspace_, &model::WorkspaceModel::document_changed, this,
                [this] { snapped_gutter_.reset(); });
    }
    return *gutter_service_;
}

bool CarvelleApp::is_detecting_gutters() const {
    return gutter_service_ && gutter_service_->is_detecting();
}

void CarvelleApp::detect_gutters() {
    if (is_previewing()) return;
    gutter_service().detect_document();
}

void CarvelleApp::apply_detected_layout(const std::vector<double>& found_h,
                                        const std::vector<double>& found_v) {
    // The preview froze the layout meanwhile.
    if (is_previewing()) return;

    if (found_h.empty() && found_v.empty()) {
        if (!info_bar) return;
        info_bar->show_notice(kNothingFound, kNoticeMs);
        return;
    }

    // Grid mode comes on when both directions have lines; one direction
    // found becomes the active one.
    drag_index = -1;
    drag_axis.reset();
    workspace_->replace_lines(found_h, found_v, QStringLiteral("自动检测分割线"));
}

const gutters::PageGutters* CarvelleApp::page_gutters(int page) {
    return gutter_service().page_gutters(page);
}

double CarvelleApp::snap_to_gutter(double r, const std::string& axis, bool free) {
    snapped_gutter_.reset();
    if (free) return r;
    const gutters::PageGutters* found = page_gutters(workspace_->current_page());
    if (!found) return r;
    const layout::DrawParams p = get_draw_params();
    const bool horizontal = axis == layout::kHorizontal;
    const std::optional<gutters::Gutter> best =
        model::nearest_gutter(*found, r, horizontal, horizontal ? p.h : p.w, kSnapPixels);
    if (!best) return r;
    snapped_gutter_.emplace(axis, *best);
    return best->centre;
}

void CarvelleApp::draw_snap_marker() {
    if (!snapped_gutter_ || drag_index == -1) return;
    const auto& [axis, g] = *snapped_gutter_;
    if (!drag_axis || *drag_axis != axis) return;
    const layout::DrawParams p = get_draw_params();
    const QStringList tag{QStringLiteral("snap_marker")};
    // The band's two edges as thin lines across the page.
    for (double edge : {g.start(), g.end()}) {
        if (axis == layout::kHorizontal) {
            const double y = p.y + edge * p.h;
            canvas->create_line(p.x, y, p.x + p.w, y, kSnapMarkerColor, 1, 0, 0, tag);
        } else {
            const double x = p.x + edge * p.w;
            canvas->create_line(x, p.y, x, p.y + p.h, kSnapMarkerColor, 1, 0, 0, tag);
        }
    }
}

}  // namespace carvelle
