#pragma once

// Internal: the pixel box of a render request and the picture taken out of a
// pixmap, shared by rendering straight from the page and from a recording.

#include <chrono>
#include <cstdint>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "layout/rect.h"
#include "pdf/rgb_image.h"

namespace carvelle::pdf::detail {

struct RenderArea {
    fz_matrix view;  // page space to pixels: scale pre-rotated
    fz_irect bbox;   // the clip through `view`, rounded outward
};

// Checks the request and fits it: `clip` (page space) through scale(scale)
// pre-rotated by `rotation` degrees clockwise; a box above `max_pixels` is
// scaled down uniformly. Throws PdfError for an empty clip, a bad scale or limit.
RenderArea fit_render_area(const layout::Rect& clip, double scale, int rotation,
                           std::int64_t max_pixels);

// The matrix from MuPDF's view of a loaded page to page space. MuPDF runs a
// page through its own page matrix (PDF space to its top-left-of-CropBox
// space, with /Rotate) before the caller's; this undoes that and goes through
// page space instead, so that a clip means the same rectangle here as
// everywhere else, whatever the boxes and /Rotate. MuPDF calls only (it runs
// inside guarded()).
fz_matrix page_space_ctm(fz_context* ctx, pdf_page* page);

// Throws the time-limit error when the deadline stopped the drawing.
void throw_if_stopped(const fz_cookie& cookie, std::chrono::milliseconds limit);

// Sizes `image` for the box `bbox` in `format` and makes a pixmap that draws
// straight into its samples, cleared to opaque white, so that the picture
// needs no copy afterwards. The pixmap does not own the samples: drop it
// before `image` goes. MuPDF calls only (it runs inside guarded()).
fz_pixmap* new_image_pixmap(fz_context* ctx, const fz_irect& bbox, PixelFormat format,
                            RgbImage& image);

}  // namespace carvelle::pdf::detail
