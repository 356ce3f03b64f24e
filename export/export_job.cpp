// The export job thread: the export runs there and reports to the progress
// dialog through calls posted to the UI thread.
#include "export/export_job.h"

#include <QString>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "export/progress_dialog.h"
#include "model/error_text.h"
#include "model/ui_post.h"
#include "pdf/document_slot.h"
#include "pdf/output_document.h"

namespace carvelle {

namespace {

// A region that could not be placed: one diagnostic line on standard output
// (the library's text, for a bug report), written at once so that it is
// neither interleaved with nor held back behind other output.
void print_placement_failure(const std::string& message) {
    const std::string line = "导出失败: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The job thread. It touches no widget and nothing of the UI thread:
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
        callbacks.placement_failed = [](const std::exception& error) {
            print_placement_failure(error.what());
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
        const QString message = model::error_text(error);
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

void start_export_job(std::shared_ptr<pdf::DocumentSlot> source, exporting::ExportJob job,
                      QPointer<ExportProgressDialog> dialog) {
    std::thread(export_thread_logic, std::move(source), std::move(job), std::move(dialog)).detach();
}

}  // namespace carvelle
