#pragma once

#include <vector>

#include "layout/cut_lines.h"
#include "layout/document_layout.h"

namespace carvelle::model {

// What a detection lays on a document, and what it says it found: how many
// pages follow the common layout, how many have a layout of their own and
// how many stay whole.
struct DetectedLayout {
    layout::DocumentLayout layout;
    int common_pages = 0;
    int own_pages = 0;
    int whole_pages = 0;
};

// The counts of `layout` over a document of `page_count` pages.
DetectedLayout counted(layout::DocumentLayout layout, int page_count);

// From a detection of every page: the layout most pages share and each
// page's own (pages.size() is the page count); the pages that differ become
// readable page sets.
DetectedLayout detected_from_pages(const layout::CutLayout& common,
                                   const std::vector<layout::CutLayout>& pages);

// From a detection of a sample of pages: one set of lines for every page,
// laid on `current` (the default layout in force) as the detect button always
// has: grid mode when both directions have lines, otherwise the direction of
// the lines found and grid mode as it was.
DetectedLayout detected_for_every_page(const layout::CutLayout& current,
                                       std::vector<double> lines_h, std::vector<double> lines_v,
                                       int page_count);

}  // namespace carvelle::model
