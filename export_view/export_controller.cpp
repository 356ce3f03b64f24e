#include "export_view/export_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <filesystem>
#include <utility>

#include "export_view/export_job.h"
#include "export_view/progress_dialog.h"
#include "exporting/export_plan.h"
#include "exporting/export_runner.h"
#include "layout/page_selection.h"
#include "layout/region_grid.h"
#include "model/error_text.h"
#include "model/settings_store.h"
#include "model/workspace_model.h"
#include "ui/dialogs.h"

namespace carvelle {

namespace {

std::filesystem::path to_fs_path(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

}  // namespace

ExportController::ExportController(model::WorkspaceModel& workspace, QWidget* window,
                                   QObject* parent)
    : QObject(parent), workspace_(workspace), window_(window) {}

void ExportController::export_pdf() {
    if (!workspace_.document()->has_document()) return;
    QWidget* window = window_.data();

    // Without "all pages": the pages typed (or the page shown), checked
    // before anything is asked.
    const bool typed_pages = !workspace_.export_options().export_all_pages &&
                             !workspace_.export_pages().trimmed().isEmpty();
    std::vector<int> pages;
    if (typed_pages) {
        const layout::PageSelectionParse parsed =
            layout::parse_page_selection(workspace_.export_pages().toStdString());
        if (!parsed.ok()) {
            dialogs().show_warning(window, tr("警告"), model::page_list_text(parsed));
            return;
        }
        pages = workspace_.pages_to_export();
        if (pages.empty()) {
            dialogs().show_warning(window, tr("警告"),
                                   tr("页码 %1 不在本文档中（共 %2 页）")
                                       .arg(workspace_.export_pages().trimmed())
                                       .arg(workspace_.page_count()));
            return;
        }
    }

    // The open document is never the target: refused in the save dialog,
    // before its question whether to replace the file, and once more here
    // for a dialog that did not ask.
    const QString open_path = workspace_.document_path();
    const auto refuse_open_document = [open_path](QWidget* parent, const QString& path) {
        if (!exporting::names_same_file(to_fs_path(path), to_fs_path(open_path))) return false;
        dialogs().show_error(parent, tr("文件冲突"),
                             tr("无法直接覆盖当前正在打开的文件。\n"
                                "请选择不同的文件名或保存路径。"));
        return true;
    };

    model::SettingsStore settings;
    const QString save_path = dialogs().save_file(
        window, tr("保存分割后的PDF"), QStringLiteral("pdf"), QStringLiteral("PDF Files (*.pdf)"),
        settings.save_folder(), refuse_open_document);
    if (save_path.isEmpty()) return;
    settings.set_save_folder(QFileInfo(save_path).absolutePath());
    if (refuse_open_document(window, save_path)) return;

    ExportProgressDialog* dialog = create_progress_window(window);
    dialog->set_output_path(save_path);

    // The choices cover every region of the document from now on, as the
    // export reads them.
    // Each page is cut by the layout it follows.
    const layout::DocumentLayout& document_layout = workspace_.document_layout();
    workspace_.extend_region_choices(
        exporting::region_count(document_layout, workspace_.page_count()));

    // Everything the job reads is copied here, on the UI thread.
    exporting::ExportRequest request;
    request.grid = document_layout.base.grid_points();
    request.page_layout = document_layout;
    request.region_status = workspace_.region_choices();
    request.options = workspace_.export_options();
    request.page_count = workspace_.page_count();
    request.current_page = workspace_.current_page();
    request.pages = std::move(pages);
    request.output_path = save_path.toStdString();
    exporting::ExportJob job = exporting::build_export_job(std::move(request));

    // Nothing waits for the job; the dialog's modality keeps the user from
    // changing what it read until the outcome is shown.
    start_export_job(workspace_.document(), std::move(job), QPointer<ExportProgressDialog>(dialog));
}

}  // namespace carvelle
