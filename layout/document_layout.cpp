#include "layout/document_layout.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <tuple>

namespace carvelle::layout {

namespace {

// The free pages of one parity (0-based pages q, q + 2, q + 4 ...), so that
// claiming a run of pages skips those already claimed: next_[k] leads to
// the first free slot at or after slot k (slot k is page 2k + q).
class FreeSlots {
  public:
    FreeSlots(int parity, int page_count)
        : parity_(parity), next_(static_cast<std::size_t>(slots(parity, page_count)) + 1) {
        for (std::size_t k = 0; k < next_.size(); ++k) next_[k] = static_cast<int>(k);
    }

    // Gives every free page of this parity in first0 ... last0 to `owner_id`.
    void claim(int first0, int last0, int owner_id, std::vector<int>& owner) {
        if (last0 < first0) return;
        int k = (first0 - parity_ + 1) / 2;  // first slot with page >= first0
        if (first0 < parity_) k = 0;
        const int end_slot = (last0 - parity_) / 2;  // last slot with page <= last0
        if (last0 < parity_) return;
        for (k = find(k); k <= end_slot && k < size(); k = find(k + 1)) {
            owner[static_cast<std::size_t>(2 * k + parity_)] = owner_id;
            next_[static_cast<std::size_t>(k)] = k + 1;
        }
    }

  private:
    static int slots(int parity, int page_count) { return (page_count - parity + 1) / 2; }
    int size() const { return static_cast<int>(next_.size()) - 1; }
    int find(int k) {
        int root = k;
        while (next_[static_cast<std::size_t>(root)] != root) {
            root = next_[static_cast<std::size_t>(root)];
        }
        while (next_[static_cast<std::size_t>(k)] != root) {
            const int up = next_[static_cast<std::size_t>(k)];
            next_[static_cast<std::size_t>(k)] = root;
            k = up;
        }
        return root;
    }

    int parity_;
    std::vector<int> next_;
};

// An order on layouts, to group the pages that share one.
struct LayoutLess {
    bool operator()(const CutLayout& a, const CutLayout& b) const {
        return std::tie(a.whole, a.grid, a.direction, a.lines_h, a.lines_v) <
               std::tie(b.whole, b.grid, b.direction, b.lines_h, b.lines_v);
    }
};

}  // namespace

CutLayout CutLayout::whole_page() {
    CutLayout layout;
    layout.whole = true;
    return layout;
}

CutLayout CutLayout::default_for(double crop_width, double crop_height) {
    const DefaultLayout d = default_layout_for(crop_width, crop_height);
    CutLayout layout;
    layout.direction = d.split_mode;
    layout.lines_h = d.lines_h;
    layout.lines_v = d.lines_v;
    return layout;
}

GridPoints CutLayout::grid_points() const {
    if (whole) return get_grid_points({}, {});
    return get_grid_points(lines_h, lines_v);
}

int DocumentLayout::set_of_page(int page0, int page_count) const {
    for (std::size_t i = sets.size(); i-- > 0;) {
        if (sets[i].pages.contains(page0, page_count)) return static_cast<int>(i);
    }
    return -1;
}

const CutLayout& DocumentLayout::layout_of_page(int page0, int page_count) const {
    const int set = set_of_page(page0, page_count);
    return set < 0 ? base : sets[static_cast<std::size_t>(set)].layout;
}

std::vector<int> DocumentLayout::sets_of_pages(int page_count) const {
    std::vector<int> owner(static_cast<std::size_t>(std::max(page_count, 0)), -1);
    if (page_count <= 0 || sets.empty()) return owner;
    // Later sets win, so the sets are taken last first and each page goes
    // to the first set that claims it.
    FreeSlots even0(0, page_count);  // pages 1, 3, 5 ... (0-based even)
    FreeSlots odd0(1, page_count);   // pages 2, 4, 6 ...
    for (std::size_t i = sets.size(); i-- > 0;) {
        const PageSelection& pages = sets[i].pages;
        const int id = static_cast<int>(i);
        if (pages.odd()) even0.claim(0, page_count - 1, id, owner);
        if (pages.even()) odd0.claim(0, page_count - 1, id, owner);
        if (pages.last()) {
            even0.claim(page_count - 1, page_count - 1, id, owner);
            odd0.claim(page_count - 1, page_count - 1, id, owner);
        }
        for (const PageSelection::Range& r : pages.ranges()) {
            if (r.first > page_count) break;
            const int last0 =
                r.last == PageSelection::kToEnd ? page_count - 1 : std::min(r.last, page_count) - 1;
            even0.claim(r.first - 1, last0, id, owner);
            odd0.claim(r.first - 1, last0, id, owner);
        }
    }
    return owner;
}

std::vector<int> DocumentLayout::sets_past_end(int page_count) const {
    std::vector<int> past;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        if (!sets[i].pages.names_any_page(page_count)) past.push_back(static_cast<int>(i));
    }
    return past;
}

RegionNumbering::RegionNumbering(const DocumentLayout& layout, int page_count) {
    const int count = std::max(page_count, 0);
    first_.assign(static_cast<std::size_t>(count) + 1, 0);
    const std::vector<int> owner = layout.sets_of_pages(count);
    const int base_regions = layout.base.regions();
    std::vector<int> set_regions;
    set_regions.reserve(layout.sets.size());
    for (const PageSet& set : layout.sets) set_regions.push_back(set.layout.regions());
    for (int p = 0; p < count; ++p) {
        const int set = owner[static_cast<std::size_t>(p)];
        const int regions = set < 0 ? base_regions : set_regions[static_cast<std::size_t>(set)];
        first_[static_cast<std::size_t>(p) + 1] = first_[static_cast<std::size_t>(p)] + regions;
    }
}

int RegionNumbering::regions_on_page(int page0) const {
    if (page0 < 0 || page0 >= page_count()) return 0;
    const auto p = static_cast<std::size_t>(page0);
    return static_cast<int>(first_[p + 1] - first_[p]);
}

std::int64_t RegionNumbering::index_of(int page0, int sequence) const {
    if (sequence < 1 || sequence > regions_on_page(page0)) return -1;
    return first_[static_cast<std::size_t>(page0)] + sequence - 1;
}

std::optional<RegionNumbering::Location> RegionNumbering::locate(std::int64_t index) const {
    if (index < 0 || index >= total()) return std::nullopt;
    // The last page whose first region is at or before the index; pages with
    // no regions cannot occur (every page has at least one).
    const auto it = std::upper_bound(first_.begin(), first_.end(), index);
    const auto page = static_cast<int>(it - first_.begin()) - 1;
    return Location{page, static_cast<int>(index - first_[static_cast<std::size_t>(page)]) + 1};
}

RegionStatus carry_region_status(const RegionStatus& status, const DocumentLayout& before,
                                 const DocumentLayout& after, int page_count) {
    const RegionNumbering old_numbers(before, page_count);
    const RegionNumbering new_numbers(after, page_count);
    const std::vector<int> old_sets = before.sets_of_pages(page_count);
    const std::vector<int> new_sets = after.sets_of_pages(page_count);
    RegionStatus carried(static_cast<std::size_t>(new_numbers.total()), true);
    auto layout_of = [](const DocumentLayout& layout, int set) -> const CutLayout& {
        return set < 0 ? layout.base : layout.sets[static_cast<std::size_t>(set)].layout;
    };
    for (int p = 0; p < page_count; ++p) {
        const auto pi = static_cast<std::size_t>(p);
        if (!(layout_of(before, old_sets[pi]) == layout_of(after, new_sets[pi]))) continue;
        const std::int64_t from = old_numbers.first_index(p);
        const std::int64_t to = new_numbers.first_index(p);
        for (int k = 0; k < new_numbers.regions_on_page(p); ++k) {
            carried[static_cast<std::size_t>(to + k)] = is_region_chosen(status, from + k);
        }
    }
    return carried;
}

DocumentLayout layout_from_pages(const CutLayout& common, const std::vector<CutLayout>& pages) {
    DocumentLayout result;
    result.base = common;
    const int count = static_cast<int>(pages.size());

    // The pages of each layout other than the common one, in page order.
    std::map<CutLayout, std::vector<int>, LayoutLess> groups;
    std::vector<bool> own(pages.size(), false);
    for (int p = 0; p < count; ++p) {
        const CutLayout& layout = pages[static_cast<std::size_t>(p)];
        if (layout == common) continue;
        groups[layout].push_back(p);
        own[static_cast<std::size_t>(p)] = true;
    }

    // A group can be written as all pages of one parity (0-based parity
    // `q`) when its pages all have it and every other page of that parity
    // holds a layout of its own, which a later set then gives it.
    auto fits_parity = [&](const std::vector<int>& group, int q) {
        if (group.size() < 2) return false;
        for (const int p : group) {
            if (p % 2 != q) return false;
        }
        for (int p = q; p < count; p += 2) {
            if (!own[static_cast<std::size_t>(p)]) return false;
        }
        return true;
    };
    const std::vector<int>* parity_group[2] = {nullptr, nullptr};
    for (const auto& [layout, group] : groups) {
        for (int q = 0; q < 2; ++q) {
            if (fits_parity(group, q) &&
                (parity_group[q] == nullptr || group.size() > parity_group[q]->size())) {
                parity_group[q] = &group;
            }
        }
    }

    // Parity sets first (0-based even pages are the odd page numbers).
    std::vector<PageSet> listed;
    for (int q = 0; q < 2; ++q) {
        if (parity_group[q] == nullptr) continue;
        const CutLayout& layout = pages[static_cast<std::size_t>(parity_group[q]->front())];
        result.sets.push_back(
            PageSet{q == 0 ? PageSelection::odd_pages() : PageSelection::even_pages(), layout});
    }
    for (const auto& [layout, group] : groups) {
        if (&group == parity_group[0] || &group == parity_group[1]) continue;
        std::vector<int> numbered = group;
        bool lone_last = false;
        if (numbered.back() == count - 1 &&
            (numbered.size() == 1 || numbered[numbered.size() - 2] != count - 2)) {
            lone_last = true;
            numbered.pop_back();
        }
        PageSelection selection = PageSelection::of_pages(numbered);
        if (lone_last) selection.add(PageSelection::last_page());
        listed.push_back(PageSet{std::move(selection), layout});
    }
    // Listed sets in the order of their first pages; they name disjoint pages.
    std::sort(listed.begin(), listed.end(), [&](const PageSet& a, const PageSet& b) {
        const auto first = [&](const PageSet& s) {
            return s.pages.ranges().empty() ? count : s.pages.ranges().front().first;
        };
        return first(a) < first(b);
    });
    for (PageSet& set : listed) result.sets.push_back(std::move(set));
    return result;
}

}  // namespace carvelle::layout
