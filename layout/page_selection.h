#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A set of pages as the user types it: a comma-separated list of `N`,
// `N-M`, `N-` (N to the end), `last`, `odd` and `even`, pages numbered from
// 1. The selection is kept symbolically, so that a selection made for one
// document means the same on another of a different length (`last` and
// `N-` follow the document it is applied to), and ranges are never
// expanded: naming millions of pages costs as little as naming one.
namespace carvelle::layout {

// The highest page number a selection may name.
inline constexpr int kMaxPageNumber = 1'000'000'000;

// What makes a typed selection unusable (None: it can be used).
enum class PageSelectionProblem {
    None,
    Empty,      // nothing but blanks
    Malformed,  // an item that is none of the forms above (also an empty item: "1,,2")
    Zero,       // page 0: pages are numbered from 1
    Reversed,   // N-M with M < N
    TooLarge,   // a number over kMaxPageNumber
};

struct PageSelectionParse;

class PageSelection {
  public:
    // Inclusive 1-based range; last == kToEnd for `N-`.
    struct Range {
        int first = 1;
        int last = 1;
        friend bool operator==(const Range&, const Range&) = default;
    };
    static constexpr int kToEnd = -1;

    // Names no page.
    PageSelection() = default;

    static PageSelection odd_pages();
    static PageSelection even_pages();
    static PageSelection last_page();
    // Pages first ... last, 1-based inclusive (last may be kToEnd); an empty
    // selection when the range is not valid.
    static PageSelection range(int first, int last);
    // The given 0-based pages in any order, duplicates allowed; neighbouring
    // pages become one range.
    static PageSelection of_pages(const std::vector<int>& pages0);

    // Whether the 0-based page of a document of `page_count` pages is named.
    // Cost: logarithmic in the number of ranges.
    bool contains(int page0, int page_count) const;
    // The 0-based pages named in a document of `page_count` pages, in
    // document order, each once. Cost: linear in the pages listed plus the
    // ranges.
    std::vector<int> pages_in(int page_count) const;
    // How many pages of such a document are named, without listing them.
    std::int64_t count_in(int page_count) const;
    // Whether at least one page of such a document is named.
    bool names_any_page(int page_count) const;
    // The highest page number written (the start of `N-` counts); 0 when
    // only `odd`, `even` or `last` are named.
    int highest_number() const;

    // Adds the pages `other` names.
    PageSelection& add(const PageSelection& other);

    bool is_empty() const { return ranges_.empty() && !odd_ && !even_ && !last_; }

    // The canonical text: the ranges in ascending order (overlapping and
    // touching ones joined), then `odd`, `even`, `last`. Parsing it gives
    // an equal selection; an empty selection gives "".
    std::string to_text() const;

    // Sorted, disjoint, not touching; an open range is the last one.
    const std::vector<Range>& ranges() const { return ranges_; }
    bool odd() const { return odd_; }
    bool even() const { return even_; }
    bool last() const { return last_; }

    friend bool operator==(const PageSelection&, const PageSelection&) = default;

  private:
    friend PageSelectionParse parse_page_selection(std::string_view text);
    // Sorts and joins ranges_.
    void normalize();

    std::vector<Range> ranges_;
    bool odd_ = false;
    bool even_ = false;
    bool last_ = false;
};

struct PageSelectionParse {
    PageSelection selection;  // empty unless problem is None
    PageSelectionProblem problem = PageSelectionProblem::None;
    // The item at fault as typed (cut to at most 40 bytes), for the message.
    std::string item;
    bool ok() const { return problem == PageSelectionProblem::None; }
};

// Reads the typed form. Blanks around items are allowed, the words may be
// in any letter case. Cost: linear in the text's length (plus the sort of
// its ranges), whatever the pages it names.
PageSelectionParse parse_page_selection(std::string_view text);

}  // namespace carvelle::layout
