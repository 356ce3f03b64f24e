#pragma once

#include "layout/rect.h"

struct pdf_document;

namespace carvelle::pdf {

// Where one slice of a source page went in an output document, and how it
// got there. Links and outline destinations follow their slice with it.
struct SlicePlacement {
    pdf_document* source = nullptr;  // the source document it was cut from
    int source_page = 0;             // 0-based page index in the source
    layout::Rect clip;               // the clip in the source's page space (y down)
    layout::Rect clip_pdf;           // the same in the source page's PDF space (y up)
    int target_page = 0;             // 0-based page index in the output
    int target_object = 0;           // the output page's object number
    layout::Rect area;               // the clip as placed, in the output page's PDF space
    // Source PDF space to output PDF space, row-vector convention as in PDF:
    // [x y 1] * (a b 0, c d 0, e f 1).
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // The region the slice stands for when it shows only a part of it (a
    // slice trimmed to its content), in the source page's PDF space; empty
    // otherwise. Destinations in the rest of it land on this slice.
    layout::Rect region_pdf{0, 0, 0, 0};
};

}  // namespace carvelle::pdf
