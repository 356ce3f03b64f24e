#pragma once

#include <vector>

#include "gutters/gutter.h"

namespace carvelle::gutters {

// Largest number of pages that a document's detection looks at.
inline constexpr int kMaxSamplePages = 20;

// 0-based page indexes spread evenly over the document, the first page
// included: every page when there are at most `max_pages`.
std::vector<int> sample_pages(int page_count, int max_pages = kMaxSamplePages);

// The document's gutters from those of its sample pages: a gutter is kept
// when more than half of the pages have one near the same place, at the
// median of their centres (and widths). One odd page decides nothing.
PageGutters combine_pages(const std::vector<PageGutters>& pages);

}  // namespace carvelle::gutters
