// Gutter detection in the program: the detect button lays the cut lines at
// the document's gutters, which the gutter service finds in the background.
#include <QPushButton>

#include "app/carvelle_app.h"
#include "app/control_panel.h"
#include "model/gutter_service.h"
#include "model/workspace_model.h"
#include "workspace/page_area.h"
#include "workspace/page_view.h"

namespace carvelle {

namespace {

const QString kNothingFound = QStringLiteral("未检测到明显的分隔区域");
constexpr int kNoticeMs = 3000;

}  // namespace

model::GutterService& CarvelleApp::gutter_service() {
    if (!gutter_service_) {
        gutter_service_ = new model::GutterService(workspace_, this);
        connect(gutter_service_, &model::GutterService::detecting_changed, control_panel_,
                &ControlPanel::set_detecting);
        connect(gutter_service_, &model::GutterService::document_detected, this,
                &CarvelleApp::apply_detected_layout);
    }
    return *gutter_service_;
}

bool CarvelleApp::is_detecting_gutters() const {
    return gutter_service_ && gutter_service_->is_detecting();
}

void CarvelleApp::detect_gutters() {
    if (workspace_->is_previewing()) return;
    gutter_service().detect_document();
}

void CarvelleApp::apply_detected_layout(const std::vector<double>& found_h,
                                        const std::vector<double>& found_v) {
    // The preview froze the layout meanwhile.
    if (workspace_->is_previewing()) return;

    if (found_h.empty() && found_v.empty()) {
        page_area_->show_notice(kNothingFound, kNoticeMs);
        return;
    }

    // Grid mode comes on when both directions have lines; one direction
    // found becomes the active one. A drag in progress lets go of its line.
    page_view()->cancel_drag();
    workspace_->replace_lines(found_h, found_v, QStringLiteral("自动检测分割线"));
}

}  // namespace carvelle
