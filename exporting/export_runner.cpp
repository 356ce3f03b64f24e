#include "exporting/export_runner.h"

#include <algorithm>
#include <cwctype>
#include <system_error>

#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "pdf/navigation_transfer.h"
#include "pdf/output_document.h"

namespace carvelle::exporting {

int export_single_page(pdf::Document& source, int page_num, pdf::OutputDocument& out,
                       const ExportSettings& settings, const SliceReports& reports) {
    const int rotation = source.stored_rotation(page_num);
    const layout::Rect page_rect = source.page_rect(page_num);
    const layout::Rect crop_box = source.crop_box(page_num);
    layout::SliceRules rules;
    rules.auto_rotate = settings.options.auto_rotate;
    rules.force_fit = settings.options.force_fit;
    rules.filter_by_ratio = settings.options.filter_by_ratio;
    const std::vector<layout::PlannedSlice> slices = layout::plan_page_slices(
        page_num, page_rect, crop_box, rotation, settings.grid, settings.region_status, rules);

    out.strip_outside(settings.options.strip_outside);
    int placed = 0;
    for (const layout::PlannedSlice& slice : slices) {
        const int target_page = out.add_page(slice.page_width, slice.page_height);
        const layout::Rect target{0, 0, slice.page_width, slice.page_height};
        const std::size_t fallbacks = out.plain_fallbacks().size();
        try {
            out.place(target_page, target, source, page_num, slice.clip, slice.angle,
                      slice.keep_proportions);
            ++placed;
            if (out.plain_fallbacks().size() > fallbacks && reports.placed_plain)
                reports.placed_plain(page_num, out.plain_fallbacks().back().reason);
        } catch (const std::exception& error) {
            // The slice is left out; its blank page stays and the page goes on.
            if (reports.placement_failed) reports.placement_failed(error);
        }
    }
    return placed;
}

int run_export(pdf::DocumentSlot& source, const ExportJob& job, pdf::OutputDocument& out,
               const ExportCallbacks& callbacks) {
    const int steps = static_cast<int>(job.pages.size());
    int total = 0;
    for (int step = 0; step < steps; ++step) {
        if (callbacks.stop && callbacks.stop()) throw pdf::PdfError("the export was stopped");
        const int page = job.pages[static_cast<std::size_t>(step)];
        int placed = 0;
        try {
            // One page per step, so the page view and the preview workers
            // never wait longer than one page.
            placed = source.with_open_document([&](pdf::Document& document) {
                return export_single_page(document, page, out, job.settings, callbacks.slices);
            });
        } catch (const pdf::PdfError& error) {
            // The page is read before any of its slices is added, so a page
            // that cannot be loaded leaves nothing behind in `out`: its
            // regions are left out and the other pages still give theirs.
            if (callbacks.slices.page_failed) callbacks.slices.page_failed(page, error);
        }
        total += placed;
        if (callbacks.page_done) callbacks.page_done(step, steps, page, total);
    }
    // A file without a single region would only mislead (and an empty page
    // tree is rejected by other readers): nothing is written.
    if (total == 0) throw pdf::PdfError("no region to export", pdf::ErrorKind::NothingToExport);
    if (job.settings.transfer_navigation) pdf::transfer_navigation(source, job.pages, out);
    if (callbacks.writing) callbacks.writing();
    out.save(job.output_path);
    return total;
}

std::vector<PageRun> page_runs(std::vector<int> pages) {
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    std::vector<PageRun> runs;
    for (int page : pages) {
        if (!runs.empty() && runs.back().last + 1 == page)
            runs.back().last = page;
        else
            runs.push_back({page, page});
    }
    return runs;
}

double progress_percent(int step, int steps) {
    if (steps <= 0) return 100.0;
    return static_cast<double>(step + 1) / static_cast<double>(steps) * 100.0;
}

OpenedDocument open_for_export(const std::string& utf8_path,
                               const std::optional<std::string>& password) {
    OpenedDocument opened;
    opened.session = pdf::DocumentSlot::open(utf8_path, password);
    // A failure lets the session go, which releases the document.
    opened.session->with_open_document([&](pdf::Document& document) {
        opened.page_count = document.page_count();
        layout::Rect crop;
        try {
            crop = document.crop_box(0);
        } catch (const pdf::PdfError& error) {
            // The first page is missing: in a document that counts none, it
            // is the document that has no pages.
            if (opened.page_count == 0) throw error.as(pdf::ErrorKind::NoPages);
            throw;
        }
        opened.first_crop_width = crop.width();
        opened.first_crop_height = crop.height();
    });
    return opened;
}

namespace {

std::filesystem::path absolute_normal(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(p, ec);
    if (ec) absolute = p;
    std::filesystem::path normal = absolute.lexically_normal();
    // "dir/" and "dir" name the same thing.
    if (!normal.empty() && !normal.has_filename() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

}  // namespace

bool names_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::filesystem::path na = absolute_normal(a);
    const std::filesystem::path nb = absolute_normal(b);
#ifdef _WIN32
    auto lower = [](std::wstring s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
        return s;
    };
    if (lower(na.native()) == lower(nb.native())) return true;
#else
    if (na == nb) return true;
#endif
    std::error_code ec;
    if (std::filesystem::exists(na, ec) && std::filesystem::exists(nb, ec)) {
        const bool same = std::filesystem::equivalent(na, nb, ec);
        if (!ec) return same;
    }
    return false;
}

}  // namespace carvelle::exporting
