#pragma once

// A small PDF whose text and images sit inside Form XObjects, on both sides
// of a cut, written as PDF text (the fuzzer mutates its operators).

#include <filesystem>

namespace carvelle::fixtures {

// Two pages of 400 x 300 points sharing one content stream and resources,
// meant to be cut at x = 200. Each draws:
//  - form Fx1 (/Matrix [1 0 0 1 10 0], /BBox [0 0 390 60]) twice, at PDF
//    y + 100 and y + 0: "FORMLEFT" at form x 10 and "FORMRIGHT" at 310, a
//    4 x 1 pixel image (red, red, blue, blue) stretched over form x 0 ... 360
//    (its third pixel across the cut),
//    and form Fx2 scaled by 0.5: "NESTLEFT" at form x 20 and "NESTRIGHT" at
//    620 (page x 20 and 320);
//  - form Fx3, which draws itself: "LOOPLEFT" at x 20 and "LOOPRIGHT" at 320.
// Helvetica throughout, so every word reads back as its own text line.
void write_forms_pdf(const std::filesystem::path& path);

}  // namespace carvelle::fixtures
