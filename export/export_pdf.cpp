// The export command: the save dialog, the same-file refusal, the progress
// dialog and the export job thread.
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QString>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "app/carvelle_app.h"
#include "app/dialogs.h"
#include "model/ui_post.h"
#include "export/export_runner.h"
#include "export/progress_dialog.h"
#include "model/settings_store.h"
#include "pdf/failure_reason.h"
#include "pdf/output_document.h"

namespace carvelle {

namespace {

std::filesystem::path to_fs_path(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The job thread. It touches no widget and no field of the application:
// every change of the dialog is a call posted to the UI thread, carrying the
// values it shows and skipped when the dialog is gone.
void export_thread_logic(std::shared_ptr<pdf::DocumentSlot> source, exporting::ExportJob job,
                         QPointer<ExportProgressDialog> dialog) {
    std::unique_ptr<pdf::OutputDocument> out;
    try {
        out = std::make_unique<pdf::OutputDocument>();
        exporting::ExportCallbacks callbacks;
        callbacks.page_done = [dialog](int step, int steps, int page_index, int running_total) {
            const double percent = exporting::progress_percent(step, steps);
            const QString status = QStringLiteral("正在处理: 第 %1 页 (已生成 %2 个切片)")
                                       .arg(page_index + 1)
                                       .arg(running_total);
            post_to_ui([dialog, percent, status] {
                if (dialog) dialog->show_progress(percent, status);
            });
        };
        callbacks.writing = [dialog] {
            post_to_ui([dialog] {
                if (dialog) dialog->show_writing();
            });
        };
        const int total = exporting::run_export(*source, job, *out, callbacks);
        // Every slice added a page; those not counted failed and stayed blank.
        const int blank = out->page_count() - total;
        post_to_ui([dialog, total, blank] {
            if (dialog) dialog->on_success(total, blank);
        });
    } catch (const std::exception& error) {
        const QString message = QString::fromStdString(pdf::failure_reason(error.what()));
        post_to_ui([dialog, message] {
            if (dialog) dialog->on_error(message);
        });
    } catch (...) {
        post_to_ui([dialog] {
            if (dialog) dialog->on_error(QStringLiteral("未知错误"));
        });
    }
    // The new document is closed only after the outcome has been posted.
    out.reset();
}

}  // namespace

void CarvelleApp::export_pdf() {
    if (!has_document()) return;

    model::SettingsStore settings;
    const QString save_path =
        dialogs().save_file(root, QStringLiteral("保存分割后的PDF"), QStringLiteral("pdf"),
                            QStringLiteral("PDF Files (*.pdf)"), settings.save_folder());
    if (save_path.isEmpty()) return;
    settings.set_save_folder(QFileInfo(save_path).absolutePath());

    if (exporting::names_same_file(to_fs_path(save_path), to_fs_path(workspace_->document_path()))) {
        dialogs().show_error(root, QStringLiteral("文件冲突"),
                             QStringLiteral("无法直接覆盖当前正在打开的文件。\n"
                                            "请选择不同的文件名或保存路径。"));
        return;
    }

    ExportProgressDialog* dialog = create_progress_window(root);

    const layout::GridPoints grid = workspace_->grid_points();
    workspace_->extend_region_choices(static_cast<std::int64_t>(workspace_->page_count()) *
                                      grid.regions_per_page());
    const model::ExportOptionSettings& options = workspace_->export_options();

    // Everything the job reads is copied here, on the UI thread.
    exporting::ExportJob job;
    if (options.export_all_pages) {
        for (int page = 0; page < workspace_->page_count(); ++page) job.pages.push_back(page);
    } else {
        job.pages.push_back(workspace_->current_page());
    }
    job.settings.grid = grid;
    job.settings.region_status = workspace_->region_choices();
    job.settings.options.auto_rotate = options.auto_rotate;
    job.settings.options.force_fit = options.force_fit;
    job.settings.options.auto_filter_by_ratio = options.filter_by_ratio;
    job.settings.options.ratio_min = ratio_threshold_min;
    job.settings.options.ratio_max = ratio_threshold_max;
    job.settings.strip_outside = options.strip_outside;
    job.output_path = save_path.toStdString();

    // Nothing waits for the job; the dialog's modality keeps the user from
    // changing what it read until the outcome is shown.
    std::thread(export_thread_logic, workspace_->document(), std::move(job), QPointer<ExportProgressDialog>(dialog))
        .detach();
}

}  // namespace carvelle
