/*
 * Fits a page-space clip into a pixel box, relates MuPDF's view of a page to that same space, and
 * sets up the picture to draw into. The view from fit_render_area starts in page space, where
 * page_space_ctm ends, so the two chain in that order. Its box gives new_image_pixmap the size and
 * origin of the pixmap. A raised abort flag becomes a Timeout error in throw_if_stopped.
 */
#include "pdf/render_area.h"

#include <cmath>
#include <sstream>

#include "layout/region_grid.h"
#include "pdf/error.h"
#include "pdf/page_boxes.h"

namespace carvelle::pdf::detail {

RenderArea fit_render_area(const layout::Rect& clip, double scale, int rotation,
                           std::int64_t max_pixels) {
    if (clip.is_empty()) throw PdfError("render area is empty");
    // The negated comparison also refuses NaN; infinity needs its own check.
    if (!(scale > 0) || !std::isfinite(scale)) throw PdfError("render scale must be positive");
    if (max_pixels < 1) throw PdfError("render pixel limit must be positive");

    const fz_rect area = fz_make_rect(clip.x0, clip.y0, clip.x1, clip.y1);
    const int rotate = layout::normalize_rotation(rotation);

    // Pixel box of the clip through scale pre-rotated; a box above the pixel
    // limit is shrunk by scaling down uniformly (rounding may need a retry).
    RenderArea fitted{fz_identity, fz_empty_irect};
    for (int attempt = 0;; ++attempt) {
        fitted.view = fz_pre_rotate(fz_scale(scale, scale), rotate);
        fitted.bbox = fz_round_rect(fz_transform_rect(area, fitted.view));
        // Widened before subtracting, so that neither the sides nor their product are computed in
        // int.
        const std::int64_t w = std::int64_t{fitted.bbox.x1} - fitted.bbox.x0;
        const std::int64_t h = std::int64_t{fitted.bbox.y1} - fitted.bbox.y0;
        if (w <= 0 || h <= 0) throw PdfError("render area has no pixels");
        const std::int64_t pixels = w * h;
        if (pixels <= max_pixels) return fitted;
        if (attempt >= 64) throw PdfError("render area too large", ErrorKind::TooLarge);
        // Area grows with the square of the scale, hence the root: 4000 x 3000 against a limit of
        // 3,000,000 gives 0.5, so 2000 x 1500. Later passes take a further 1% off, since rounding
        // outward can leave the box just above the limit again.
        scale *= std::sqrt(static_cast<double>(max_pixels) / static_cast<double>(pixels)) *
                 (attempt == 0 ? 1.0 : 0.99);
    }
}

fz_matrix page_space_ctm(fz_context* ctx, pdf_page* page) {
    fz_matrix page_ctm;
    pdf_page_transform(ctx, page, nullptr, &page_ctm);
    const PageBoxes boxes = read_page_boxes(ctx, page->obj);
    // fz_concat applies its left matrix first: back to PDF space, then on to page space.
    return fz_concat(fz_invert_matrix(page_ctm), page_space_from_pdf(boxes));
}

void throw_if_stopped(const fz_cookie& cookie, std::chrono::milliseconds limit) {
    // Any nonzero flag counts as the time limit; `limit` only words the message.
    if (cookie.abort == 0) return;
    std::ostringstream message;
    message << "drawing the page took longer than " << limit.count() / 1000.0 << " s";
    throw PdfError(message.str(), ErrorKind::Timeout);
}

fz_pixmap* new_image_pixmap(fz_context* ctx, const fz_irect& bbox, PixelFormat format,
                            RgbImage& image) {
    // The 4-byte layout is a BGR pixmap with alpha: cleared to opaque white,
    // everything drawn over it keeps the alpha at 0xff.
    const bool bgrx = format == PixelFormat::Bgrx8888;
    const int components = bgrx ? 4 : 3;
    image.width = bbox.x1 - bbox.x0;
    image.height = bbox.y1 - bbox.y0;
    // Rows are packed without padding, as MuPDF lays out a pixmap made over given data.
    image.stride = image.width * components;
    image.format = format;
    // Sized before the pixmap takes the pointer; resizing later could move the samples away from
    // it.
    image.samples.resize(static_cast<std::size_t>(image.stride) * image.height);
    fz_pixmap* pixmap = fz_new_pixmap_with_bbox_and_data(
        ctx, bgrx ? fz_device_bgr(ctx) : fz_device_rgb(ctx), bbox, nullptr, bgrx,
        image.samples.data());
    fz_clear_pixmap_with_value(ctx, pixmap, 0xff);
    return pixmap;
}

}  // namespace carvelle::pdf::detail
