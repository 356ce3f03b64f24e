#include "pdf/page_drawing.h"

#include <optional>

#include "pdf/mupdf_util.h"
#include "pdf/render_area.h"
#include "pdf/render_deadline.h"

namespace carvelle::pdf {

using namespace detail;

namespace {
using DisplayListHolder = Holder<fz_display_list, fz_drop_display_list>;
}  // namespace

std::shared_ptr<const PageDrawing> PageDrawing::record(Document& document, int page) {
    const Rect crop_box = document.crop_box(page);
    fz_context* ctx = thread_context();
    PdfPageHolder loaded;
    DisplayListHolder list;
    DeviceHolder device;
    fz_cookie cookie{};
    const std::chrono::milliseconds time_limit = render_time_limit();
    {
        // Leaving this block joins the watcher: the flag read below is final.
        const RenderDeadline deadline(&cookie, time_limit);
        loaded.reset(document.load_page(page));
        guarded(ctx, [&] {
            const fz_matrix ctm = page_space_ctm(ctx, loaded.get());
            list.reset(fz_new_display_list(ctx, fz_infinite_rect));
            device.reset(fz_new_list_device(ctx, list.get()));
            pdf_run_page(ctx, loaded.get(), device.get(), ctm, &cookie);
            fz_close_device(ctx, device.get());
        });
    }
    throw_if_stopped(cookie, time_limit);
    return std::shared_ptr<const PageDrawing>(
        new PageDrawing(list.release(), crop_box, document.private_copy()));
}

PageDrawing::~PageDrawing() {
    if (private_) {
        const PrivateContextScope scope;
        fz_drop_display_list(thread_context(), list_);
        return;
    }
    fz_drop_display_list(thread_context(), list_);
}

RgbImage PageDrawing::render(const Rect& clip, double scale, int rotation,
                             std::int64_t max_pixels, PixelFormat format) const {
    const RenderArea area = fit_render_area(clip, scale, rotation, max_pixels);
    std::optional<PrivateContextScope> scope;
    if (private_) scope.emplace();
    fz_context* ctx = thread_context();
    fz_display_list* list = list_;
    RgbImage image;
    PixmapHolder pixmap;
    DeviceHolder device;
    fz_cookie cookie{};
    const std::chrono::milliseconds time_limit = render_time_limit();
    {
        const RenderDeadline deadline(&cookie, time_limit);
        guarded(ctx, [&] {
            pixmap.reset(new_image_pixmap(ctx, area.bbox, format, image));
            device.reset(fz_new_draw_device(ctx, fz_identity, pixmap.get()));
            fz_run_display_list(ctx, list, device.get(), area.view, fz_rect_from_irect(area.bbox),
                                &cookie);
            fz_close_device(ctx, device.get());
        });
    }
    device.reset();
    pixmap.reset();
    throw_if_stopped(cookie, time_limit);
    return image;
}

}  // namespace carvelle::pdf
