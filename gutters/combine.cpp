/*
 * Reduces the gutters of several sampled pages to those that a majority shares. Each axis is
 * handled on its own: the gutters go into one list sorted by centre, close neighbours form a
 * cluster, and a cluster backed by enough pages becomes one gutter. Pages without gutters still
 * count in the total, so they weigh against every cluster.
 */
#include "gutters/combine.h"

#include <algorithm>
#include <set>

namespace carvelle::gutters {

namespace {

// Gutters of different pages closer than this (fraction of the page) are one.
constexpr double kSamePlace = 0.02;

struct Found {
    Gutter gutter;
    std::size_t page;
};

// Sorts its own copy. The list must not be empty, which holds here because a cluster starts with
// one gutter.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<Gutter> combine_axis(const std::vector<PageGutters>& pages,
                                 std::vector<Gutter> PageGutters::*axis) {
    std::vector<Found> found;
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (const Gutter& g : pages[p].*axis) found.push_back({g, p});
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.gutter.centre < b.gutter.centre; });

    std::vector<Gutter> kept;
    for (std::size_t i = 0; i < found.size();) {
        // A cluster: neighbours no farther apart than kSamePlace.
        std::size_t j = i + 1;
        // Each gutter is compared with the one before it, not with the first, so 0.48, 0.495 and
        // 0.51 form one cluster although its ends are 0.03 apart.
        while (j < found.size() &&
               found[j].gutter.centre - found[j - 1].gutter.centre <= kSamePlace)
            ++j;
        // A set, so that a page with two gutters in the cluster still has one vote.
        std::set<std::size_t> agreeing;
        std::vector<double> centre, width, confidence;
        int shadows = 0;
        for (std::size_t k = i; k < j; ++k) {
            agreeing.insert(found[k].page);
            centre.push_back(found[k].gutter.centre);
            width.push_back(found[k].gutter.width);
            confidence.push_back(found[k].gutter.confidence);
            shadows += found[k].gutter.shadow;
        }
        if (2 * agreeing.size() > pages.size()) {
            Gutter g;
            g.centre = median(centre);
            g.width = median(width);
            // Scaled by the share of pages that agree: a median of 0.8 on 3 of 4 pages gives 0.6.
            g.confidence = median(confidence) * agreeing.size() / pages.size();
            g.shadow = 2 * shadows > static_cast<int>(j - i);
            kept.push_back(g);
        }
        i = j;
    }
    return kept;
}

}  // namespace

std::vector<int> sample_pages(int page_count, int max_pages) {
    std::vector<int> pages;
    if (page_count <= 0 || max_pages <= 0) return pages;
    const int n = std::min(page_count, max_pages);
    // Since n never exceeds page_count, the indexes are distinct and in range: 50 pages and 20
    // samples give 0, 2, 5, 7 and so on up to 47. The product is widened first so that it cannot
    // overflow an int.
    for (int k = 0; k < n; ++k)
        pages.push_back(static_cast<int>(static_cast<long long>(k) * page_count / n));
    return pages;
}

PageGutters combine_pages(const std::vector<PageGutters>& pages) {
    if (pages.empty()) return {};
    PageGutters result;
    result.vertical = combine_axis(pages, &PageGutters::vertical);
    result.horizontal = combine_axis(pages, &PageGutters::horizontal);
    return result;
}

}  // namespace carvelle::gutters
