// Gutter detection timing: one page and a document's 20-page sample, each
// as the program and carvelle-split run it (render under the document lock,
// then analysis), beside the raw MuPDF renders of the same pages at the same
// resolution and the analysis alone. Goals: 50 ms a page, 400 ms a sample.
// Every timed render is of a page not seen before: each round opens the
// document afresh (untimed), since closing a document drops what MuPDF's
// store kept of its pages (fonts, images, decoded streams), and a page drawn
// again would be timed from those.
//
// Usage: gutter_bench [file.pdf] [rounds]
// Without a file it writes a 40-page 2-up test document, and also times
// R-intro.pdf from the R documentation when it is installed. A document of
// 40 scanned spreads, which the sample's goal is set for, comes from
// bench/scanned_spreads.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "exporting/export_runner.h"
#include "gutters/combine.h"
#include "gutters/detect.h"
#include "gutters/pdf/page_gutters.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "platform/allocator.h"
#include "tests/support/multi_up_fixture.h"

using namespace carvelle;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Median of `rounds` runs of `work`, in milliseconds; each run is given a
// document opened just for it, so that the pages it draws are unseen.
template <typename Work>
double median_ms_unseen(const std::string& path, int rounds, Work work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        exporting::OpenedDocument opened = exporting::open_for_export(path);
        const Clock::time_point start = Clock::now();
        work(*opened.session, opened.page_count);
        times.push_back(ms_since(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median of `rounds` runs of `work`, which renders nothing, in milliseconds.
template <typename Work>
double median_ms(int rounds, Work work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        times.push_back(ms_since(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void raw_render(pdf::DocumentSlot& slot, int page) {
    slot.with_open_document([&](pdf::Document& doc) {
        doc.render(page, doc.crop_box(page), gutters::kDetectionDpi / 72.0, 0,
                   gutters::kDetectionMaxPixels);
    });
}

void bench_file(const std::string& path, int rounds) {
    int pages = 0;
    gutters::GreyImage grey;
    {
        exporting::OpenedDocument opened = exporting::open_for_export(path);
        pages = opened.page_count;
        grey = opened.session->with_open_document(
            [](pdf::Document& doc) { return gutters::render_grey_page(doc, 0); });
    }
    const std::vector<int> sample = gutters::sample_pages(pages);

    std::printf("%s: %d page(s), %d sampled, page 1 %d x %d px, unseen pages, medians of %d\n",
                path.c_str(), pages, static_cast<int>(sample.size()), grey.width, grey.height,
                rounds);
    const double page_ms = median_ms_unseen(
        path, rounds, [](pdf::DocumentSlot& slot, int) { gutters::detect_page(slot, 0); });
    const double page_raw =
        median_ms_unseen(path, rounds, [](pdf::DocumentSlot& slot, int) { raw_render(slot, 0); });
    const double analysis = median_ms(rounds, [&] { gutters::detect_page_gutters(grey); });
    const double doc_ms = median_ms_unseen(path, rounds, [](pdf::DocumentSlot& slot, int count) {
        gutters::detect_document(slot, count);
    });
    const double doc_raw = median_ms_unseen(path, rounds, [&](pdf::DocumentSlot& slot, int) {
        for (int page : sample) raw_render(slot, page);
    });
    std::printf(
        "  one page:    detection %7.1f ms  | raw render %7.1f ms, analysis alone %5.1f ms"
        "  (goal <= 50 ms)\n",
        page_ms, page_raw, analysis);
    std::printf(
        "  sample:      detection %7.1f ms  | raw renders %6.1f ms"
        "                       (goal <= 400 ms)\n",
        doc_ms, doc_raw);
    exporting::OpenedDocument opened = exporting::open_for_export(path);
    const gutters::DetectedLayout found =
        gutters::detected_layout(gutters::detect_document(*opened.session, pages));
    std::printf("  found: %zu horizontal, %zu vertical line(s)\n", found.lines_h.size(),
                found.lines_v.size());
}

}  // namespace

int main(int argc, char** argv) {
    // As carvelle and carvelle-split do: page pictures reuse freed memory.
    platform::keep_freed_memory_for_reuse();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (argc > 1) {
        try {
            bench_file(argv[1], rounds);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "gutter_bench: %s: %s\n", argv[1], error.what());
            return 1;
        }
        return 0;
    }
    const std::filesystem::path fixture =
        std::filesystem::temp_directory_path() / "carvelle_gutter_bench.pdf";
    fixtures::write_pdf(fixture, fixtures::multi_up_doc({.vertical = {0.47}}, 40));
    bench_file(fixture.string(), rounds);
    std::filesystem::remove(fixture);
    const char* r_intro = "/usr/share/R/doc/manual/R-intro.pdf";
    if (std::filesystem::exists(r_intro)) bench_file(r_intro, rounds);
    return 0;
}
