#pragma once

// A page that is slow to draw: many short stroked segments, as in a
// detailed technical drawing. Used where a rendering must still be running
// when something else happens, and to measure the cost of a slow page.

#include "tests/support/fixtures.h"

namespace carvelle::fixtures {

// `pages` A4 portrait pages (595 x 842 pt), each stroking the same
// `segments` separate line segments over the whole page, written as one
// raw uncompressed stream that every page uses.
void write_heavy_page_pdf(const fs::path& path, int segments, int pages = 1);

}  // namespace carvelle::fixtures
