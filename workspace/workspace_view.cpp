/*
 * Builds the page list and page area with the services behind them, and carries whole layouts into
 * and out of the workspace model. A new layout comes from gutter detection, from the settings when
 * a document's first picture arrives, or from a file the user picks; each route ends in
 * replace_document_layout and a short notice. In the other direction, a committed layout is
 * written to the settings under the document's path, and saving exports the current one to a file.
 * Detection reports back by signals, so its handlers check again for an open preview before they
 * touch the lines.
 */
#include "workspace/workspace_view.h"

#include <QFile>
#include <QImage>
#include <QShortcut>
#include <QWidget>
#include <filesystem>

#include "layout/layout_file.h"
#include "model/detected_layout.h"
#include "model/error_text.h"
#include "model/gutter_service.h"
#include "model/page_render_service.h"
#include "model/settings_store.h"
#include "model/workspace_model.h"
#include "ui/dialogs.h"
#include "workspace/document_opener.h"
#include "workspace/page_area.h"
#include "workspace/page_list.h"
#include "workspace/page_picture.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

constexpr int kNoticeMs = 3000;

}  // namespace

// The order of creation matters: the page area is handed the render and gutter services, and the
// connection to the opener below already calls page_view(), which reads page_area_.
WorkspaceView::WorkspaceView(model::WorkspaceModel* workspace, QWidget* window, QWidget* columns,
                             QObject* parent)
    : QObject(parent), workspace_(workspace), window_(window) {
    page_renderer_ = new model::PageRenderService(this);
    gutter_service_ = new model::GutterService(workspace_, this);
    opener_ = new DocumentOpener(workspace_, window, this);
    page_list_ = new PageList(workspace_, columns);
    page_area_ = new PageArea(workspace_, page_renderer_, gutter_service_, columns);

    connect(gutter_service_, &model::GutterService::document_detected, this,
            &WorkspaceView::apply_detected_layout);
    connect(gutter_service_, &model::GutterService::document_layout_detected, this,
            &WorkspaceView::apply_detected_pages);
    connect(gutter_service_, &model::GutterService::detection_progress, this,
            [this](int done, int total) {
                // The preview holds the page view's info bar as it is.
                if (workspace_->is_previewing()) return;
                page_area_->show_notice(
                    tr("正在检测间隙: 第 %1/%2 页（Esc 取消）").arg(done).arg(total), kNoticeMs);
            });
    // Escape ends a detection under way; only then, so that it still ends a
    // drag on the page the rest of the time.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    cancel->setContext(Qt::WindowShortcut);
    cancel->setEnabled(false);
    // The service's own state switches the shortcut, so outside a detection the key press reaches
    // the page view's handling of Escape.
    connect(gutter_service_, &model::GutterService::detecting_changed, cancel,
            &QShortcut::setEnabled);
    connect(cancel, &QShortcut::activated, this, [this] {
        if (!gutter_service_->is_detecting()) return;
        gutter_service_->cancel_detection();
        page_area_->show_notice(tr("已取消检测"), kNoticeMs);
    });
    // The opener's first picture of a new document goes to the page view.
    connect(opener_, &DocumentOpener::first_page_drawn, page_view(), [this](const QImage& image) {
        // The picture is put in place before the remembered layout is restored, so the restored
        // lines and their notice appear over the new document's page.
        page_view()->show_picture(PagePicture{image, {}});
        restore_remembered_layout();
    });
    connect(workspace_, &model::WorkspaceModel::layout_committed, this,
            &WorkspaceView::remember_layout);
}

// The two widgets were built under `columns`, not under this object. They are deleted here because
// the destructor's body runs before QObject deletes this object's children, so the page area goes
// while the two services it was handed still exist.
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

// Only starts the search; the result comes later through one of the two handlers connected in the
// constructor.
void WorkspaceView::detect_gutters() {
    if (workspace_->is_previewing()) return;
    gutter_service_->detect_document();
}

void WorkspaceView::apply_detected_layout(const std::vector<double>& found_h,
                                          const std::vector<double>& found_v) {
    // The preview froze the layout meanwhile.
    if (workspace_->is_previewing()) return;

    // Both directions must be empty to give up: with found_h holding 0.5 and found_v empty, the
    // layout is still replaced.
    if (found_h.empty() && found_v.empty()) {
        page_area_->show_notice(tr("未检测到明显的分隔区域"), kNoticeMs);
        return;
    }

    // Grid mode comes on when both directions have lines; one direction
    // found becomes the active one. A drag in progress lets go of its line.
    page_view()->cancel_drag();
    // The document's present base layout and its page count go in, since the two lists of
    // positions say nothing about pages themselves.
    const model::DetectedLayout found = model::detected_for_every_page(
        workspace_->document_layout().base, found_h, found_v, workspace_->page_count());
    workspace_->replace_document_layout(found.layout, tr("自动检测分割线"));
    page_area_->show_notice(tr("检测完成: %1 页按共同布局，%2 页有自己的布局，%3 页整页不分割")
                                .arg(found.common_pages)
                                .arg(found.own_pages)
                                .arg(found.whole_pages),
                            kNoticeMs);
}

// The counterpart for a result that already holds a common layout and the pages' own ones, so
// neither the present base nor the page count is needed.
void WorkspaceView::apply_detected_pages(const gutters::LaidPages& laid) {
    // The preview froze the layout meanwhile.
    if (workspace_->is_previewing()) return;
    if (!laid.found) {
        page_area_->show_notice(tr("未检测到明显的分隔区域"), kNoticeMs);
        return;
    }
    page_view()->cancel_drag();
    const model::DetectedLayout found = model::detected_from_pages(laid.common, laid.pages);
    workspace_->replace_document_layout(found.layout, tr("自动检测分割线"));
    page_area_->show_notice(tr("检测完成: %1 页按共同布局，%2 页有自己的布局，%3 页整页不分割")
                                .arg(found.common_pages)
                                .arg(found.own_pages)
                                .arg(found.whole_pages),
                            kNoticeMs);
}

// Runs on each layout_committed. The path is the key in the settings, so a document without one is
// not remembered.
void WorkspaceView::remember_layout() {
    if (!workspace_->has_document() || workspace_->document_path().isEmpty()) return;
    model::SettingsStore().remember_layout(
        workspace_->document_path(),
        QString::fromStdString(layout::layout_to_text(workspace_->document_layout())));
}

// Reads back the text that remember_layout wrote. With nothing stored, unreadable text or a
// refused replacement it returns without a notice.
void WorkspaceView::restore_remembered_layout() {
    const QString text = model::SettingsStore().remembered_layout(workspace_->document_path());
    if (text.isEmpty()) return;
    const layout::LayoutFileRead read = layout::parse_layout_text(text.toStdString());
    // A remembered layout that cannot be read is left alone: the next edit
    // writes over it.
    if (!read.ok()) return;
    if (!workspace_->replace_document_layout(read.layout, tr("恢复上次的布局"))) return;
    show_applied(tr("已恢复此文档上次的布局（可撤销）"),
                 static_cast<int>(read.layout.sets_past_end(workspace_->page_count()).size()));
}

// Adds a second clause only when page groups lie past the document's end: 2 gives the longer text
// with that number, 0 shows `what` as it is. `what` is filled in first, so it must hold no place
// marker such as %1 itself, or the count would land there.
void WorkspaceView::show_applied(const QString& what, int past_end) {
    const QString text =
        past_end > 0 ? tr("%1；%2 个页面组超出本文档的页数，已忽略").arg(what).arg(past_end) : what;
    page_area_->show_notice(text, kNoticeMs);
}

// Only reads the layout, so unlike loading it is allowed while the preview is open.
void WorkspaceView::save_layout() {
    if (!workspace_->has_document()) return;
    model::SettingsStore settings;
    const QString path = dialogs().save_file(window_, tr("保存布局"), QStringLiteral("json"),
                                             tr("布局文件 (*.json)"), settings.save_folder(), {});
    // An empty path means that no file was chosen, which ends the action without a message.
    if (path.isEmpty()) return;
    if (!layout::write_layout_file(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                   workspace_->document_layout())) {
        dialogs().show_error(window_, tr("错误"), tr("无法保存布局文件: ") + path);
        return;
    }
    page_area_->show_notice(tr("布局已保存: ") + path, kNoticeMs);
}

void WorkspaceView::load_layout() {
    if (!workspace_->has_document() || workspace_->is_previewing()) return;
    model::SettingsStore settings;
    const QString path =
        dialogs().open_file(window_, tr("布局文件 (*.json)"), settings.open_folder());
    if (path.isEmpty()) return;
    const layout::LayoutFileRead read =
        layout::read_layout_file(std::filesystem::path(QFile::encodeName(path).toStdString()));
    // The file is read and checked before anything is changed, so a failed load leaves the present
    // lines and a drag in progress as they were.
    if (!read.ok()) {
        dialogs().show_error(window_, tr("错误"),
                             tr("无法载入布局: ") + model::layout_file_text(read));
        return;
    }
    // A drag holds the index of its line in the old set, so it has to end before the sets are
    // replaced.
    page_view()->cancel_drag();
    workspace_->replace_document_layout(read.layout, tr("载入布局"));
    show_applied(tr("已载入布局（可撤销）"),
                 static_cast<int>(read.layout.sets_past_end(workspace_->page_count()).size()));
}

}  // namespace carvelle
