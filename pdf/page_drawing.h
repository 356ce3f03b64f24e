#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "layout/rect.h"
#include "pdf/document.h"
#include "pdf/rgb_image.h"

typedef struct fz_display_list fz_display_list;

namespace carvelle::pdf {

// A page recorded once (MuPDF's display list) under the document lock, then
// drawn on any thread without it: the standard way to use several cores with
// one document. The recording holds no reference to the document and may
// outlive it.
class PageDrawing {
  public:
    // Loads page `page` and records it in page space. Needs document_mutex()
    // held, like every Document call. Stops at the render time limit.
    static std::shared_ptr<const PageDrawing> record(Document& document, int page);
    ~PageDrawing();
    PageDrawing(const PageDrawing&) = delete;
    PageDrawing& operator=(const PageDrawing&) = delete;

    // The page's visible box in page space, as Document::crop_box gives it.
    const Rect& crop_box() const { return crop_box_; }

    // Draws like Document::render (same pixel box, same picture), on the
    // calling thread with its own context, without the document lock.
    // Several threads may draw one recording at once.
    RgbImage render(const Rect& clip, double scale, int rotation = 0,
                    std::int64_t max_pixels = kMaxRenderPixels,
                    PixelFormat format = PixelFormat::Rgb888) const;

    // The box of what the recording shows inside `clip` (page space):
    // text (glyph by glyph, by their outlines), images, paths and shadings,
    // each as far as it lies inside the clip and inside every clip it is
    // drawn under, so that content clipped away does not count. None when
    // nothing shows there. Without the document lock, on any thread.
    std::optional<Rect> content_box(const Rect& clip) const;

  private:
    PageDrawing(fz_display_list* list, Rect crop_box) : list_(list), crop_box_(crop_box) {}
    fz_display_list* list_;
    Rect crop_box_;
};

}  // namespace carvelle::pdf
