#pragma once

#include <vector>

#include "gutters/gutter.h"

namespace carvelle::gutters {

// Cut lines at the detected gutters, rounded to 0.001 and kept inside
// 0.001 ... 0.999: what the application lays and carvelle-split prints.
struct DetectedLayout {
    std::vector<double> lines_h;
    std::vector<double> lines_v;

    bool empty() const { return lines_h.empty() && lines_v.empty(); }
    bool operator==(const DetectedLayout&) const = default;
};
DetectedLayout detected_layout(const PageGutters& found);

}  // namespace carvelle::gutters
