// Links and outline through an export: a large manual cut in two (one
// horizontal line at the middle) and one page of it alone, each exported
// with and without carrying its navigation over, all four in turn, median
// time of each (after two untimed rounds of each, with the program's
// allocator settings). The output is then
// read back: outline entries with titles and destinations inside a slice of
// their source page, link annotations, and internal links whose destination
// lies inside a slice of a page their source page links to; and the
// transfer's own count of source links carried (at least one copy each).
//
// Usage: navigation_bench [file.pdf] [rounds]
// The file defaults to R's reference manual (Debian package r-doc-pdf).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "exporting/export_runner.h"
#include "layout/region_grid.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/mupdf_util.h"
#include "pdf/navigation_transfer.h"
#include "pdf/output_document.h"
#include "platform/allocator.h"

#ifdef __linux__
#include <sched.h>
#endif

using namespace carvelle;
using pdf::detail::guarded;
using Clock = std::chrono::steady_clock;

namespace {

struct Run {
    double seconds = 0;
    double cpu_seconds = 0;  // of this process: less swayed by other load on the machine
    std::vector<pdf::SlicePlacement> placements;
};

// One export of a freshly opened document (opening not timed), so that no
// run profits from objects an earlier one parsed.
Run export_once(const std::string& input, exporting::ExportJob job, bool navigation) {
    exporting::OpenedDocument opened = exporting::open_for_export(input);
    pdf::DocumentSlot& slot = *opened.session;
    job.settings.transfer_navigation = navigation;
    Run run;
    {
        pdf::OutputDocument out;
        const auto start = Clock::now();
        const std::clock_t cpu_start = std::clock();
        exporting::run_export(slot, job, out);
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        run.cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        run.placements = out.placements();
    }
    return run;
}

// The transfer's own counts, from an untimed export of the same job.
pdf::NavigationCounts transfer_counts(const std::string& input, const exporting::ExportJob& job) {
    exporting::OpenedDocument opened = exporting::open_for_export(input);
    pdf::DocumentSlot& slot = *opened.session;
    pdf::NavigationCounts counts;
    {
        pdf::OutputDocument out;
        for (int page : job.pages) {
            slot.with_open_document([&](pdf::Document& document) {
                exporting::export_single_page(document, page, out, job.settings);
            });
        }
        counts = pdf::transfer_navigation(slot, job.pages, out);
    }
    return counts;
}

// Source side, read through MuPDF's own link and outline loaders: for each
// page the set of pages its internal links lead to, the link count, and the
// destination page of every outline entry in preorder (-1: none).
struct SourceNavigation {
    std::vector<std::set<int>> link_targets;
    int links = 0;
    int internal_links = 0;
    std::vector<int> outline_pages;
};

void walk_outline(fz_outline* item, std::vector<int>& pages) {
    for (; item != nullptr; item = item->next) {
        pages.push_back(item->uri != nullptr && item->uri[0] == '#' ? item->page.page : -1);
        walk_outline(item->down, pages);
    }
}

SourceNavigation read_source(pdf::Document& document) {
    fz_context* ctx = pdf::thread_context();
    pdf_document* doc = document.raw();
    SourceNavigation nav;
    const int pages = document.page_count();
    nav.link_targets.resize(static_cast<std::size_t>(pages));
    guarded(ctx, [&] {
        pdf_load_page_tree(ctx, doc);
        fz_outline* outline = fz_load_outline(ctx, &doc->super);
        walk_outline(outline, nav.outline_pages);
        fz_drop_outline(ctx, outline);
        for (int p = 0; p < pages; ++p) {
            fz_page* page = fz_load_page(ctx, &doc->super, p);
            fz_link* links = fz_load_links(ctx, page);
            for (fz_link* link = links; link != nullptr; link = link->next) {
                ++nav.links;
                if (link->uri == nullptr || link->uri[0] != '#') continue;
                ++nav.internal_links;
                float x = 0, y = 0;
                const fz_location at = fz_resolve_link(ctx, &doc->super, link->uri, &x, &y);
                if (at.page >= 0) nav.link_targets[static_cast<std::size_t>(p)].insert(at.page);
            }
            fz_drop_link(ctx, links);
            fz_drop_page(ctx, page);
        }
        pdf_drop_page_tree(ctx, doc);
    });
    return nav;
}

// The cores this process may run on (as taskset leaves them).
unsigned cores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Wall and processor times of one job's runs without and with navigation.
struct Timings {
    std::vector<double> wall[2], cpu[2];
    void add(bool navigation, const Run& run) {
        wall[navigation].push_back(run.seconds);
        cpu[navigation].push_back(run.cpu_seconds);
    }
    void print(const char* job) const {
        const double without = median(wall[0]), with = median(wall[1]);
        std::printf("%-12s without links/outline: %8.4f s  (best %.4f s)\n", job, without,
                    *std::min_element(wall[0].begin(), wall[0].end()));
        std::printf("%-12s with links/outline:    %8.4f s  (best %.4f s)  %.3fx\n", job, with,
                    *std::min_element(wall[1].begin(), wall[1].end()), with / without);
        std::printf("%-12s processor time, without / with: %.4f s / %.4f s  %.3fx\n", job,
                    median(cpu[0]), median(cpu[1]), median(cpu[1]) / median(cpu[0]));
    }
};

bool inside(const layout::Rect& area, double x, double y) {
    constexpr double e = 0.01;
    return x >= area.x0 - e && x <= area.x1 + e && y >= area.y0 - e && y <= area.y1 + e;
}

struct OutputCheck {
    int outline_entries = 0;
    int outline_titled = 0;
    int outline_with_destination = 0;
    int outline_on_source_page = 0;   // destination inside a slice of the entry's source page
    int outline_matching_source = 0;  // and the source had a destination there
    int links = 0;
    int internal_links = 0;
    int internal_good = 0;
};

// Output side, read raw: destinations are [page /XYZ x y zoom] or [page /Fit].
OutputCheck check_output(const std::string& path, const std::vector<pdf::SlicePlacement>& placed,
                         const SourceNavigation& source) {
    fz_context* ctx = pdf::thread_context();
    OutputCheck check;
    std::unordered_map<int, int> page_of_object;
    std::map<int, const pdf::SlicePlacement*> slice_of_page;
    for (const pdf::SlicePlacement& s : placed) slice_of_page[s.target_page] = &s;

    // A destination's slice when its point lies inside the slice (or it has
    // no point); null otherwise.
    const auto slice_at = [&](pdf_obj* dest) -> const pdf::SlicePlacement* {
        const int num = pdf_to_num(ctx, pdf_array_get(ctx, dest, 0));
        const auto page = page_of_object.find(num);
        if (page == page_of_object.end()) return nullptr;
        const auto slice = slice_of_page.find(page->second);
        if (slice == slice_of_page.end()) return nullptr;
        if (pdf_name_eq(ctx, pdf_array_get(ctx, dest, 1), PDF_NAME(XYZ)) &&
            !inside(slice->second->area, pdf_to_real(ctx, pdf_array_get(ctx, dest, 2)),
                    pdf_to_real(ctx, pdf_array_get(ctx, dest, 3))))
            return nullptr;
        return slice->second;
    };

    pdf_document* doc = nullptr;
    guarded(ctx, [&] { doc = pdf_open_document(ctx, path.c_str()); });
    std::vector<pdf_obj*> stack;
    guarded(ctx, [&] {
        pdf_obj* kids = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages/Kids");
        for (int i = 0; i < pdf_array_len(ctx, kids); ++i)
            page_of_object[pdf_to_num(ctx, pdf_array_get(ctx, kids, i))] = i;
        for (int i = 0; i < pdf_array_len(ctx, kids); ++i) {
            pdf_obj* annots = pdf_dict_get(ctx, pdf_array_get(ctx, kids, i), PDF_NAME(Annots));
            const auto from = slice_of_page.find(i);
            for (int k = 0; k < pdf_array_len(ctx, annots); ++k) {
                pdf_obj* annot = pdf_array_get(ctx, annots, k);
                ++check.links;
                pdf_obj* dest = pdf_dict_get(ctx, annot, PDF_NAME(Dest));
                if (dest == nullptr) continue;
                ++check.internal_links;
                const pdf::SlicePlacement* to = slice_at(dest);
                if (to != nullptr && from != slice_of_page.end() &&
                    source.link_targets[static_cast<std::size_t>(from->second->source_page)].count(
                        to->source_page) > 0)
                    ++check.internal_good;
            }
        }
        // The outline in preorder, beside the source's.
        pdf_obj* item = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Outlines/First");
        while (item != nullptr || !stack.empty()) {
            if (item == nullptr) {
                item = pdf_dict_get(ctx, stack.back(), PDF_NAME(Next));
                stack.pop_back();
                continue;
            }
            const std::size_t index = static_cast<std::size_t>(check.outline_entries++);
            if (pdf_to_str_len(ctx, pdf_dict_get(ctx, item, PDF_NAME(Title))) > 0)
                ++check.outline_titled;
            if (pdf_obj* dest = pdf_dict_get(ctx, item, PDF_NAME(Dest))) {
                ++check.outline_with_destination;
                const pdf::SlicePlacement* to = slice_at(dest);
                if (to != nullptr && index < source.outline_pages.size()) {
                    ++check.outline_on_source_page;
                    if (source.outline_pages[index] == to->source_page)
                        ++check.outline_matching_source;
                }
            }
            if (pdf_obj* child = pdf_dict_get(ctx, item, PDF_NAME(First))) {
                stack.push_back(item);
                item = child;
            } else {
                item = pdf_dict_get(ctx, item, PDF_NAME(Next));
            }
        }
    });
    guarded(ctx, [&] { pdf_drop_document(ctx, doc); });
    return check;
}

}  // namespace

int main(int argc, char** argv) {
    // As carvelle-split and the program run their exports.
    platform::keep_freed_memory_for_reuse();
    const std::string input = argc > 1 ? argv[1] : "/usr/share/R/doc/manual/refman.pdf";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (!std::filesystem::exists(input)) {
        std::fprintf(stderr, "navigation_bench: cannot read %s (install r-doc-pdf)\n",
                     input.c_str());
        return 1;
    }
    try {
        exporting::OpenedDocument opened = exporting::open_for_export(input);
        pdf::DocumentSlot& slot = *opened.session;
        exporting::ExportJob job;
        for (int p = 0; p < opened.page_count; ++p) job.pages.push_back(p);
        job.settings.grid = layout::get_grid_points({0.5}, {});
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        job.output_path = (folder / "navigation_bench_out.pdf").string();

        // The single-page export: one page from the middle of the document,
        // with no cut, so that the fixed costs of the navigation show.
        exporting::ExportJob single = job;
        single.pages = {opened.page_count / 2};
        single.settings.grid = layout::get_grid_points({}, {});
        single.output_path = (folder / "navigation_bench_single.pdf").string();

        // Untimed: the first rounds of a process grow its heap (page faults
        // that later rounds and a running program do not pay).
        for (int round = 0; round < 2; ++round) {
            export_once(input, job, false);
            export_once(input, job, true);
            export_once(input, single, false);
            export_once(input, single, true);
        }
        // Both jobs in turn (without, with, without, with ...), so that a
        // change in the machine's load falls on all four alike.
        Timings cut, one;
        Run with;
        for (int round = 0; round < rounds; ++round) {
            cut.add(false, export_once(input, job, false));
            Run run = export_once(input, job, true);
            cut.add(true, run);
            with = std::move(run);
            one.add(false, export_once(input, single, false));
            one.add(true, export_once(input, single, true));
        }

        const pdf::NavigationCounts counts = transfer_counts(input, job);
        const SourceNavigation source =
            slot.with_open_document([](pdf::Document& document) { return read_source(document); });
        const OutputCheck out = check_output(job.output_path, with.placements, source);
        std::filesystem::remove(job.output_path);
        std::filesystem::remove(single.output_path);

        std::printf(
            "input: %s (%d pages), cut in two: %zu slices; single page: page %d; "
            "median of %d rounds, %u cores\n",
            input.c_str(), opened.page_count, with.placements.size(), single.pages.front() + 1,
            rounds, cores());
        cut.print("cut in two");
        one.print("single page");
        std::printf(
            "outline entries: source %zu, output %d (titled %d, with destination %d, "
            "inside a slice %d, on the source's page %d)\n",
            source.outline_pages.size(), out.outline_entries, out.outline_titled,
            out.outline_with_destination, out.outline_on_source_page, out.outline_matching_source);
        std::printf(
            "link annotations: source %d (internal %d), output %d (%.1f%% of source); "
            "internal %d, inside a slice of a page the source links to %d\n",
            source.links, source.internal_links, out.links,
            100.0 * out.links / std::max(1, source.links), out.internal_links, out.internal_good);
        std::printf(
            "source link annotations carried: %d of %d (%.1f%%); outline entries written: %d\n",
            counts.links_carried, source.links,
            100.0 * counts.links_carried / std::max(1, source.links), counts.outline_entries);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "navigation_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
