#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layout/cut_lines.h"
#include "layout/page_selection.h"
#include "layout/region_grid.h"

// The layout of a whole document: a default cut layout that every page
// follows, and page sets, each a selection of pages with a cut layout of its
// own. A page follows the last set that names it, and the default layout
// when none does. With no page sets every page follows the default layout,
// which is the layout of a document as it has always been.
//
// Region numbering: a region's sequence number counts from 1 within its
// page, row by row, as before. The region export choices stay one
// RegionStatus over the document; a region's place in it (its document-wide
// index) is the sum of the region counts of the pages before its page plus
// its sequence number less one. With no page sets every page has the same
// count, so the index is page * regions_per_page + row * columns + column,
// the formula region_index() has always used. RegionNumbering turns the two
// forms into each other; carry_region_status keeps the choices of the pages
// whose layout an edit did not change.
namespace carvelle::layout {

// How one page is cut.
struct CutLayout {
    std::vector<double> lines_h;  // fractions down from the top
    std::vector<double> lines_v;  // fractions from the left edge
    Axis direction = Axis::Horizontal;
    bool grid = false;  // both line sets are in use (grid mode)
    // No cut: the page is one region whatever the lines say.
    bool whole = false;

    // A layout with whole set and no lines.
    static CutLayout whole_page();
    // The layout a page of this crop size gets when nothing else is known:
    // one cut across the longer side (default_layout_for).
    static CutLayout default_for(double crop_width, double crop_height);

    GridPoints grid_points() const;
    int regions() const { return grid_points().regions_per_page(); }

    friend bool operator==(const CutLayout&, const CutLayout&) = default;
};

struct PageSet {
    PageSelection pages;
    CutLayout layout;
    friend bool operator==(const PageSet&, const PageSet&) = default;
};

struct DocumentLayout {
    CutLayout base;
    std::vector<PageSet> sets;  // later sets win over earlier ones

    bool has_sets() const { return !sets.empty(); }

    // The index in `sets` of the set the 0-based page follows in a document
    // of `page_count` pages, -1 when it follows `base`.
    int set_of_page(int page0, int page_count) const;
    const CutLayout& layout_of_page(int page0, int page_count) const;
    // set_of_page for every page at once, in time linear in the pages plus
    // the sets' ranges (each page is decided once, by the last set naming it).
    std::vector<int> sets_of_pages(int page_count) const;
    // The indices of the sets that name no page of such a document (a
    // layout made for a longer one): they are left in place and ignored.
    std::vector<int> sets_past_end(int page_count) const;

    friend bool operator==(const DocumentLayout&, const DocumentLayout&) = default;
};

// The document-wide region numbering of one document under one layout.
class RegionNumbering {
  public:
    RegionNumbering() = default;
    RegionNumbering(const DocumentLayout& layout, int page_count);

    int page_count() const { return static_cast<int>(first_.size()) - 1; }
    int regions_on_page(int page0) const;
    // The index of the page's first region (page_count(): the total).
    std::int64_t first_index(int page0) const { return first_[static_cast<std::size_t>(page0)]; }
    std::int64_t total() const { return first_.back(); }
    // The index of the region with the 1-based `sequence` on the page; -1
    // when there is no such page or region.
    std::int64_t index_of(int page0, int sequence) const;

    struct Location {
        int page0 = 0;
        int sequence = 1;  // 1-based
        friend bool operator==(const Location&, const Location&) = default;
    };
    // The page and sequence number of a document-wide index; none past the end.
    std::optional<Location> locate(std::int64_t index) const;

  private:
    std::vector<std::int64_t> first_{0};  // page_count + 1 entries
};

// The choices after the layout changed from `before` to `after`: each page
// whose layout is the same in both keeps its choices, the other pages'
// regions are all chosen. The result has as many entries as `after` has
// regions.
RegionStatus carry_region_status(const RegionStatus& status, const DocumentLayout& before,
                                 const DocumentLayout& after, int page_count);

// A readable document layout from a layout per page: `common` becomes the
// default, and the pages whose layout differs from it are grouped by
// layout, one set per distinct layout. Neighbouring pages join into ranges, a
// lone last page is written `last`, and a layout held by the odd (or even)
// pages, apart from pages that hold a layout of their own, becomes an `odd`
// (`even`) set ahead of the others. layout_of_page of the result gives back
// pages[i] for every page i.
DocumentLayout layout_from_pages(const CutLayout& common, const std::vector<CutLayout>& pages);

}  // namespace carvelle::layout
