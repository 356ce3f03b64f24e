#pragma once

// A page that is slow to draw: many short stroked segments, as in a
// detailed technical drawing. Used where a rendering must still be running
// when something else happens, and to measure the cost of a slow page.

#include "tests/support/fixtures.h"

namespace carvelle::fixtures {

// One A4 portrait page (595 x 842 pt) stroking `segments` separate line
// segments over the whole page, written as a raw uncompressed stream.
void write_heavy_page_pdf(const fs::path& path, int segments);

}  // namespace carvelle::fixtures
