#pragma once

#include <memory>

#include "pdf/page_drawing.h"

namespace carvelle::model {

// The recording of `page` of `document`, from the pages recorded lately by
// any renderer of the program (the page view, the preview cards, the
// enlarged view), or recorded now and kept. Recording (interpreting the
// page) costs more than drawing from it, and zoom steps, resizes and the
// regions of one page draw the same page again and again. Call it inside a
// step of the document's slot (under the document lock). A recording is
// keyed by the document's serial number, never by its address, which a newly
// opened document may reuse. A private copy's recordings (made in a step on
// the copy) are its thread's own, kept apart. Throws pdf::PdfError when the page cannot be
// recorded.
std::shared_ptr<const pdf::PageDrawing> recorded_page(pdf::Document& document, int page);

// How many recordings are kept.
inline constexpr int kRecordedPagesKept = 6;

}  // namespace carvelle::model
