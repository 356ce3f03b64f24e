#include "export_view/export_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <filesystem>
#include <utility>

#include "ui/dialogs.h"
#include "export_view/export_job.h"
#include "exporting/export_runner.h"
#include "export_view/progress_dialog.h"
#include "layout/region_grid.h"
#include "model/settings_store.h"
#include "model/workspace_model.h"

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

    model::SettingsStore settings;
    const QString save_path =
        dialogs().save_file(window, tr("保存分割后的PDF"), QStringLiteral("pdf"),
                            QStringLiteral("PDF Files (*.pdf)"), settings.save_folder());
    if (save_path.isEmpty()) return;
    settings.set_save_folder(QFileInfo(save_path).absolutePath());

    if (exporting::names_same_file(to_fs_path(save_path), to_fs_path(workspace_.document_path()))) {
        dialogs().show_error(window, tr("文件冲突"),
                             tr("无法直接覆盖当前正在打开的文件。\n"
                                "请选择不同的文件名或保存路径。"));
        return;
    }

    ExportProgressDialog* dialog = create_progress_window(window);

    const layout::GridPoints grid = workspace_.grid_points();
    workspace_.extend_region_choices(static_cast<std::int64_t>(workspace_.page_count()) *
                                     grid.regions_per_page());
    const model::ExportOptionSettings& options = workspace_.export_options();

    // Everything the job reads is copied here, on the UI thread.
    exporting::ExportJob job;
    if (options.export_all_pages) {
        for (int page = 0; page < workspace_.page_count(); ++page) job.pages.push_back(page);
    } else {
        job.pages.push_back(workspace_.current_page());
    }
    job.settings.grid = grid;
    job.settings.region_status = workspace_.region_choices();
    job.settings.options.auto_rotate = options.auto_rotate;
    job.settings.options.force_fit = options.force_fit;
    job.settings.options.auto_filter_by_ratio = options.filter_by_ratio;
    job.settings.options.ratio_min = layout::kRatioThresholdMin;
    job.settings.options.ratio_max = layout::kRatioThresholdMax;
    job.settings.strip_outside = options.strip_outside;
    job.output_path = save_path.toStdString();

    // Nothing waits for the job; the dialog's modality keeps the user from
    // changing what it read until the outcome is shown.
    start_export_job(workspace_.document(), std::move(job), QPointer<ExportProgressDialog>(dialog));
}

}  // namespace carvelle
