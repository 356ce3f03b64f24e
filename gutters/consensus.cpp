#include "gutters/consensus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

namespace carvelle::gutters {

namespace {

// Gutters of different pages closer than this (fraction of the page) lie
// together.
constexpr double kSamePlace = 0.02;
// Pages whose sizes differ by at most this fraction are of one size.
constexpr double kSameSize = 0.02;
// How many pages of the same parity on each side a low-confidence gutter
// looks at.
constexpr int kParityNeighbours = 2;

using Shape = std::pair<std::size_t, std::size_t>;  // vertical, horizontal gutter counts

Shape shape_of(const PageGutters& g) {
    return {g.vertical.size(), g.horizontal.size()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The common place of one line from the pages' positions of it, in page
// order: the median of all, or of the largest run of positions that lie
// together when it holds a third of them or more. Ties go to the run of the
// first page.
double common_place(const std::vector<double>& in_page_order) {
    std::vector<double> sorted = in_page_order;
    std::sort(sorted.begin(), sorted.end());
    std::size_t best_start = 0, best_size = 0;
    const double first = in_page_order.front();
    bool best_has_first = false;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i + 1;
        while (j < sorted.size() && sorted[j] - sorted[j - 1] <= kOwnLayoutTolerance) ++j;
        const bool has_first = first >= sorted[i] && first <= sorted[j - 1];
        if (j - i > best_size || (j - i == best_size && has_first && !best_has_first)) {
            best_start = i;
            best_size = j - i;
            best_has_first = has_first;
        }
        i = j;
    }
    if (3 * best_size >= sorted.size())
        return median({sorted.begin() + static_cast<std::ptrdiff_t>(best_start),
                       sorted.begin() + static_cast<std::ptrdiff_t>(best_start + best_size)});
    return median(sorted);
}

bool same_size(const PageObservation& a, double width, double height) {
    return std::abs(a.width - width) <= kSameSize * width &&
           std::abs(a.height - height) <= kSameSize * height;
}

bool within(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > kOwnLayoutTolerance + 1e-9) return false;
    return true;
}

// Moves the low-confidence gutters of the pages of `shape` to the median of
// the same gutter on their confident neighbours of the same parity.
void snap_to_parity(std::vector<PageGutters>& gutters, const std::vector<char>& has_shape) {
    const std::vector<PageGutters> seen = gutters;
    const int n = static_cast<int>(gutters.size());
    auto snap_axis = [&](int p, std::vector<Gutter> PageGutters::*axis) {
        std::vector<Gutter>& lines = gutters[p].*axis;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].confidence >= kLowConfidence) continue;
            std::vector<double> near;
            for (int step : {-2, 2}) {
                int found = 0;
                for (int q = p + step; q >= 0 && q < n && found < kParityNeighbours; q += step) {
                    if (!has_shape[q]) continue;
                    const Gutter& other = (seen[q].*axis)[k];
                    if (other.confidence < kLowConfidence) continue;
                    near.push_back(other.centre);
                    ++found;
                }
            }
            if (!near.empty()) lines[k].centre = median(near);
        }
    };
    for (int p = 0; p < n; ++p) {
        if (!has_shape[p]) continue;
        snap_axis(p, &PageGutters::vertical);
        snap_axis(p, &PageGutters::horizontal);
    }
}

// The most places that lie together, neighbours no farther apart than
// kSamePlace.
std::size_t largest_group(std::vector<double> places) {
    std::sort(places.begin(), places.end());
    std::size_t best = 0;
    for (std::size_t i = 0; i < places.size();) {
        std::size_t j = i + 1;
        while (j < places.size() && places[j] - places[j - 1] <= kSamePlace) ++j;
        best = std::max(best, j - i);
        i = j;
    }
    return best;
}

// Whether every gutter of the page is clear: a spine's shadow, or blank
// paper wide enough against the page's margins. A page without gutters
// has none to be clear.
bool clear(const PageGutters& g) {
    if (g.empty()) return false;
    for (const auto* axis : {&g.vertical, &g.horizontal})
        for (const Gutter& gutter : *axis)
            if (!gutter.shadow && gutter.confidence < kClearGutter) return false;
    return true;
}

}  // namespace

int DocumentConsensus::count(PageChoice choice) const {
    return static_cast<int>(std::count_if(pages.begin(), pages.end(),
                                          [&](const PageLayout& p) { return p.choice == choice; }));
}

DocumentConsensus agree_on_layout(const std::vector<PageObservation>& pages) {
    DocumentConsensus result;
    const std::size_t n = pages.size();
    result.pages.resize(n);

    // The size most pages have, in whole points.
    std::map<std::pair<long, long>, int> sizes;
    for (const PageObservation& p : pages)
        if (p.read) ++sizes[{std::lround(p.width), std::lround(p.height)}];
    double main_width = 0, main_height = 0;
    int main_count = 0;
    for (const auto& [size, count] : sizes)
        if (count > main_count) {
            main_count = count;
            main_width = static_cast<double>(size.first);
            main_height = static_cast<double>(size.second);
        }

    // The shape most pages with gutters share; the pages without any decide
    // only when they are the majority.
    std::map<Shape, int> shapes;
    int read = 0, blank = 0;
    for (const PageObservation& p : pages) {
        if (!p.read) continue;
        ++read;
        if (p.gutters.empty())
            ++blank;
        else
            ++shapes[shape_of(p.gutters)];
    }
    Shape common_shape{0, 0};
    int shape_count = 0;
    for (const PageObservation& p : pages) {  // ties: the first page's shape
        if (!p.read || p.gutters.empty()) continue;
        const int count = shapes[shape_of(p.gutters)];
        if (count > shape_count) {
            shape_count = count;
            common_shape = shape_of(p.gutters);
        }
    }
    bool any_common = shape_count > 0 && 2 * blank <= read;
    // The pages of that shape must also agree on where its lines are: a
    // third of them or more in one group of places (a drift from page to
    // page, or odd and even pages, each make such groups); the spaces
    // between sections of text pages lie anywhere.
    for (auto axis : {&PageGutters::vertical, &PageGutters::horizontal}) {
        const std::size_t lines =
            axis == &PageGutters::vertical ? common_shape.first : common_shape.second;
        for (std::size_t k = 0; any_common && k < lines; ++k) {
            std::vector<double> places;
            for (const PageObservation& p : pages)
                if (p.read && !p.gutters.empty() && shape_of(p.gutters) == common_shape)
                    places.push_back((p.gutters.*axis)[k].centre);
            any_common = 3 * largest_group(places) >= places.size();
        }
    }

    std::vector<PageGutters> gutters(n);
    std::vector<char> has_shape(n, 0);
    for (std::size_t p = 0; p < n; ++p) {
        if (!pages[p].read) continue;
        gutters[p] = pages[p].gutters;
        has_shape[p] = any_common && !gutters[p].empty() && shape_of(gutters[p]) == common_shape;
    }
    snap_to_parity(gutters, has_shape);

    if (any_common) {
        auto common_axis = [&](std::vector<Gutter> PageGutters::*axis, std::size_t count) {
            std::vector<Gutter> lines(count);
            for (std::size_t k = 0; k < count; ++k) {
                std::vector<double> places;
                for (std::size_t p = 0; p < n; ++p)
                    if (has_shape[p]) places.push_back((gutters[p].*axis)[k].centre);
                lines[k].centre = common_place(places);
            }
            return lines;
        };
        PageGutters common;
        common.vertical = common_axis(&PageGutters::vertical, common_shape.first);
        common.horizontal = common_axis(&PageGutters::horizontal, common_shape.second);
        result.common = detected_layout(common);
    }

    for (std::size_t p = 0; p < n; ++p) {
        PageLayout& out = result.pages[p];
        if (!pages[p].read) continue;  // Common
        if (!has_shape[p] && !clear(gutters[p])) gutters[p] = {};
        if (gutters[p].empty()) {
            if (!result.common.empty() && !same_size(pages[p], main_width, main_height))
                out.choice = PageChoice::Whole;
            continue;
        }
        const DetectedLayout own = detected_layout(gutters[p]);
        if (within(own.lines_v, result.common.lines_v) &&
            within(own.lines_h, result.common.lines_h))
            continue;
        out.choice = PageChoice::Own;
        out.lines = own;
    }
    return result;
}

}  // namespace carvelle::gutters
