#pragma once

#include <vector>

namespace carvelle::gutters {

// A band across the whole page that separates two pieces of content.
// Positions are fractions of the page along the band's axis, measured from
// the left edge (vertical gutters) or the top edge (horizontal gutters).
struct Gutter {
    double centre = 0;      // where a cut line belongs
    double width = 0;       // the band's extent along the axis
    double confidence = 0;  // 0 ... 1
    bool shadow = false;    // a dark spine band rather than blank paper

    double start() const { return centre - width / 2; }
    double end() const { return centre + width / 2; }
};

// The gutters of one page, or of a document, each list sorted by centre.
// `vertical` holds the places of vertical cut lines (fractions of the
// width), `horizontal` those of horizontal cut lines (fractions of the height).
struct PageGutters {
    std::vector<Gutter> vertical;
    std::vector<Gutter> horizontal;

    bool empty() const { return vertical.empty() && horizontal.empty(); }
};

// The centres of a list of gutters: the cut lines they stand for.
std::vector<double> centres(const std::vector<Gutter>& gutters);

}  // namespace carvelle::gutters
