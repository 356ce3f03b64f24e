/*
 * Lays out pages of evenly spaced dark bars in a grid of pieces, with blank bands where the pieces
 * meet. The cut fractions become edges in points, and each pair of neighbouring edges bounds one
 * piece.
 */
#include "tests/support/multi_up_fixture.h"

namespace carvelle::fixtures {

namespace {

constexpr Colour kInk{0.1, 0.1, 0.1};

// Edges of the pieces along one side: 0, the gutters, the full length.
std::vector<double> piece_edges(const std::vector<double>& gutters, double length) {
    // Gutters must be in ascending order, since neighbouring entries bound a piece: {0.5} over 842
    // gives 0, 421, 842.
    std::vector<double> edges{0};
    for (double g : gutters) edges.push_back(g * length);
    edges.push_back(length);
    return edges;
}

}  // namespace

FixturePage multi_up_page(const MultiUpSheet& sheet) {
    FixturePage page;
    page.width = sheet.width;
    page.height = sheet.height;
    page.background = false;
    page.mark_size = 0;
    const std::vector<double> xs = piece_edges(sheet.vertical, sheet.width);
    const std::vector<double> ys = piece_edges(sheet.horizontal, sheet.height);
    for (std::size_t r = 0; r + 1 < ys.size(); ++r) {
        for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
            const double x0 = xs[c] + sheet.margin, x1 = xs[c + 1] - sheet.margin;
            int line = 0;
            // A bar that would enter the bottom margin is left out: in a piece from 0 to 100 with
            // margin 22, bars start at 22, 33, 44, 55 and 66.
            for (double y = ys[r] + sheet.margin; y + 7 <= ys[r + 1] - sheet.margin; y += 11) {
                // Every fifth line ends a paragraph half way.
                const double end = ++line % 5 == 0 ? (x0 + x1) / 2 : x1;
                page.marks.push_back({{x0, y, end, y + 7}, kInk});
            }
        }
    }
    return page;
}

FixtureDoc multi_up_doc(const MultiUpSheet& sheet, int pages) {
    FixtureDoc doc;
    doc.pages.assign(static_cast<std::size_t>(pages), multi_up_page(sheet));
    return doc;
}

}  // namespace carvelle::fixtures
