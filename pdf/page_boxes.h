#pragma once

// Internal: a page's boxes in PDF space and the map into page space, shared
// by rendering and placement so that both cut exactly what the user sees.

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "layout/rect.h"

namespace carvelle::pdf::detail {

struct PageBoxes {
    fz_rect media;    // MediaBox, normalised; 612 x 792 when missing or empty
    fz_rect visible;  // MediaBox intersected with a non-empty CropBox
};

// Reads the inheritable boxes of a page object the way MuPDF bounds a page
// (MediaBox, then CropBox, then a unit box when less than a point remains),
// ignoring /Rotate and /UserUnit. May throw a MuPDF error: call inside guarded().
PageBoxes read_page_boxes(fz_context* ctx, pdf_obj* page);

// PDF space (y up) to page space (x unchanged, y down from the MediaBox top).
inline fz_matrix page_space_from_pdf(const PageBoxes& boxes) {
    return fz_make_matrix(1, 0, 0, -1, 0, boxes.media.y1);
}

// A rectangle in page space as a rectangle in PDF space (and back: the map is
// its own inverse).
inline layout::Rect flip_page_space(const layout::Rect& r, const PageBoxes& boxes) {
    const double top = boxes.media.y1;
    return {r.x0, top - r.y1, r.x1, top - r.y0};
}

}  // namespace carvelle::pdf::detail
