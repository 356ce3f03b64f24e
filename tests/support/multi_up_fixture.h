#pragma once

// Fixture PDFs that look like multi-up sheets: the page is cut into pieces at
// given gutter centres, and every piece holds lines of dark "text" inside its
// own margin, so the blank gutter between two pieces is centred on the cut.

#include <vector>

#include "tests/support/fixtures.h"

namespace carvelle::fixtures {

struct MultiUpSheet {
    double width = 842;  // landscape A4
    double height = 595;
    std::vector<double> vertical{};    // gutter centres, fractions of the width
    std::vector<double> horizontal{};  // gutter centres, fractions of the height
    double margin = 22;                // each piece's own margin, points
};

FixturePage multi_up_page(const MultiUpSheet& sheet);
// `pages` pages of the sheet.
FixtureDoc multi_up_doc(const MultiUpSheet& sheet, int pages);

}  // namespace carvelle::fixtures
