/*
 * Turns a page's gutter centres into rounded cut lines, one list per axis.
 */
#include "gutters/detected_layout.h"

#include <algorithm>
#include <cmath>

namespace carvelle::gutters {

DetectedLayout detected_layout(const PageGutters& found) {
    auto lines = [](const std::vector<Gutter>& gutters) {
        std::vector<double> out;
        for (double centre : centres(gutters))
            out.push_back(std::clamp(std::round(centre * 1000.0) / 1000.0, 0.001, 0.999));
        return out;
    };
    // Both lists share one type, so swapping them would still compile: lines_h comes first.
    return {lines(found.horizontal), lines(found.vertical)};
}

}  // namespace carvelle::gutters
