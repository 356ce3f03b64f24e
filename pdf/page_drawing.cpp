#include "pdf/page_drawing.h"

#include <algorithm>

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
    // A stopped run can end without a MuPDF error, so without this check a partly recorded page
    // would be returned as whole.
    throw_if_stopped(cookie, time_limit);
    // The private constructor rules out std::make_shared; the new object takes over the list
    // reference and drops it in its destructor.
    return std::shared_ptr<const PageDrawing>(new PageDrawing(list.release(), crop_box));
}

namespace {

// MuPDF's bounding-box device, but with text bounded glyph by glyph by the
// glyphs' outlines: the box of a whole text object (what the library's own
// device adds) reaches over the blanks of a line, the font's ascent and
// descent, and over glyphs a clip cuts off. Marks count as far as they lie
// inside every clip around them; masks and tiles' insides do not count.
// C callbacks: no C++ exception may leave them.
constexpr int kClipDepth = 96;
struct ContentBoxDevice {
    fz_device super;
    fz_rect box;
    int top;
    fz_rect clips[kClipDepth];
    int ignore;
};

void add_box(fz_device* dev, fz_rect rect, bool clip) {
    auto* d = reinterpret_cast<ContentBoxDevice*>(dev);
    if (d->top > 0 && d->top <= kClipDepth) rect = fz_intersect_rect(rect, d->clips[d->top - 1]);
    if (!clip && d->top <= kClipDepth && d->ignore == 0 && !fz_is_empty_rect(rect))
        d->box = fz_union_rect(d->box, rect);
    if (clip && ++d->top <= kClipDepth) d->clips[d->top - 1] = rect;
}

// Each glyph's outline box, grown by `grow` (half a stroke), added as a mark
// of its own (so that the blanks between words a clip cuts through do not
// count); as a clip: their union.
fz_rect glyph_bounds(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                     float grow, bool clip) {
    fz_rect bounds = fz_empty_rect;
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
        fz_matrix trm = span->trm;
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            if (item.gid < 0) continue;
            trm.e = item.x;
            trm.f = item.y;
            fz_rect glyph = fz_bound_glyph(ctx, span->font, item.gid, trm);
            if (fz_is_empty_rect(glyph)) continue;
            glyph = fz_expand_rect(fz_transform_rect(glyph, ctm), grow);
            if (clip)
                bounds = fz_union_rect(bounds, glyph);
            else
                add_box(dev, glyph, false);
        }
    }
    return bounds;
}

float half_stroke(const fz_stroke_state* stroke, fz_matrix ctm) {
    if (stroke == nullptr) return 0;
    const float width = stroke->linewidth > 0 ? stroke->linewidth : 1;
    return width * fz_matrix_expansion(ctm) * std::max(1.0f, stroke->miterlimit) / 2;
}

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm,
               fz_colorspace*, const float*, float, fz_color_params) {
    add_box(dev, fz_bound_path(ctx, path, nullptr, ctm), false);
}
void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                 const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace*, const float*, float,
                 fz_color_params) {
    add_box(dev, fz_bound_path(ctx, path, stroke, ctm), false);
}
void clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_rect) {
    add_box(dev, fz_bound_path(ctx, path, nullptr, ctm), true);
}
void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path,
                      const fz_stroke_state* stroke, fz_matrix ctm, fz_rect) {
    add_box(dev, fz_bound_path(ctx, path, stroke, ctm), true);
}
void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*,
               const float*, float, fz_color_params) {
    glyph_bounds(ctx, dev, text, ctm, 0, false);
}
void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                 const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace*, const float*, float,
                 fz_color_params) {
    glyph_bounds(ctx, dev, text, ctm, half_stroke(stroke, ctm), false);
}
void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
    add_box(dev, glyph_bounds(ctx, dev, text, ctm, 0, true), true);
}
void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                      const fz_stroke_state* stroke, fz_matrix ctm, fz_rect) {
    add_box(dev, glyph_bounds(ctx, dev, text, ctm, half_stroke(stroke, ctm), true), true);
}
void fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float,
                fz_color_params) {
    add_box(dev, fz_bound_shade(ctx, shade, ctm), false);
}
void fill_image(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, float, fz_color_params) {
    add_box(dev, fz_transform_rect(fz_unit_rect, ctm), false);
}
void fill_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, fz_colorspace*,
                     const float*, float, fz_color_params) {
    add_box(dev, fz_transform_rect(fz_unit_rect, ctm), false);
}
void clip_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, fz_rect) {
    add_box(dev, fz_transform_rect(fz_unit_rect, ctm), true);
}
void pop_clip(fz_context*, fz_device* dev) {
    auto* d = reinterpret_cast<ContentBoxDevice*>(dev);
    if (d->top > 0) --d->top;
}
void begin_mask(fz_context*, fz_device* dev, fz_rect area, int, fz_colorspace*, const float*,
                fz_color_params) {
    add_box(dev, area, true);
    ++reinterpret_cast<ContentBoxDevice*>(dev)->ignore;
}
void end_mask(fz_context*, fz_device* dev) {
    auto* d = reinterpret_cast<ContentBoxDevice*>(dev);
    if (d->ignore > 0) --d->ignore;
}
void begin_group(fz_context*, fz_device* dev, fz_rect area, fz_colorspace*, int, int, int, float) {
    add_box(dev, area, true);
}
void end_group(fz_context* ctx, fz_device* dev) {
    pop_clip(ctx, dev);
}
int begin_tile(fz_context*, fz_device* dev, fz_rect area, fz_rect, float, float, fz_matrix ctm,
               int) {
    add_box(dev, fz_transform_rect(area, ctm), false);
    ++reinterpret_cast<ContentBoxDevice*>(dev)->ignore;
    return 0;
}
void end_tile(fz_context*, fz_device* dev) {
    auto* d = reinterpret_cast<ContentBoxDevice*>(dev);
    if (d->ignore > 0) --d->ignore;
}

fz_device* new_content_box_device(fz_context* ctx) {
    auto* dev = fz_new_derived_device(ctx, ContentBoxDevice);
    dev->super.fill_path = fill_path;
    dev->super.stroke_path = stroke_path;
    dev->super.clip_path = clip_path;
    dev->super.clip_stroke_path = clip_stroke_path;
    dev->super.fill_text = fill_text;
    dev->super.stroke_text = stroke_text;
    dev->super.clip_text = clip_text;
    dev->super.clip_stroke_text = clip_stroke_text;
    dev->super.fill_shade = fill_shade;
    dev->super.fill_image = fill_image;
    dev->super.fill_image_mask = fill_image_mask;
    dev->super.clip_image_mask = clip_image_mask;
    dev->super.pop_clip = pop_clip;
    dev->super.begin_mask = begin_mask;
    dev->super.end_mask = end_mask;
    dev->super.begin_group = begin_group;
    dev->super.end_group = end_group;
    dev->super.begin_tile = begin_tile;
    dev->super.end_tile = end_tile;
    dev->box = fz_empty_rect;
    dev->top = 0;
    dev->ignore = 0;
    return &dev->super;
}

}  // namespace

std::optional<Rect> PageDrawing::content_box(const Rect& clip) const {
    fz_context* ctx = thread_context();
    fz_display_list* list = list_;
    const fz_rect area = fz_make_rect(static_cast<float>(clip.x0), static_cast<float>(clip.y0),
                                      static_cast<float>(clip.x1), static_cast<float>(clip.y1));
    fz_rect box = fz_empty_rect;
    DeviceHolder device;
    fz_cookie cookie{};
    const std::chrono::milliseconds time_limit = render_time_limit();
    {
        const RenderDeadline deadline(&cookie, time_limit);
        guarded(ctx, [&] {
            device.reset(new_content_box_device(ctx));
            // The clip heads the device's clip stack, so that every mark
            // counts only as far as it lies inside.
            add_box(device.get(), area, true);
            fz_run_display_list(ctx, list, device.get(), fz_identity, area, &cookie);
            fz_close_device(ctx, device.get());
            box = reinterpret_cast<ContentBoxDevice*>(device.get())->box;
        });
    }
    device.reset();
    throw_if_stopped(cookie, time_limit);
    box = fz_intersect_rect(box, area);
    if (fz_is_empty_rect(box)) return std::nullopt;
    return Rect{box.x0, box.y0, box.x1, box.y1};
}

PageDrawing::~PageDrawing() {
    // The last owner may be on another thread than the recorder, so the calling thread's context
    // is used.
    fz_drop_display_list(thread_context(), list_);
}

RgbImage PageDrawing::render(const Rect& clip, double scale, int rotation, std::int64_t max_pixels,
                             PixelFormat format) const {
    const RenderArea area = fit_render_area(clip, scale, rotation, max_pixels);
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
