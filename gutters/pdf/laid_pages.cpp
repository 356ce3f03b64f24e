/*
 * Turns the lines a detection found into cut layouts, one for the document as a whole and one for
 * each page that the consensus lists. The common lines and a page's own lines go through the same
 * conversion, so grid mode and direction follow one rule for both.
 */
#include "gutters/pdf/laid_pages.h"

namespace carvelle::gutters {

layout::CutLayout cut_layout_of(const DetectedLayout& lines) {
    layout::CutLayout cut;
    cut.lines_h = lines.lines_h;
    cut.lines_v = lines.lines_v;
    cut.grid = !lines.lines_h.empty() && !lines.lines_v.empty();
    // Vertical needs vertical lines alone; no lines at all, or lines both ways, give Horizontal.
    cut.direction = lines.lines_h.empty() && !lines.lines_v.empty() ? layout::Axis::Vertical
                                                                    : layout::Axis::Horizontal;
    return cut;
}

LaidPages laid_pages(const DocumentConsensus& consensus) {
    LaidPages laid;
    laid.common = cut_layout_of(consensus.common);
    laid.found = !consensus.common.empty();
    laid.pages.reserve(consensus.pages.size());
    for (const PageLayout& page : consensus.pages) {
        // Each case appends exactly one layout, which keeps laid.pages in step with
        // consensus.pages.
        switch (page.choice) {
            case PageChoice::Common:
                laid.pages.push_back(laid.common);
                break;
            case PageChoice::Own:
                laid.pages.push_back(cut_layout_of(page.lines));
                laid.found = laid.found || !page.lines.empty();
                break;
            case PageChoice::Whole:
                laid.pages.push_back(layout::CutLayout::whole_page());
                break;
        }
    }
    return laid;
}

}  // namespace carvelle::gutters
