/*
 * Turns typed page lists into sorted ranges plus three flags, and answers questions about them for
 * a document of a given length. Parsing and the building functions fill the ranges, and
 * normalize() brings them into ascending order with gaps between them wherever more than one may
 * have been added. The queries depend on that order: they search it, stop at the first range past
 * the document, or combine it with the flags so that a page named twice counts once. Ranges hold
 * 1-based numbers, while the page arguments and page lists are 0-based, so the shift by one
 * happens at those borders.
 */
#include "layout/page_selection.h"

#include <algorithm>
#include <cstddef>

namespace carvelle::layout {

namespace {

constexpr std::size_t kMaxItemEcho = 40;

// A line break is not a blank here, so one inside an item makes the item Malformed.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Only `text` is folded to lower case, and only for ASCII letters, so `word` must be passed in
// lower case.
bool equals_word(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// Reads a page number made of digits only. Malformed for anything else,
// TooLarge past kMaxPageNumber (however many digits), Zero for 0.
PageSelectionProblem read_number(std::string_view text, int& value) {
    if (text.empty()) return PageSelectionProblem::Malformed;
    long long n = 0;
    bool too_large = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return PageSelectionProblem::Malformed;
        // Accumulation stops at the first value over the limit, so n cannot overflow however long
        // the text is. The loop still runs on, because a later non-digit must win: "99999999999x"
        // is Malformed, not TooLarge.
        if (!too_large) {
            n = n * 10 + (c - '0');
            if (n > kMaxPageNumber) too_large = true;
        }
    }
    if (too_large) return PageSelectionProblem::TooLarge;
    if (n == 0) return PageSelectionProblem::Zero;
    value = static_cast<int>(n);
    return PageSelectionProblem::None;
}

// The range's end as a number that sorts an open end after every page.
long long end_of(const PageSelection::Range& range) {
    // The extra 1 makes `5-` reach further than `5-1000000000`, so joining the two keeps the open
    // end.
    return range.last == PageSelection::kToEnd ? static_cast<long long>(kMaxPageNumber) + 1
                                               : range.last;
}

}  // namespace

PageSelection PageSelection::odd_pages() {
    PageSelection s;
    s.odd_ = true;
    return s;
}

PageSelection PageSelection::even_pages() {
    PageSelection s;
    s.even_ = true;
    return s;
}

PageSelection PageSelection::last_page() {
    PageSelection s;
    s.last_ = true;
    return s;
}

PageSelection PageSelection::range(int first, int last) {
    PageSelection s;
    if (first < 1 || first > kMaxPageNumber) return s;
    // kToEnd is -1 and would fail the `last < first` test, so it is exempted first.
    if (last != kToEnd && (last < first || last > kMaxPageNumber)) return s;
    s.ranges_.push_back(Range{first, last});
    return s;
}

PageSelection PageSelection::of_pages(const std::vector<int>& pages0) {
    PageSelection s;
    for (const int page0 : pages0) {
        // Page 999999999 is the highest accepted, since it becomes number 1000000000. Others
        // outside the limits are skipped without affecting the rest.
        if (page0 < 0 || page0 >= kMaxPageNumber) continue;
        s.ranges_.push_back(Range{page0 + 1, page0 + 1});
    }
    s.normalize();
    return s;
}

PageSelection& PageSelection::add(const PageSelection& other) {
    ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
    odd_ = odd_ || other.odd_;
    even_ = even_ || other.even_;
    last_ = last_ || other.last_;
    // The appended ranges may overlap or precede the existing ones, and the queries need them
    // sorted and disjoint.
    normalize();
    return *this;
}

void PageSelection::normalize() {
    std::sort(ranges_.begin(), ranges_.end(),
              [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> joined;
    joined.reserve(ranges_.size());
    for (const Range& r : ranges_) {
        // The + 1 joins ranges that merely touch: after 1-3, a range starting at 4 extends it,
        // while one starting at 5 stays separate. An open range absorbs everything after it, which
        // is why it can only end up last.
        if (!joined.empty() && static_cast<long long>(r.first) <= end_of(joined.back()) + 1) {
            Range& prev = joined.back();
            // A range inside the previous one, such as 2-3 after 1-9, must not shorten it. Copying
            // r.last also carries kToEnd over unchanged.
            if (end_of(r) > end_of(prev)) prev.last = r.last;
        } else {
            joined.push_back(r);
        }
    }
    ranges_ = std::move(joined);
}

bool PageSelection::contains(int page0, int page_count) const {
    if (page0 < 0 || page0 >= page_count) return false;
    const int page = page0 + 1;
    if (odd_ && page % 2 == 1) return true;
    if (even_ && page % 2 == 0) return true;
    if (last_ && page == page_count) return true;
    // The last range starting at or before the page.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), page,
                               [](int p, const Range& r) { return p < r.first; });
    if (it == ranges_.begin()) return false;
    --it;
    // The ranges are disjoint, so if this one ends before the page, no earlier one can reach it.
    return page <= end_of(*it);
}

std::vector<int> PageSelection::pages_in(int page_count) const {
    std::vector<int> pages;
    if (page_count <= 0) return pages;
    // The walk below follows a single parity and would take only the odd pages if both flags were
    // set.
    if (odd_ && even_) {
        pages.reserve(static_cast<std::size_t>(page_count));
        for (int p = 0; p < page_count; ++p) pages.push_back(p);
        return pages;
    }
    // Walks the ranges in order, with the odd or even pages between them,
    // so that each page is visited once and pages are not looked up.
    const int step_parity = odd_ ? 1 : (even_ ? 0 : -1);
    int next = 1;                                   // the next 1-based page not yet decided
    auto parity_pages_until = [&](long long end) {  // pages next ... end - 1
        if (step_parity < 0) {
            next = static_cast<int>(std::min<long long>(end, page_count + 1LL));
            return;
        }
        int p = next;
        if (p % 2 != step_parity) ++p;
        for (; p < end && p <= page_count; p += 2) pages.push_back(p - 1);
        next = static_cast<int>(std::min<long long>(end, page_count + 1LL));
    };
    // With `odd` and 4-6 in 9 pages, the gap before 4 gives pages 1 and 3, the range gives 4, 5
    // and 6, and the final call gives 7 and 9, stored as 0, 2, 3, 4, 5, 6, 8.
    for (const Range& r : ranges_) {
        if (r.first > page_count) break;
        parity_pages_until(r.first);
        const long long end = std::min<long long>(end_of(r), page_count);
        for (long long p = r.first; p <= end; ++p) pages.push_back(static_cast<int>(p - 1));
        next = static_cast<int>(end + 1);
    }
    parity_pages_until(page_count + 1LL);
    // The list is ascending, so its final entry alone tells whether the last page is already
    // there.
    if (last_ && (pages.empty() || pages.back() != page_count - 1)) {
        pages.push_back(page_count - 1);
    }
    return pages;
}

std::int64_t PageSelection::count_in(int page_count) const {
    if (page_count <= 0) return 0;
    if (odd_ && even_) return page_count;
    // Pages of the chosen parity in 1 ... n.
    auto parity_upto = [this](long long n) -> long long {
        if (n <= 0) return 0;
        if (odd_) return (n + 1) / 2;
        if (even_) return n / 2;
        return 0;
    };
    // Starts from the parity pages, then adds what each range brings beyond them. With `odd` and
    // 2-5 in 10 pages: 5 odd pages, plus 4 in the range less the 2 odd ones (3 and 5), gives 7.
    std::int64_t count = parity_upto(page_count);
    // Tracks whether page_count itself is already counted, by parity here or by a range reaching
    // the end below, so that `last` adds at most one.
    bool last_named = odd_ ? page_count % 2 == 1 : (even_ && page_count % 2 == 0);
    for (const Range& r : ranges_) {
        if (r.first > page_count) break;
        const long long end = std::min<long long>(end_of(r), page_count);
        const long long length = end - r.first + 1;
        // Only the pages of the range the parity did not already name.
        count += length - (parity_upto(end) - parity_upto(r.first - 1LL));
        if (end == page_count) last_named = true;
    }
    if (last_ && !last_named) ++count;
    return count;
}

bool PageSelection::names_any_page(int page_count) const {
    if (page_count <= 0) return false;
    if (odd_ || last_) return true;
    if (even_ && page_count >= 2) return true;
    // The first range has the lowest start, so if it begins past the document, all the others do
    // too.
    return !ranges_.empty() && ranges_.front().first <= page_count;
}

int PageSelection::highest_number() const {
    if (ranges_.empty()) return 0;
    const Range& r = ranges_.back();
    return r.last == kToEnd ? r.first : r.last;
}

// The fixed order makes equal selections print alike: "last, 3-4,5,EVEN" is parsed and written
// back as "3-5,even,last".
std::string PageSelection::to_text() const {
    std::string text;
    auto add = [&text](std::string_view item) {
        if (!text.empty()) text += ',';
        text += item;
    };
    for (const Range& r : ranges_) {
        std::string item = std::to_string(r.first);
        if (r.last == kToEnd) {
            item += '-';
        } else if (r.last != r.first) {
            item += '-';
            item += std::to_string(r.last);
        }
        add(item);
    }
    if (odd_) add("odd");
    if (even_) add("even");
    if (last_) add("last");
    return text;
}

PageSelectionParse parse_page_selection(std::string_view text) {
    PageSelectionParse result;
    auto fail = [&result](PageSelectionProblem problem, std::string_view item) {
        result.problem = problem;
        result.item = std::string(item.substr(0, kMaxItemEcho));
        // Items before the faulty one have already been stored, and a failed parse must not hand
        // out a partial selection.
        result.selection = PageSelection();
        return result;
    };
    if (trim(text).empty()) return fail(PageSelectionProblem::Empty, {});

    PageSelection& s = result.selection;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view raw = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::string_view item = trim(raw);
        // A trailing comma also lands here: "1," leaves an empty piece after the comma. The
        // untrimmed piece is echoed because the trimmed one has nothing to show.
        if (item.empty()) return fail(PageSelectionProblem::Malformed, raw);

        if (equals_word(item, "odd")) {
            s.odd_ = true;
        } else if (equals_word(item, "even")) {
            s.even_ = true;
        } else if (equals_word(item, "last")) {
            s.last_ = true;
        } else {
            // Splitting at the first dash leaves any other in the tail, where read_number rejects
            // it: "1-2-3" is Malformed. So is "-5", whose head is empty.
            const std::size_t dash = item.find('-');
            int first = 0;
            const std::string_view head = trim(item.substr(0, dash));
            PageSelectionProblem problem = read_number(head, first);
            if (problem != PageSelectionProblem::None) return fail(problem, item);
            int last = first;
            if (dash != std::string_view::npos) {
                const std::string_view tail = trim(item.substr(dash + 1));
                if (tail.empty()) {
                    last = PageSelection::kToEnd;
                } else {
                    problem = read_number(tail, last);
                    if (problem != PageSelectionProblem::None) return fail(problem, item);
                    if (last < first) return fail(PageSelectionProblem::Reversed, item);
                }
            }
            s.ranges_.push_back(PageSelection::Range{first, last});
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Sorting once after the loop is enough, as nothing reads the ranges while items are still
    // being added.
    s.normalize();
    return result;
}

}  // namespace carvelle::layout
