/*
 * Checks the layout core against itself: the same question is answered in two ways, and a
 * disagreement aborts the process. The input becomes a DocumentLayout, either parsed as a layout
 * file or built from lines of page lists, and both routes end in exercise_document_layout. There
 * each set's page list is checked alone, then the whole layout is laid on each page count, and
 * last its text form is read back. Refused input is dropped without a check.
 */
#include "fuzz/exercise_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "layout/document_layout.h"
#include "layout/layout_file.h"
#include "layout/page_selection.h"

namespace carvelle::fuzzing {
namespace {

using layout::CutLayout;
using layout::DocumentLayout;
using layout::PageSelection;

// 1000 exceeds kMaxCheckedPages, so at that length the calls that answer for one page of a list or
// layout are skipped.
constexpr int kPageCounts[] = {0, 1, 2, 7, 1000};
// Checks that go page by page over every set run on documents this short,
// with this many sets at most.
constexpr int kMaxCheckedPages = 64;
constexpr std::size_t kMaxCheckedSets = 2000;

// Aborts by itself rather than through assert, so the checks also hold in builds that define
// NDEBUG.
void expect(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "layout fuzzer: %s\n", what);
    std::abort();
}

void exercise_selection(const PageSelection& s) {
    const layout::PageSelectionParse again = layout::parse_page_selection(s.to_text());
    // An empty selection has no readable text: the parser must refuse what to_text gives for it.
    expect(s.is_empty() ? !again.ok() : again.ok() && again.selection == s,
           "a page list's text does not read back as the same list");
    for (const int count : kPageCounts) {
        const std::vector<int> listed = s.pages_in(count);
        expect(static_cast<std::int64_t>(listed.size()) == s.count_in(count),
               "listed and counted pages disagree");
        expect(s.names_any_page(count) == !listed.empty(), "names_any_page disagrees");
        if (count > kMaxCheckedPages) continue;
        // Walks the list and the pages in step, which needs ascending pages without repeats. With
        // {1, 3}, next moves on at pages 1 and 3; with {1, 1, 3} it would stick at the second 1
        // and page 3 would count as absent.
        std::size_t next = 0;
        for (int p = 0; p < count; ++p) {
            const bool in = next < listed.size() && listed[next] == p;
            expect(s.contains(p, count) == in, "contains disagrees with the listed pages");
            if (in) ++next;
        }
    }
}

void exercise_document_layout(const DocumentLayout& laid) {
    for (const layout::PageSet& set : laid.sets) exercise_selection(set.pages);
    for (const int count : kPageCounts) {
        const std::vector<int> owners = laid.sets_of_pages(count);
        expect(static_cast<int>(owners.size()) == count, "one owner per page");
        if (count <= kMaxCheckedPages && laid.sets.size() <= kMaxCheckedSets) {
            for (int p = 0; p < count; ++p)
                expect(laid.set_of_page(p, count) == owners[static_cast<std::size_t>(p)],
                       "the set of a page and the sets of all pages disagree");
        }
        const layout::RegionNumbering numbers(laid, count);
        std::vector<CutLayout> per_page;
        per_page.reserve(static_cast<std::size_t>(count));
        std::int64_t total = 0;
        for (int p = 0; p < count; ++p) {
            // A negative owner means that no set claims the page, so the base layout cuts it.
            const int owner = owners[static_cast<std::size_t>(p)];
            const CutLayout& cut =
                owner < 0 ? laid.base : laid.sets[static_cast<std::size_t>(owner)].layout;
            per_page.push_back(cut);
            const int regions = numbers.regions_on_page(p);
            expect(regions == cut.regions(), "region counts disagree");
            // Pages of 2, 1 and 2 regions start at indexes 0, 2 and 3; the total is 5, and
            // locate(5) must find nothing. With no pages, locate(0) must already fail.
            expect(numbers.first_index(p) == total, "region numbering is not a prefix sum");
            const auto first = numbers.locate(total);
            expect(first && first->page0 == p && first->sequence == 1,
                   "a page's first region is found elsewhere");
            total += regions;
        }
        expect(numbers.total() == total, "the region total disagrees");
        expect(!numbers.locate(total), "a region past the end is found");

        // The choices survive a layout that drops every set.
        DocumentLayout plain;
        plain.base = laid.base;
        // Three choices go in whatever the page count, so the result's length has to come from the
        // new layout, not from the list given.
        const layout::RegionStatus carried =
            layout::carry_region_status({false, true, false}, laid, plain, count);
        expect(static_cast<std::int64_t>(carried.size()) ==
                   layout::RegionNumbering(plain, count).total(),
               "carried choices have the wrong length");

        // The readable form of the per-page layouts lays the same cuts.
        const DocumentLayout readable = layout::layout_from_pages(laid.base, per_page);
        const std::vector<int> readable_owners = readable.sets_of_pages(count);
        for (int p = 0; p < count; ++p) {
            const int owner = readable_owners[static_cast<std::size_t>(p)];
            const CutLayout& cut =
                owner < 0 ? readable.base : readable.sets[static_cast<std::size_t>(owner)].layout;
            expect(cut == per_page[static_cast<std::size_t>(p)],
                   "the readable layout cuts a page otherwise");
        }
    }
    const layout::LayoutFileRead again = layout::parse_layout_text(layout::layout_to_text(laid));
    expect(again.ok() && again.layout == laid, "a layout does not read back as written");
}

}  // namespace

void exercise_layout(const std::uint8_t* data, std::size_t size) {
    // Without this, data[0] would be read out of bounds and size - 1 would wrap around.
    if (size == 0) return;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        const layout::LayoutFileRead read = layout::parse_layout_text(text);
        if (read.ok()) exercise_document_layout(read.layout);
        return;
    }
    // One page list per line, each a set; the sets cut alternately whole and
    // in halves, so that their order matters.
    DocumentLayout laid;
    laid.base.lines_h = {0.5};
    std::size_t start = 0;
    while (start <= text.size() && laid.sets.size() < layout::kMaxLayoutSets) {
        // On the last line find returns npos, which min turns into the text's end; start then
        // becomes size + 1 and ends the loop. Text ending in a newline gives one more, empty line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const layout::PageSelectionParse parsed =
            layout::parse_page_selection(text.substr(start, end - start));
        if (parsed.ok()) {
            // Parity counts accepted sets, so a refused line does not shift the alternation.
            // Halves here are split by lines_v and the base by lines_h, so a page given to the
            // wrong owner shows up as a different cut.
            CutLayout cut = laid.sets.size() % 2 == 0 ? CutLayout::whole_page() : CutLayout{};
            if (!cut.whole) cut.lines_v = {0.5};
            laid.sets.push_back(layout::PageSet{parsed.selection, cut});
        }
        start = end + 1;
    }
    exercise_document_layout(laid);
}

}  // namespace carvelle::fuzzing
