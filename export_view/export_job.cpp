// The export job: the export runs on the export pool and reports to the
// progress dialog through calls posted to the UI thread.
#include "export_view/export_job.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "export_view/progress_dialog.h"
#include "model/error_text.h"
#include "model/pool_jobs.h"
#include "model/ui_post.h"
#include "pdf/document_slot.h"
#include "pdf/output_document.h"

namespace carvelle {

namespace {

// A region that could not be placed: one diagnostic line on standard output
// (the library's text, for a bug report), written at once so that it is
// neither interleaved with nor held back behind other output.
void print_line(const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void print_placement_failure(const std::string& message) {
    print_line(QCoreApplication::translate("carvelle::ExportJob", "导出失败: ") +
               QString::fromStdString(message));
}

// A slice whose true cut failed and that was placed whole instead: said, so
// that nobody takes the page for a cleaned one.
void print_plain_fallback(int page_index, const std::string& reason) {
    print_line(QCoreApplication::translate("carvelle::ExportJob",
                                           "第 %1 页的区域未能清除区域外内容，已按原样导出: %2")
                   .arg(page_index + 1)
                   .arg(QString::fromStdString(reason)));
}

// A page that could not be read and was left out, with the library's text.
void print_page_failure(int page_index, const std::string& message) {
    print_line(QCoreApplication::translate("carvelle::ExportJob", "第 %1 页无法读取，已跳过: %2")
                   .arg(page_index + 1)
                   .arg(QString::fromStdString(message)));
}

// The job. It touches no widget and nothing of the UI thread:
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
            // %n: the count chooses the plural form of a translation.
            const QString status =
                QCoreApplication::translate("carvelle::ExportJob",
                                            "正在处理: 第 %1 页 (已生成 %n 个切片)", nullptr,
                                            running_total)
                    .arg(page_index + 1);
            post_to_ui([dialog, percent, status] {
                if (dialog) dialog->show_progress(percent, status);
            });
        };
        callbacks.slices.placement_failed = [](const std::exception& error) {
            print_placement_failure(error.what());
        };
        callbacks.slices.placed_plain = print_plain_fallback;
        // Pages that could not be read are left out and named at the end.
        std::vector<int> skipped;
        callbacks.slices.page_failed = [&skipped](int page_index, const std::exception& error) {
            skipped.push_back(page_index + 1);
            print_page_failure(page_index, error.what());
        };
        int left_out = 0;
        callbacks.slices.left_out = [&left_out](int, int count) { left_out += count; };
        callbacks.writing = [dialog] {
            post_to_ui([dialog] {
                if (dialog) dialog->show_writing();
            });
        };
        // The program ending stops the export at the next page.
        callbacks.stop = [] { return pool_jobs_stopping(); };
        const int total = exporting::run_export(*source, job, *out, callbacks);
        // Every slice added a page; those not counted failed and stayed blank.
        const int blank = out->page_count() - total;
        post_to_ui([dialog, total, blank, skipped, left_out] {
            if (dialog) dialog->on_success(total, blank, skipped, left_out);
        });
    } catch (const std::exception& error) {
        const QString message = model::error_text(error);
        post_to_ui([dialog, message] {
            if (dialog) dialog->on_error(message);
        });
    } catch (...) {
        post_to_ui([dialog] {
            if (dialog)
                dialog->on_error(QCoreApplication::translate("carvelle::ExportJob", "未知错误"));
        });
    }
    // The new document is closed only after the outcome has been posted.
    out.reset();
}

}  // namespace

void start_export_job(std::shared_ptr<pdf::DocumentSlot> source, exporting::ExportJob job,
                      QPointer<ExportProgressDialog> dialog) {
    start_pool_job(JobPool::Export, [source = std::move(source), job = std::move(job),
                                     dialog = std::move(dialog)]() mutable {
        export_thread_logic(std::move(source), std::move(job), std::move(dialog));
    });
}

}  // namespace carvelle
