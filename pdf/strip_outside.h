#pragma once

#include <cstddef>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace carvelle::pdf::detail {

// A true cut of one slice: adds to `out` a Form XObject holding the content
// of `page` (of `source`) with what lies wholly outside `region` (the
// source's PDF space) taken out, and returns its object number.
//  - Text: every glyph whose box lies wholly outside is removed; a glyph
//    crossing the edge stays whole, and the kept glyphs keep their places.
//  - Images: cropped to the part inside at full resolution (stored
//    losslessly), kept in their original encoding when the part inside is
//    the whole image, dropped when nothing of them is inside.
//  - Everything else (paths, shadings, forms) stays and is clipped by the
//    slice as before.
// Resources are grafted through `map`, so fonts are still copied once.
// Decoded content larger than `content_limit` bytes is refused. Throws
// PdfError; the caller holds the document lock.
int add_stripped_form(pdf_document* out, pdf_graft_map* map, pdf_document* source, pdf_obj* page,
                      fz_rect media, fz_rect region, std::size_t content_limit);

}  // namespace carvelle::pdf::detail
