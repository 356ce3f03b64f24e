// Every-page gutter detection timing: the whole document, each page drawn
// in a worker's own context and copy of the document, as carvelle-split's
// --auto and the program's detection run it. Prints the time per page, the
// process's peak memory and what was found. Goals: 15 ms a page on vector
// pages (R's reference manual, 2,415 pages), 60 ms a page on 300 dpi scanned
// spreads (bench/scanned_jpeg_spreads.sh makes 40), both on 2 cores; memory
// flat in the page count.
//
// Usage: every_page_bench file.pdf [workers] [rounds]
// workers 0 (the default) is one per core. Each round is a fresh run (the
// workers open the document anew), the median is printed. Run it under
// `taskset -c 0,1` for the 2-core figure, and alternate the documents (ABAB)
// on a shared machine.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gutters/pdf/every_page.h"
#include "platform/allocator.h"

using namespace carvelle;
using Clock = std::chrono::steady_clock;

namespace {

const char* end_name(gutters::DetectionEnd end) {
    switch (end) {
        case gutters::DetectionEnd::Complete:
            return "complete";
        case gutters::DetectionEnd::Stopped:
            return "stopped";
        case gutters::DetectionEnd::OutOfTime:
            return "out of time";
        case gutters::DetectionEnd::OutOfMemory:
            return "out of memory";
        case gutters::DetectionEnd::Unreadable:
            return "unreadable";
    }
    return "?";
}

long peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: every_page_bench file.pdf [workers] [rounds]\n");
        return 2;
    }
    platform::keep_freed_memory_for_reuse();
    const std::string path = argv[1];
    gutters::DetectionBudget budget;
    budget.workers = argc > 2 ? std::atoi(argv[2]) : 0;
    budget.time = std::chrono::minutes(10);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    std::vector<double> times;
    gutters::EveryPageGutters found;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        found = gutters::detect_every_page({path, {}, {}}, budget);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const int pages = static_cast<int>(found.pages.size());
    int with_gutters = 0;
    for (const gutters::PageObservation& p : found.pages) with_gutters += !p.gutters.empty();
    const gutters::DocumentConsensus laid = gutters::agree_on_layout(found.pages);
    std::printf(
        "%s: %d page(s), %s, %d read, %d with gutters; workers %s\n"
        "  every page: %8.0f ms, %6.1f ms a page (median of %d), peak memory %ld MB (MuPDF's %zu "
        "MB)\n"
        "  laid: common %zu vertical %zu horizontal; %d common, %d own, %d whole\n",
        path.c_str(), pages, end_name(found.end), found.read, with_gutters,
        budget.workers > 0 ? argv[2] : "one per core", median, pages > 0 ? median / pages : 0.0,
        rounds, peak_rss_mb(), found.peak_memory_bytes >> 20, laid.common.lines_v.size(),
        laid.common.lines_h.size(), laid.count(gutters::PageChoice::Common),
        laid.count(gutters::PageChoice::Own), laid.count(gutters::PageChoice::Whole));
    return found.end == gutters::DetectionEnd::Complete ? 0 : 1;
}
