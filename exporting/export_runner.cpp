#include "exporting/export_runner.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "exporting/export_plan.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "pdf/navigation_transfer.h"
#include "pdf/output_document.h"
#include "pdf/page_drawing.h"
#include "pdf/prepared_cuts.h"

namespace carvelle::exporting {

namespace {

// The regions of `page_num` switched on.
int chosen_regions(int page_num, const ExportSettings& settings) {
    // The page's own layout and numbering: a page of a set has its own count.
    const auto per_page =
        static_cast<std::int64_t>(page_grid(settings, page_num).regions_per_page());
    const std::int64_t first = first_region_of(settings, page_num);
    int chosen = 0;
    for (std::int64_t i = 0; i < per_page; ++i)
        if (layout::is_region_chosen(settings.region_status, first + i)) ++chosen;
    return chosen;
}

// Each slice reduced to the box of its visible content, recorded from
// `source`. A slice without any is dropped, unless `keep_empty` (the
// booklet, whose halves are ordered by their place, keeps them as they are).
// A page that cannot be recorded keeps its slices whole.
void trim_slices(pdf::Document& source, int page_num, int rotation, const layout::Rect& page_rect,
                 const layout::SliceRules& rules, bool keep_empty,
                 std::vector<layout::PlannedSlice>& slices, const pdf::PageContentBoxes* found) {
    if (slices.empty()) return;
    // The boxes found on a worker for these very slices, or found here.
    std::vector<std::optional<layout::Rect>> boxes;
    if (found != nullptr && found->found &&
        (!found->recorded || found->boxes.size() == slices.size())) {
        if (!found->recorded) return;
        boxes = found->boxes;
    } else {
        std::shared_ptr<const pdf::PageDrawing> drawing;
        try {
            drawing = pdf::PageDrawing::record(source, page_num);
        } catch (const pdf::PdfError&) {
            return;
        }
        for (const layout::PlannedSlice& slice : slices) {
            try {
                boxes.push_back(drawing->content_box(slice.clip));
            } catch (const pdf::PdfError&) {
                boxes.push_back(slice.clip);
            }
        }
    }
    std::vector<layout::PlannedSlice> kept;
    kept.reserve(slices.size());
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const layout::PlannedSlice& slice = slices[i];
        const std::optional<layout::Rect>& box = boxes[i];
        if (!box) {
            if (keep_empty) kept.push_back(slice);
            continue;
        }
        // A hairline still gets a point of room on its thin side, within
        // the slice.
        layout::Rect content = *box;
        if (content.width() < 1) {
            const double middle = (content.x0 + content.x1) / 2;
            content.x0 = std::max(slice.clip.x0, middle - 0.5);
            content.x1 = std::min(slice.clip.x1, middle + 0.5);
        }
        if (content.height() < 1) {
            const double middle = (content.y0 + content.y1) / 2;
            content.y0 = std::max(slice.clip.y0, middle - 0.5);
            content.y1 = std::min(slice.clip.y1, middle + 0.5);
        }
        kept.push_back(layout::refit_slice(slice, content, page_rect, rotation, rules));
    }
    slices = std::move(kept);
}

// The slices of a page before trimming.
std::vector<layout::PlannedSlice> untrimmed_slices(pdf::Document& source, int page_num,
                                                   const ExportSettings& settings) {
    return layout::plan_page_slices_at(
        first_region_of(settings, page_num), source.page_rect(page_num), source.crop_box(page_num),
        source.stored_rotation(page_num), page_grid(settings, page_num), settings.region_status,
        slice_rules(settings.options));
}

std::vector<layout::PlannedSlice> plan_source_page(pdf::Document& source, int page_num,
                                                   const ExportSettings& settings,
                                                   const SliceReports& reports = {},
                                                   const pdf::PageContentBoxes* boxes = nullptr,
                                                   pdf::Document* measure = nullptr) {
    const int rotation = source.stored_rotation(page_num);
    const layout::Rect page_rect = source.page_rect(page_num);
    const layout::Rect crop_box = source.crop_box(page_num);
    const layout::SliceRules rules = slice_rules(settings.options);
    std::vector<layout::PlannedSlice> slices = layout::plan_page_slices_at(
        first_region_of(settings, page_num), page_rect, crop_box, rotation,
        page_grid(settings, page_num), settings.region_status, rules);
    if (settings.options.trim)
        trim_slices(measure != nullptr ? *measure : source, page_num, rotation, page_rect, rules,
                    settings.options.order == ReadingOrder::Booklet, slices, boxes);
    // Regions too thin or badly shaped for the filter, and those without
    // any content to show.
    const int left_out = chosen_regions(page_num, settings) - static_cast<int>(slices.size());
    if (left_out > 0 && reports.left_out) reports.left_out(page_num, left_out);
    return slices;
}

// Places one planned slice of `page_num` on a new page of `out`; true when placed.
bool place_slice(pdf::Document& source, int page_num, const layout::PlannedSlice& slice,
                 pdf::OutputDocument& out, const SliceReports& reports) {
    const int target_page = out.add_page(slice.page_width, slice.page_height);
    const std::size_t fallbacks = out.plain_fallbacks().size();
    const std::size_t over_budget = out.over_budget().size();
    try {
        out.place(target_page, slice.target, source, page_num, slice.clip, slice.angle,
                  slice.keep_proportions);
        if (slice.region != slice.clip) out.set_last_region(slice.region);
        if (out.plain_fallbacks().size() > fallbacks && reports.placed_plain)
            reports.placed_plain(page_num, out.plain_fallbacks().back().reason);
        if (out.over_budget().size() > over_budget && reports.content_over_budget)
            reports.content_over_budget(page_num);
        return true;
    } catch (const std::exception& error) {
        // The slice is left out; its blank page stays and the page goes on.
        if (reports.placement_failed) reports.placement_failed(error);
        return false;
    }
}

// The booklet's export: every page planned first, the halves then placed in
// the booklet's reading order.
// Drawing a page to find its content may make MuPDF repair a damaged file
// and rebuild its page tree, which would change the document the slices are
// copied from and fail their placement: the trim measures on a copy of its
// own, opened from the same file, when one can be opened without the user
// (not for a document that needed a password, which is not kept for it).
class MeasuringCopy {
  public:
    MeasuringCopy(pdf::DocumentSlot& source, bool wanted) : source_(source) {
        if (!wanted) return;
        source_.with_open_document([&](pdf::Document& document) {
            if (!document.source()) return;
            try {
                copy_ = pdf::Document::open_copy(*document.source());
            } catch (const pdf::PdfError&) {
                copy_.reset();  // the source itself is measured then
            }
        });
    }
    // A document is released under the document lock.
    ~MeasuringCopy() {
        if (!copy_) return;
        try {
            source_.with_document([&](pdf::Document*) { copy_.reset(); });
        } catch (...) {
            copy_.reset();
        }
    }
    MeasuringCopy(const MeasuringCopy&) = delete;
    MeasuringCopy& operator=(const MeasuringCopy&) = delete;
    pdf::Document* get() const { return copy_.get(); }

  private:
    pdf::DocumentSlot& source_;
    std::unique_ptr<pdf::Document> copy_;
};

int run_booklet(pdf::DocumentSlot& source, const ExportJob& job, pdf::OutputDocument& out,
                const ExportCallbacks& callbacks) {
    for (const int page : job.pages) {
        const layout::GridPoints& grid = page_grid(job.settings, page);
        if (grid.rows() != 1 || grid.columns() != 2)
            throw pdf::PdfError("booklet order needs a layout of one vertical cut",
                                pdf::ErrorKind::BookletLayout);
    }
    if (job.pages.empty() && (job.settings.grid.rows() != 1 || job.settings.grid.columns() != 2))
        throw pdf::PdfError("booklet order needs a layout of one vertical cut",
                            pdf::ErrorKind::BookletLayout);
    struct Half {
        int page;
        layout::PlannedSlice slice;
    };
    std::vector<Half> halves;
    const MeasuringCopy measure(source, job.settings.options.trim);
    for (const int page : job.pages) {
        if (callbacks.stop && callbacks.stop()) throw pdf::PdfError("the export was stopped");
        try {
            const auto slices = source.with_open_document([&](pdf::Document& document) {
                return plan_source_page(document, page, job.settings, callbacks.slices, nullptr,
                                        measure.get());
            });
            for (const auto& slice : slices) halves.push_back({page, slice});
        } catch (const pdf::PdfError& error) {
            if (callbacks.slices.page_failed) callbacks.slices.page_failed(page, error);
        }
    }
    const std::vector<std::size_t> order = layout::booklet_order(halves.size());
    if (order.empty())
        throw pdf::PdfError("booklet order needs a half count that is a multiple of 4 (there are " +
                                std::to_string(halves.size()) + ")",
                            pdf::ErrorKind::BookletHalves);
    out.strip_outside(job.settings.options.strip_outside);
    const int steps = static_cast<int>(order.size());
    int total = 0;
    for (int step = 0; step < steps; ++step) {
        if (callbacks.stop && callbacks.stop()) throw pdf::PdfError("the export was stopped");
        const Half& half = halves[order[static_cast<std::size_t>(step)]];
        const bool placed = source.with_open_document([&](pdf::Document& document) {
            return place_slice(document, half.page, half.slice, out, callbacks.slices);
        });
        if (placed) ++total;
        if (callbacks.page_done) callbacks.page_done(step, steps, half.page, total);
    }
    return total;
}

// The cores this process may run on.
int usable_cores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The workers of a job's heavy modes. Past a few, the exporting thread,
// which assembles the output alone, is what they wait for.
int export_workers(const ExportJob& job) {
    constexpr int kMostWorkers = 6;
    return job.cut_workers > 0 ? job.cut_workers : std::min(usable_cores(), kMostWorkers);
}

// With trim, the boxes of the slices' content of every page of the job,
// found on workers; empty when there is no trim or there are no workers.
std::vector<pdf::PageContentBoxes> content_boxes(pdf::DocumentSlot& source, const ExportJob& job) {
    const int workers = export_workers(job);
    if (!job.settings.options.trim || workers < 2 || job.pages.size() < 2 ||
        job.settings.options.order == ReadingOrder::Booklet)
        return {};
    std::vector<pdf::PageBoxRequest> requests;
    requests.reserve(job.pages.size());
    for (const int page : job.pages) {
        pdf::PageBoxRequest request;
        request.page = page;
        try {
            source.with_open_document([&](pdf::Document& document) {
                for (const layout::PlannedSlice& slice :
                     untrimmed_slices(document, page, job.settings))
                    request.clips.push_back(slice.clip);
            });
        } catch (const pdf::PdfError&) {
            // The page is reported when it is planned.
        }
        requests.push_back(std::move(request));
    }
    return pdf::content_boxes_on_workers(source, requests, workers);
}

// The true cut with its filtering on workers, one per core: every page is
// planned and its cuts asked for first, then the slices are placed in order
// as their cuts come in. False (nothing done) when no workers can be had.
bool run_with_prepared_cuts(pdf::DocumentSlot& source, const ExportJob& job,
                            pdf::OutputDocument& out, const ExportCallbacks& callbacks,
                            const std::vector<pdf::PageContentBoxes>& boxes, int& total) {
    const int workers = export_workers(job);
    if (workers < 2 || job.pages.size() < 2) return false;
    std::unique_ptr<pdf::PreparedCuts> cuts = source.with_open_document([&](pdf::Document& doc) {
        return pdf::PreparedCuts::start(doc, workers, out.decoded_content_limit());
    });
    if (!cuts) return false;
    struct Planned {
        std::vector<layout::PlannedSlice> slices;
        std::optional<pdf::PdfError> failure;
        int left_out = 0;  // reported when the page is placed, as without workers
    };
    const int steps = static_cast<int>(job.pages.size());
    std::vector<Planned> plans(job.pages.size());
    for (int step = 0; step < steps; ++step) {
        if (callbacks.stop && callbacks.stop()) throw pdf::PdfError("the export was stopped");
        const int page = job.pages[static_cast<std::size_t>(step)];
        Planned& plan = plans[static_cast<std::size_t>(step)];
        try {
            source.with_open_document([&](pdf::Document& document) {
                SliceReports planning = callbacks.slices;
                planning.left_out = [&plan](int, int count) { plan.left_out += count; };
                plan.slices = plan_source_page(
                    document, page, job.settings, planning,
                    boxes.empty() ? nullptr : &boxes[static_cast<std::size_t>(step)]);
                std::vector<layout::Rect> clips;
                clips.reserve(plan.slices.size());
                for (const layout::PlannedSlice& slice : plan.slices) clips.push_back(slice.clip);
                cuts->request(document, page, clips);
            });
        } catch (const pdf::PdfError& error) {
            plan.slices.clear();
            plan.failure = error;
        }
    }
    struct Unhook {
        pdf::OutputDocument& out;
        ~Unhook() { out.use_prepared_cuts(nullptr); }
    } unhook{out};
    out.use_prepared_cuts(cuts.get());
    out.strip_outside(true);
    for (int step = 0; step < steps; ++step) {
        if (callbacks.stop && callbacks.stop()) throw pdf::PdfError("the export was stopped");
        const int page = job.pages[static_cast<std::size_t>(step)];
        const Planned& plan = plans[static_cast<std::size_t>(step)];
        int placed = 0;
        if (plan.left_out > 0 && callbacks.slices.left_out)
            callbacks.slices.left_out(page, plan.left_out);
        if (plan.failure) {
            if (callbacks.slices.page_failed) callbacks.slices.page_failed(page, *plan.failure);
        } else {
            try {
                placed = source.with_open_document([&](pdf::Document& document) {
                    int n = 0;
                    for (const layout::PlannedSlice& slice : plan.slices)
                        if (place_slice(document, page, slice, out, callbacks.slices)) ++n;
                    return n;
                });
            } catch (const pdf::PdfError& error) {
                if (callbacks.slices.page_failed) callbacks.slices.page_failed(page, error);
            }
        }
        total += placed;
        if (callbacks.page_done) callbacks.page_done(step, steps, page, total);
    }
    return true;
}

}  // namespace

void set_page_layout(ExportSettings& settings, const layout::DocumentLayout& layout,
                     int page_count) {
    settings.grid = layout.base.grid_points();
    settings.page_layout = layout;
    settings.page_sets.clear();
    settings.set_grids.clear();
    settings.numbering = layout::RegionNumbering();
    if (!layout.has_sets()) return;
    settings.page_sets = layout.sets_of_pages(page_count);
    settings.set_grids.reserve(layout.sets.size());
    for (const layout::PageSet& set : layout.sets)
        settings.set_grids.push_back(set.layout.grid_points());
    settings.numbering = layout::RegionNumbering(layout, page_count);
}

const layout::GridPoints& page_grid(const ExportSettings& settings, int page_num) {
    if (page_num < 0 || static_cast<std::size_t>(page_num) >= settings.page_sets.size())
        return settings.grid;
    const int set = settings.page_sets[static_cast<std::size_t>(page_num)];
    return set < 0 ? settings.grid : settings.set_grids[static_cast<std::size_t>(set)];
}

std::int64_t first_region_of(const ExportSettings& settings, int page_num) {
    if (page_num < 0 || page_num >= settings.numbering.page_count())
        return layout::region_index(page_num, 0, 0, settings.grid);
    return settings.numbering.first_index(page_num);
}

namespace {

int place_page(pdf::Document& source, int page_num, pdf::OutputDocument& out,
               const ExportSettings& settings, const SliceReports& reports,
               const pdf::PageContentBoxes* boxes, pdf::Document* measure) {
    const std::vector<layout::PlannedSlice> slices =
        plan_source_page(source, page_num, settings, reports, boxes, measure);
    out.strip_outside(settings.options.strip_outside);
    int placed = 0;
    for (const layout::PlannedSlice& slice : slices)
        if (place_slice(source, page_num, slice, out, reports)) ++placed;
    return placed;
}

// Why nothing was written although there were regions to write: every
// placement failed, or no page could be read (counted, with the first reason).
struct Failures {
    int placements = 0;
    int pages = 0;
    std::string first;
};

// `callbacks` with its failure reports counted into `failures` as well.
ExportCallbacks counting(const ExportCallbacks& callbacks, Failures& failures) {
    ExportCallbacks counted = callbacks;
    counted.slices.placement_failed =
        [&failures, report = callbacks.slices.placement_failed](const std::exception& error) {
            if (failures.placements++ == 0 && failures.pages == 0) failures.first = error.what();
            if (report) report(error);
        };
    counted.slices.page_failed = [&failures, report = callbacks.slices.page_failed](
                                     int page_index, const std::exception& error) {
        if (failures.pages++ == 0 && failures.placements == 0) failures.first = error.what();
        if (report) report(page_index, error);
    };
    return counted;
}

// The failure of an export that placed no region.
pdf::PdfError nothing_placed(const Failures& failures) {
    if (failures.placements > 0)
        return pdf::PdfError("none of the " + std::to_string(failures.placements) +
                                 " region(s) could be placed (" + failures.first + ")",
                             pdf::ErrorKind::NothingPlaced);
    if (failures.pages > 0)
        return pdf::PdfError("none of the " + std::to_string(failures.pages) +
                                 " page(s) could be read (" + failures.first + ")",
                             pdf::ErrorKind::NothingPlaced);
    return pdf::PdfError("no region to export", pdf::ErrorKind::NothingToExport);
}

}  // namespace

int export_single_page(pdf::Document& source, int page_num, pdf::OutputDocument& out,
                       const ExportSettings& settings, const SliceReports& reports,
                       pdf::Document* measure) {
    return place_page(source, page_num, out, settings, reports, nullptr, measure);
}

int run_export(pdf::DocumentSlot& source, const ExportJob& job, pdf::OutputDocument& out,
               const ExportCallbacks& reporting) {
    Failures failures;
    const ExportCallbacks callbacks = counting(reporting, failures);
    const int steps = static_cast<int>(job.pages.size());
    int total = 0;
    if (job.settings.options.keep_encryption)
        source.with_open_document([&](pdf::Document& document) { out.keep_encryption(document); });
    bool done = false;
    const std::vector<pdf::PageContentBoxes> boxes = content_boxes(source, job);
    if (job.settings.options.order == ReadingOrder::Booklet) {
        total = run_booklet(source, job, out, callbacks);
        done = true;
    } else if (job.settings.options.strip_outside) {
        done = run_with_prepared_cuts(source, job, out, callbacks, boxes, total);
    }
    // Content boxes the workers could not find are measured here, on a copy.
    const MeasuringCopy measure(source, !done && job.settings.options.trim && boxes.empty());
    for (int step = 0; step < steps && !done; ++step) {
        if (callbacks.stop && callbacks.stop()) throw pdf::PdfError("the export was stopped");
        const int page = job.pages[static_cast<std::size_t>(step)];
        int placed = 0;
        try {
            // One page per step, so the page view and the preview workers
            // never wait longer than one page.
            placed = source.with_open_document([&](pdf::Document& document) {
                return place_page(document, page, out, job.settings, callbacks.slices,
                                  boxes.empty() ? nullptr : &boxes[static_cast<std::size_t>(step)],
                                  measure.get());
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
    // Nothing to export is said only when there was none; regions that
    // all failed are a failure of their own.
    if (total == 0) throw nothing_placed(failures);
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
