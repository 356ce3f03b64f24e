#include "pdf/document.h"

#include <chrono>
#include <cmath>
#include <sstream>

#include "layout/region_grid.h"
#include "pdf/mupdf_util.h"
#include "pdf/page_boxes.h"
#include "pdf/password_error.h"
#include "pdf/render_deadline.h"

namespace carvelle::pdf {

using namespace detail;
using layout::normalize_rotation;

namespace detail {

PageBoxes read_page_boxes(fz_context* ctx, pdf_obj* page) {
    PageBoxes boxes;
    // pdf_to_rect orders the corners of an array, and gives MuPDF's empty
    // rectangle (inverted, not zero) for anything else: test before touching.
    fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
    if (fz_is_empty_rect(media)) media = fz_make_rect(0, 0, 612, 792);
    fz_rect visible = media;
    const fz_rect crop = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox)));
    if (!fz_is_empty_rect(crop)) visible = fz_intersect_rect(visible, crop);
    // MuPDF shows a unit box for anything smaller than a point (or a CropBox
    // outside the MediaBox); do the same so the views agree with the renderer.
    if (visible.x1 - visible.x0 < 1 || visible.y1 - visible.y0 < 1) visible = fz_unit_rect;
    boxes.media = media;
    boxes.visible = visible;
    return boxes;
}

}  // namespace detail

namespace {

void unlock(fz_context* ctx, pdf_document* doc, const std::optional<std::string>& password) {
    int needs = 0;
    int granted = 0;
    const char* given = password ? password->c_str() : nullptr;
    guarded(ctx, [&] {
        needs = pdf_needs_password(ctx, doc);
        // pdf_needs_password already accepts a file whose user password is
        // empty. Anything still asking gets one explicit try with "" (an
        // unauthenticated file would render garbage without any error), then
        // the password given. An owner password opens it as well.
        if (needs) granted = pdf_authenticate_password(ctx, doc, "");
        if (needs && !granted && given != nullptr)
            granted = pdf_authenticate_password(ctx, doc, given);
    });
    if (needs && !granted)
        throw PasswordError(password ? PasswordError::Kind::Wrong : PasswordError::Kind::Required);
}

Rect to_rect(fz_rect r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

}  // namespace

std::unique_ptr<Document> Document::open(const std::string& utf8_path,
                                         const std::optional<std::string>& password) {
    fz_context* ctx = thread_context();
    PdfDocHolder doc;
    const char* path = utf8_path.c_str();
    guarded(ctx, [&] { doc.reset(pdf_open_document(ctx, path)); });
    unlock(ctx, doc.get(), password);
    return std::unique_ptr<Document>(new Document(doc.release(), utf8_path));
}

std::unique_ptr<Document> Document::open_memory(const std::vector<std::uint8_t>& bytes) {
    fz_context* ctx = thread_context();
    // The document reads its stream lazily, so it gets its own copy of the
    // bytes (a buffer kept alive by the stream) rather than a view of `bytes`.
    BufferHolder buffer;
    StreamHolder stream;
    PdfDocHolder doc;
    const unsigned char* data = bytes.data();
    const size_t size = bytes.size();
    guarded(ctx, [&] {
        buffer.reset(size > 0 ? fz_new_buffer_from_copied_data(ctx, data, size)
                              : fz_new_buffer(ctx, 1));
        stream.reset(fz_open_buffer(ctx, buffer.get()));
        doc.reset(pdf_open_document_with_stream(ctx, stream.get()));
    });
    unlock(ctx, doc.get(), std::nullopt);
    return std::unique_ptr<Document>(new Document(doc.release(), std::string()));
}

Document::~Document() {
    if (doc_ != nullptr) pdf_drop_document(thread_context(), doc_);
}

int Document::page_count() {
    return count_pages(doc_);
}

int Document::rotation(int page) {
    fz_context* ctx = thread_context();
    pdf_document* doc = doc_;
    int rotate = 0;
    guarded(ctx, [&] {
        pdf_obj* obj = pdf_lookup_page_obj(ctx, doc, page);
        rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Rotate)));
    });
    return normalize_rotation(rotate);
}

void Document::set_rotation(int page, int degrees) {
    fz_context* ctx = thread_context();
    pdf_document* doc = doc_;
    const int rotate = normalize_rotation(degrees);
    guarded(ctx, [&] {
        pdf_obj* obj = pdf_lookup_page_obj(ctx, doc, page);
        pdf_dict_put_int(ctx, obj, PDF_NAME(Rotate), rotate);
    });
}

Rect Document::page_rect(int page) {
    const Rect box = crop_box(page);
    return {0, 0, box.width(), box.height()};
}

Rect Document::crop_box(int page) {
    fz_context* ctx = thread_context();
    pdf_document* doc = doc_;
    PageBoxes boxes;
    guarded(ctx, [&] { boxes = read_page_boxes(ctx, pdf_lookup_page_obj(ctx, doc, page)); });
    return flip_page_space(to_rect(boxes.visible), boxes);
}

RgbImage Document::render(int page, const Rect& clip, double scale, int rotation,
                          std::int64_t max_pixels) {
    if (clip.is_empty()) throw PdfError("render area is empty");
    if (!(scale > 0) || !std::isfinite(scale)) throw PdfError("render scale must be positive");
    if (max_pixels < 1) throw PdfError("render pixel limit must be positive");

    const fz_rect area = fz_make_rect(clip.x0, clip.y0, clip.x1, clip.y1);
    const int rotate = normalize_rotation(rotation);

    // Pixel box of the clip through scale pre-rotated; a box above the pixel
    // limit is shrunk by scaling down uniformly (rounding may need a retry).
    fz_matrix view = fz_identity;
    fz_irect bbox = fz_empty_irect;
    for (int attempt = 0;; ++attempt) {
        view = fz_pre_rotate(fz_scale(scale, scale), rotate);
        bbox = fz_round_rect(fz_transform_rect(area, view));
        const std::int64_t w = std::int64_t{bbox.x1} - bbox.x0;
        const std::int64_t h = std::int64_t{bbox.y1} - bbox.y0;
        if (w <= 0 || h <= 0) throw PdfError("render area has no pixels");
        const std::int64_t pixels = w * h;
        if (pixels <= max_pixels) break;
        if (attempt >= 64) throw PdfError("render area too large");
        scale *= std::sqrt(static_cast<double>(max_pixels) / static_cast<double>(pixels)) *
                 (attempt == 0 ? 1.0 : 0.99);
    }

    fz_context* ctx = thread_context();
    pdf_document* doc = doc_;
    PdfPageHolder loaded;
    PixmapHolder pixmap;
    DeviceHolder device;
    fz_cookie cookie{};
    const std::chrono::milliseconds time_limit = render_time_limit();
    {
        // Leaving this block joins the watcher: the flag read below is final.
        const RenderDeadline deadline(&cookie, time_limit);
        guarded(ctx, [&] {
            loaded.reset(pdf_load_page(ctx, doc, page));
            // MuPDF runs the page through its own page matrix (PDF space to its
            // top-left-of-CropBox space, with /Rotate) before `ctm`. Undo that and
            // go through our page space instead, so the clip means the same
            // rectangle here as everywhere else, whatever the boxes and /Rotate.
            fz_matrix page_ctm;
            pdf_page_transform(ctx, loaded.get(), nullptr, &page_ctm);
            const PageBoxes boxes = read_page_boxes(ctx, loaded->obj);
            const fz_matrix ctm =
                fz_concat(fz_concat(fz_invert_matrix(page_ctm), page_space_from_pdf(boxes)), view);
            pixmap.reset(fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), bbox, nullptr, 0));
            fz_clear_pixmap_with_value(ctx, pixmap.get(), 0xff);
            device.reset(fz_new_draw_device(ctx, fz_identity, pixmap.get()));
            pdf_run_page(ctx, loaded.get(), device.get(), ctm, &cookie);
            fz_close_device(ctx, device.get());
        });
    }
    if (cookie.abort != 0) {
        std::ostringstream message;
        message << "drawing the page took longer than " << time_limit.count() / 1000.0 << " s";
        throw PdfError(message.str());
    }

    RgbImage image;
    image.width = fz_pixmap_width(ctx, pixmap.get());
    image.height = fz_pixmap_height(ctx, pixmap.get());
    // MuPDF packs rows: the stride of an RGB pixmap without alpha is width * 3.
    image.stride = static_cast<int>(fz_pixmap_stride(ctx, pixmap.get()));
    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap.get());
    image.samples.assign(samples, samples + static_cast<std::size_t>(image.stride) * image.height);
    return image;
}

}  // namespace carvelle::pdf
