#include "workspace/workspace_view.h"

#include <QImage>
#include <QWidget>

#include "model/gutter_service.h"
#include "model/page_render_service.h"
#include "model/workspace_model.h"
#include "workspace/document_opener.h"
#include "workspace/page_area.h"
#include "workspace/page_list.h"
#include "workspace/page_picture.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

constexpr int kNoticeMs = 3000;

}  // namespace

WorkspaceView::WorkspaceView(model::WorkspaceModel* workspace, QWidget* window, QWidget* columns,
                             QObject* parent)
    : QObject(parent), workspace_(workspace) {
    page_renderer_ = new model::PageRenderService(this);
    gutter_service_ = new model::GutterService(workspace_, this);
    opener_ = new DocumentOpener(workspace_, window, this);
    page_list_ = new PageList(workspace_, columns);
    page_area_ = new PageArea(workspace_, page_renderer_, gutter_service_, columns);

    connect(gutter_service_, &model::GutterService::document_detected, this,
            &WorkspaceView::apply_detected_layout);
    // The opener's first picture of a new document goes to the page view.
    connect(opener_, &DocumentOpener::first_page_drawn, page_view(), [this](const QImage& image) {
        page_view()->show_picture(PagePicture{image, {}});
    });
}

WorkspaceView::~WorkspaceView() {
    delete page_area_.data();
    delete page_list_.data();
}

PageView* WorkspaceView::page_view() const {
    return page_area_->page_view();
}

bool WorkspaceView::is_detecting_gutters() const {
    return gutter_service_->is_detecting();
}

void WorkspaceView::detect_gutters() {
    if (workspace_->is_previewing()) return;
    gutter_service_->detect_document();
}

void WorkspaceView::apply_detected_layout(const std::vector<double>& found_h,
                                          const std::vector<double>& found_v) {
    // The preview froze the layout meanwhile.
    if (workspace_->is_previewing()) return;

    if (found_h.empty() && found_v.empty()) {
        page_area_->show_notice(tr("未检测到明显的分隔区域"), kNoticeMs);
        return;
    }

    // Grid mode comes on when both directions have lines; one direction
    // found becomes the active one. A drag in progress lets go of its line.
    page_view()->cancel_drag();
    workspace_->replace_lines(found_h, found_v, tr("自动检测分割线"));
}

}  // namespace carvelle
