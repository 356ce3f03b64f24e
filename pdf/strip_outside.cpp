#include "pdf/strip_outside.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "pdf/jpeg_crop.h"
#include "pdf/memory_budget.h"
#include "pdf/mupdf_util.h"

namespace carvelle::pdf::detail {

namespace {

// Two faults of MuPDF 1.21.1's filter processor move the text it keeps:
//  - A Td whose text was all removed stays pending, and BT does not clear
//    it: it is added to the first Td of the next text object, whose text
//    then lands far from its place (often off the page).
//  - The advance of removed glyphs is kept as a pending adjustment in units
//    of the font size when they were removed, and written out (as a TJ
//    number) before the next kept glyph in units of the font size then: a
//    Tf in between shifts the rest of the line.
// That state is private to pdf-op-filter.c; these mirror the leading fields
// of its structures (1.21.1, which the build pins) so that wrapped BT and Tf
// operators can put it right.
struct MirrorGstateSc {
    char name[256];
    pdf_pattern* pat;
    fz_shade* shd;
    int n;
    float c[FZ_MAX_COLORS];
};
struct MirrorGstate {
    fz_matrix ctm;
    struct {
        char name[256];
        fz_colorspace* cs;
    } cs, CS;
    MirrorGstateSc sc, SC;
    struct {
        fz_linecap linecap;
        fz_linejoin linejoin;
        float linewidth;
        float miterlimit;
    } stroke;
    pdf_text_state text;
};
struct MirrorFilterGstate {
    MirrorFilterGstate* next;
    int pushed;
    int empty_clip_region;
    MirrorGstate pending;
    MirrorGstate sent;
};
struct MirrorFilterProcessor {
    pdf_processor super;
    pdf_document* doc;
    int structparents;
    pdf_obj* structarray;
    pdf_processor* chain;
    MirrorFilterGstate* gstate;
    pdf_text_object_state tos;
    int Td_pending;
    fz_point Td_value;
    int Tm_pending;
    int BT_pending;
    int in_BT;
    float Tm_adjust;
};
static_assert(FZ_VERSION_MAJOR == 1 && FZ_VERSION_MINOR == 21,
              "the filter processor mirror matches MuPDF 1.21 only");

// Forms nested deeper than this are dropped from a true cut: real files nest
// a few levels, a damaged or hostile one may nest without end.
constexpr int kMaxFormDepth = 16;
// A form drawing others at many places each, over a few levels, multiplies
// the work: past this many filtered forms the slice fails.
constexpr int kMaxFormsPerSlice = 20000;

// What every content stream of one slice shares: the page's and those of
// the forms it draws.
struct SliceJob {
    pdf_document* out = nullptr;
    pdf_graft_map* map = nullptr;
    pdf_document* source = nullptr;
    fz_rect region = fz_empty_rect;
    StripCache* cache = nullptr;
    // Decoded bytes, and filtered forms, still allowed for this slice.
    std::size_t budget = 0;
    int forms_left = kMaxFormsPerSlice;
    // Objects the filter adds to the source (cropped images) from here on.
    int first_new = 0;
};

// What the filter callbacks share while one content stream (the page's or a
// form's) is rewritten. The callbacks are C code paths: they touch only this
// plain struct, and the MuPDF objects it points to.
struct StripState {
    SliceJob* job = nullptr;
    // The stream that draws this one's form (null for the page), the form's
    // object number and how deep it sits: guards against cycles and depth.
    StripState* parent = nullptr;
    int form_num = 0;
    int depth = 0;
    // Maps this stream's space onto the source page.
    fz_matrix transform = fz_identity;
    pdf_processor* filter = nullptr;
    // The stream's own XObject names, which new names must not reuse.
    pdf_obj* old_xobjects = nullptr;
    // In the output: forms drawn under new names (name -> filtered copy),
    // names whose form was replaced or dropped, and names drawn as they are.
    pdf_obj* new_forms = nullptr;
    pdf_obj* replaced = nullptr;
    pdf_obj* kept = nullptr;
    int next_name = 0;
    // Whether anything at all was taken out of this stream or its forms.
    bool changed = false;
    // The output processor's own operators, wrapped below.
    void (*draw_image)(fz_context*, pdf_processor*, const char*, fz_image*) = nullptr;
    void (*draw_form)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*) = nullptr;
    void (*save_state)(fz_context*, pdf_processor*) = nullptr;
    void (*restore_state)(fz_context*, pdf_processor*) = nullptr;
    void (*concat_matrix)(fz_context*, pdf_processor*, float, float, float, float, float,
                          float) = nullptr;
    // The cropped image handed to the filter last, and where in the original
    // image's unit square it sits: the filter draws it right after.
    fz_image* cropped = nullptr;
    fz_matrix placement = fz_identity;
    // The output processor's inline image operator, and the resources the
    // filter reads (the stream's) and writes (what the copy keeps).
    void (*write_inline)(fz_context*, pdf_processor*, fz_image*, const char*) = nullptr;
    pdf_obj* old_resources = nullptr;
    pdf_obj* new_resources = nullptr;
    int next_image = 0;
    // The filter processor's own BT and Tf.
    void (*begin_text)(fz_context*, pdf_processor*) = nullptr;
    void (*set_font)(fz_context*, pdf_processor*, const char*, pdf_font_desc*, float) = nullptr;
    // The path being built, held back from the filter until its painting
    // operator tells whether it shows inside the region: its operators (in
    // the stream's space), their points' bounds, and whether a clipping
    // operator (W, W*) has already sent it on.
    struct PathOp {
        char op;
        float v[6];
    };
    PathOp* path = nullptr;
    int path_len = 0;
    int path_cap = 0;
    fz_rect path_box = fz_empty_rect;
    bool path_sent = false;
    // The filter processor's own path operators.
    void (*move_to)(fz_context*, pdf_processor*, float, float) = nullptr;
    void (*line_to)(fz_context*, pdf_processor*, float, float) = nullptr;
    void (*curve_to)(fz_context*, pdf_processor*, float, float, float, float, float,
                     float) = nullptr;
    void (*curve_v)(fz_context*, pdf_processor*, float, float, float, float) = nullptr;
    void (*curve_y)(fz_context*, pdf_processor*, float, float, float, float) = nullptr;
    void (*close_path)(fz_context*, pdf_processor*) = nullptr;
    void (*rectangle)(fz_context*, pdf_processor*, float, float, float, float) = nullptr;
    void (*clip_nonzero)(fz_context*, pdf_processor*) = nullptr;
    void (*clip_even_odd)(fz_context*, pdf_processor*) = nullptr;
    // S s F f f* B B* b b* n, in that order.
    void (*paint[10])(fz_context*, pdf_processor*) = {};
};

// The filter runs on this thread only; the wrapped operators find the state
// of the stream being filtered here.
thread_local StripState* current_state = nullptr;

bool wholly_outside(fz_rect box, fz_rect region) {
    return box.x1 <= region.x0 || box.x0 >= region.x1 || box.y1 <= region.y0 || box.y0 >= region.y1;
}

int drop_text_outside(fz_context*, void* opaque, int*, int, fz_matrix trm, fz_matrix ctm,
                      fz_rect bbox) {
    auto* state = static_cast<StripState*>(opaque);
    const fz_matrix m = fz_concat(trm, ctm);
    fz_rect box;
    if (m.b == 0 && m.c == 0) {
        // Upright text, nearly all of it: no corners to turn (called per glyph).
        const float x0 = bbox.x0 * m.a + m.e, x1 = bbox.x1 * m.a + m.e;
        const float y0 = bbox.y0 * m.d + m.f, y1 = bbox.y1 * m.d + m.f;
        box = fz_make_rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    } else {
        box = fz_transform_rect(bbox, m);
    }
    if (!wholly_outside(box, state->job->region)) return 0;
    state->changed = true;
    return 1;
}

// Paths. The filter processor has no callback for them (1.21's
// pdf_filter_options has text_filter and image_filter only), so its path
// operators are wrapped: construction is held back, and the painting
// operator drops a path whose bounds (grown by half the line width and the
// miter limit when stroked) lie wholly outside the region, or sends the held
// operators on. A path that clips (W, W*) is always sent: later content
// depends on it.

void hold_path_op(fz_context* ctx, StripState* state, char op, std::initializer_list<float> v) {
    if (state->path_len == state->path_cap) {
        const int cap = state->path_cap == 0 ? 16 : state->path_cap * 2;
        state->path = static_cast<StripState::PathOp*>(fz_realloc(
            ctx, state->path, sizeof(StripState::PathOp) * static_cast<std::size_t>(cap)));
        state->path_cap = cap;
    }
    StripState::PathOp& held = state->path[state->path_len++];
    held.op = op;
    int i = 0;
    for (const float f : v) held.v[i++] = f;
}

void include_point(StripState* state, float x, float y) {
    state->path_box = fz_include_point_in_rect(state->path_box, fz_make_point(x, y));
}

// Sends the held operators on to the filter, in their order.
void send_path(fz_context* ctx, pdf_processor* proc, StripState* state) {
    for (int i = 0; i < state->path_len; ++i) {
        const StripState::PathOp& o = state->path[i];
        switch (o.op) {
            case 'm':
                state->move_to(ctx, proc, o.v[0], o.v[1]);
                break;
            case 'l':
                state->line_to(ctx, proc, o.v[0], o.v[1]);
                break;
            case 'c':
                state->curve_to(ctx, proc, o.v[0], o.v[1], o.v[2], o.v[3], o.v[4], o.v[5]);
                break;
            case 'v':
                state->curve_v(ctx, proc, o.v[0], o.v[1], o.v[2], o.v[3]);
                break;
            case 'y':
                state->curve_y(ctx, proc, o.v[0], o.v[1], o.v[2], o.v[3]);
                break;
            case 'h':
                state->close_path(ctx, proc);
                break;
            case 'r':
                state->rectangle(ctx, proc, o.v[0], o.v[1], o.v[2], o.v[3]);
                break;
            default:
                break;
        }
    }
    state->path_len = 0;
}

void forget_path(StripState* state) {
    state->path_len = 0;
    state->path_box = fz_empty_rect;
    state->path_sent = false;
}

void hold_move_to(fz_context* ctx, pdf_processor*, float x, float y) {
    include_point(current_state, x, y);
    hold_path_op(ctx, current_state, 'm', {x, y});
}
void hold_line_to(fz_context* ctx, pdf_processor*, float x, float y) {
    include_point(current_state, x, y);
    hold_path_op(ctx, current_state, 'l', {x, y});
}
void hold_curve_to(fz_context* ctx, pdf_processor*, float x1, float y1, float x2, float y2,
                   float x3, float y3) {
    // The control points bound the curve.
    include_point(current_state, x1, y1);
    include_point(current_state, x2, y2);
    include_point(current_state, x3, y3);
    hold_path_op(ctx, current_state, 'c', {x1, y1, x2, y2, x3, y3});
}
void hold_curve_v(fz_context* ctx, pdf_processor*, float x2, float y2, float x3, float y3) {
    include_point(current_state, x2, y2);
    include_point(current_state, x3, y3);
    hold_path_op(ctx, current_state, 'v', {x2, y2, x3, y3});
}
void hold_curve_y(fz_context* ctx, pdf_processor*, float x1, float y1, float x3, float y3) {
    include_point(current_state, x1, y1);
    include_point(current_state, x3, y3);
    hold_path_op(ctx, current_state, 'y', {x1, y1, x3, y3});
}
void hold_close_path(fz_context* ctx, pdf_processor*) {
    hold_path_op(ctx, current_state, 'h', {});
}
void hold_rectangle(fz_context* ctx, pdf_processor*, float x, float y, float w, float h) {
    include_point(current_state, x, y);
    include_point(current_state, x + w, y + h);
    hold_path_op(ctx, current_state, 'r', {x, y, w, h});
}

void clip_with_path(fz_context* ctx, pdf_processor* proc, bool even_odd) {
    StripState* state = current_state;
    send_path(ctx, proc, state);
    state->path_sent = true;
    (even_odd ? state->clip_even_odd : state->clip_nonzero)(ctx, proc);
}
void clip_nonzero(fz_context* ctx, pdf_processor* proc) {
    clip_with_path(ctx, proc, false);
}
void clip_even_odd(fz_context* ctx, pdf_processor* proc) {
    clip_with_path(ctx, proc, true);
}

// Whether the held path, painted now (stroked or not), shows nothing inside
// the region.
bool path_outside(StripState* state, bool stroked) {
    if (!fz_is_valid_rect(state->path_box)) return false;
    const auto* filter = reinterpret_cast<MirrorFilterProcessor*>(state->filter);
    const MirrorGstate& now = filter->gstate->pending;
    const fz_matrix ctm = fz_concat(fz_concat(now.ctm, filter->gstate->sent.ctm), state->transform);
    fz_rect box = state->path_box;
    if (stroked) {
        // A line of width 0 is drawn one device pixel wide: a point of room.
        const float width = std::max(now.stroke.linewidth, 1.0f);
        box = fz_expand_rect(box, width * std::max(now.stroke.miterlimit, 1.0f) / 2);
    }
    return wholly_outside(fz_transform_rect(box, ctm), state->job->region);
}

template <int Which, bool Stroked>
void paint_path(fz_context* ctx, pdf_processor* proc) {
    StripState* state = current_state;
    const bool sent = state->path_sent;
    // "n" only ends a path (after W, its clip takes effect).
    const bool ends_only = Which == 9;
    if (!sent && (ends_only || path_outside(state, Stroked))) {
        if (!ends_only && state->path_len > 0) state->changed = true;
        forget_path(state);
        return;
    }
    send_path(ctx, proc, state);
    forget_path(state);
    state->paint[Which](ctx, proc);
}

void wrap_path_operators(pdf_processor* filter, StripState* state) {
    state->move_to = filter->op_m;
    state->line_to = filter->op_l;
    state->curve_to = filter->op_c;
    state->curve_v = filter->op_v;
    state->curve_y = filter->op_y;
    state->close_path = filter->op_h;
    state->rectangle = filter->op_re;
    state->clip_nonzero = filter->op_W;
    state->clip_even_odd = filter->op_Wstar;
    filter->op_m = hold_move_to;
    filter->op_l = hold_line_to;
    filter->op_c = hold_curve_to;
    filter->op_v = hold_curve_v;
    filter->op_y = hold_curve_y;
    filter->op_h = hold_close_path;
    filter->op_re = hold_rectangle;
    filter->op_W = clip_nonzero;
    filter->op_Wstar = clip_even_odd;
    void (** const ops[10])(fz_context*, pdf_processor*) = {
        &filter->op_S, &filter->op_s,     &filter->op_F, &filter->op_f,     &filter->op_fstar,
        &filter->op_B, &filter->op_Bstar, &filter->op_b, &filter->op_bstar, &filter->op_n};
    void (*const wrapped[10])(fz_context*, pdf_processor*) = {
        paint_path<0, true>,  paint_path<1, true>, paint_path<2, false>, paint_path<3, false>,
        paint_path<4, false>, paint_path<5, true>, paint_path<6, true>,  paint_path<7, true>,
        paint_path<8, true>,  paint_path<9, false>};
    for (int i = 0; i < 10; ++i) {
        state->paint[i] = *ops[i];
        *ops[i] = wrapped[i];
    }
}

// The colour spaces a cropped image can be written in (pdf_add_image
// refuses the others); an indexed image decodes to its base.
bool writable_colorspace(fz_context* ctx, fz_colorspace* cs) {
    if (cs == nullptr) return true;  // an alpha-only mask
    if (fz_colorspace_type(ctx, cs) == FZ_COLORSPACE_INDEXED) cs = cs->u.indexed.base;
    switch (fz_colorspace_type(ctx, cs)) {
        case FZ_COLORSPACE_GRAY:
        case FZ_COLORSPACE_RGB:
        case FZ_COLORSPACE_CMYK:
            return true;
        default:
            return false;
    }
}

// A crop of more pixels than this, or one that makes the decoder run
// through more pixels than that, keeps the image whole: a few bytes can
// declare a picture of gigabytes, and cropping it would decode them all.
constexpr double kMaxCropPixels = double{1 << 24};
constexpr double kMaxDecodedPixels = double{1 << 26};

// An image of `pixels` (packed rows, no alpha) stored deflated at once: the
// output holds a cropped picture until it is saved, and a scanned page's
// raw pixels are tens of megabytes. The PDF writer keeps the compressed
// stream as it is.
fz_image* deflated_image(fz_context* ctx, fz_pixmap* pixels, fz_image* mask) {
    if (pixels->alpha || pixels->s ||
        pixels->stride != static_cast<std::ptrdiff_t>(pixels->w) * pixels->n)
        return fz_new_image_from_pixmap(ctx, pixels, mask);
    std::size_t length = 0;
    unsigned char* data = fz_new_deflated_data(ctx, &length, pixels->samples,
                                               static_cast<std::size_t>(pixels->stride) * pixels->h,
                                               FZ_DEFLATE_DEFAULT);
    fz_buffer* bytes = nullptr;
    fz_compressed_buffer* stream = nullptr;
    fz_var(bytes);
    fz_var(stream);
    fz_try(ctx) {
        bytes = fz_new_buffer_from_data(ctx, data, length);
        data = nullptr;
        stream = fz_malloc_struct(ctx, fz_compressed_buffer);
        stream->params.type = FZ_IMAGE_FLATE;
        stream->buffer = fz_keep_buffer(ctx, bytes);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, bytes);
    }
    fz_catch(ctx) {
        fz_free(ctx, data);
        fz_drop_compressed_buffer(ctx, stream);
        fz_rethrow(ctx);
    }
    // The image takes the stream, also when it cannot be made.
    return fz_new_image_from_compressed_buffer(ctx, pixels->w, pixels->h, 8, pixels->colorspace,
                                               pixels->xres, pixels->yres, 0, 0, nullptr, nullptr,
                                               stream, mask);
}

// A new image of the pixels `area` of `image` (and of its soft mask).
fz_image* crop_pixels(fz_context* ctx, fz_image* image, fz_irect area) {
    fz_pixmap* whole = nullptr;
    fz_pixmap* part = nullptr;
    fz_image* mask = nullptr;
    fz_image* cropped = nullptr;
    fz_var(whole);
    fz_var(part);
    fz_var(mask);
    fz_var(cropped);
    fz_try(ctx) {
        if (image->mask != nullptr) mask = crop_pixels(ctx, image->mask, area);
        // Only the rows and columns around the area are decoded, at full
        // resolution (never a subsampled copy): the matrix, one image pixel
        // per unit, comes back moved to where the decoded tile sits.
        fz_matrix at = fz_scale(static_cast<float>(image->w), static_cast<float>(image->h));
        int w = 0;
        int h = 0;
        whole = fz_get_pixmap_from_image(ctx, image, &area, &at, &w, &h);
        if (!writable_colorspace(ctx, whole->colorspace) || whole->s != 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "image colour space cannot be written cropped");
        const int ox = static_cast<int>(std::lround(at.e));
        const int oy = static_cast<int>(std::lround(at.f));
        // The decoded picture may be smaller than the image claims (a damaged
        // or reduced stream): never copy from outside it.
        area = fz_intersect_irect(area, fz_make_irect(ox, oy, ox + whole->w, oy + whole->h));
        if (fz_is_empty_irect(area)) fz_throw(ctx, FZ_ERROR_GENERIC, "image crop is empty");
        // A packed copy of the rows and columns inside: a sub-pixmap that
        // shares the samples does not come out right through pdf_add_image.
        const int width = area.x1 - area.x0;
        const int height = area.y1 - area.y0;
        part = fz_new_pixmap(ctx, whole->colorspace, width, height, whole->seps, whole->alpha);
        const std::size_t row = static_cast<std::size_t>(width) * whole->n;
        for (int y = 0; y < height; ++y)
            std::memcpy(part->samples + static_cast<std::size_t>(y) * part->stride,
                        whole->samples +
                            static_cast<std::size_t>(area.y0 - oy + y) * whole->stride +
                            static_cast<std::size_t>(area.x0 - ox) * whole->n,
                        row);
        cropped = deflated_image(ctx, part, mask);
        cropped->interpolate = image->interpolate;
    }
    fz_always(ctx) {
        fz_drop_image(ctx, mask);
        fz_drop_pixmap(ctx, part);
        fz_drop_pixmap(ctx, whole);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return cropped;
}

// The pixels of `image` (drawn at `ctm`) that `region` covers; nothing when
// it covers none of them, or all.
std::optional<fz_irect> image_area(fz_image* image, fz_matrix ctm, fz_rect region) {
    // The region in the unit square; image rows run from its top (v = 1).
    const fz_rect unit =
        fz_intersect_rect(fz_transform_rect(region, fz_invert_matrix(ctm)), fz_unit_rect);
    if (fz_is_empty_rect(unit)) return std::nullopt;
    fz_irect area;
    area.x0 = static_cast<int>(std::floor(unit.x0 * image->w));
    area.x1 = static_cast<int>(std::ceil(unit.x1 * image->w));
    area.y0 = static_cast<int>(std::floor((1 - unit.y1) * image->h));
    area.y1 = static_cast<int>(std::ceil((1 - unit.y0) * image->h));
    area = fz_intersect_irect(area, fz_make_irect(0, 0, image->w, image->h));
    if (fz_is_empty_irect(area)) return std::nullopt;
    if (area.x0 == 0 && area.y0 == 0 && area.x1 == image->w && area.y1 == image->h)
        return std::nullopt;
    return area;
}

// The part `area` of a JPEG image, its blocks copied without decoding them
// (and its soft mask cropped alike); `area` comes back widened to the
// JPEG's block grid. Null when the image is no JPEG or cannot be cropped
// that way: the caller decodes it instead.
fz_image* crop_jpeg_image(fz_context* ctx, const StripState* state, fz_image* image, fz_matrix ctm,
                          fz_irect* area) {
    fz_compressed_buffer* source = fz_compressed_image_buffer(ctx, image);
    if (source == nullptr || source->params.type != FZ_IMAGE_JPEG || source->buffer == nullptr ||
        image->bpc != 8)
        return nullptr;
    unsigned char* bytes = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, source->buffer, &bytes);
    StripCache& cache = *state->job->cache;
    const PixelArea own{area->x0, area->y0, area->x1, area->y1};
    std::optional<JpegCrop> crop = cache.take_jpeg_crop(source->buffer, own);
    if (!crop) {
        try {
            // Cropped for the page's other slices too, if it shows in them.
            std::vector<PixelArea> areas{own};
            for (const fz_rect& other : cache.page_regions()) {
                const std::optional<fz_irect> in = image_area(image, ctm, other);
                if (!in) continue;
                const PixelArea wanted{in->x0, in->y0, in->x1, in->y1};
                if (std::find(areas.begin(), areas.end(), wanted) == areas.end())
                    areas.push_back(wanted);
            }
            std::vector<std::optional<JpegCrop>> crops =
                crop_jpeg_areas(bytes, size, image->w, image->h, areas, kMaxDecodedPixels);
            crop = std::move(crops.front());
            for (std::size_t i = 1; i < crops.size(); ++i)
                if (crops[i]) cache.keep_jpeg_crop(source->buffer, areas[i], std::move(*crops[i]));
        } catch (const std::exception&) {
            return nullptr;  // out of memory: the decoded crop may still do
        }
    }
    if (!crop) return nullptr;
    const fz_irect widened =
        fz_make_irect(crop->area.x0, crop->area.y0, crop->area.x1, crop->area.y1);
    fz_image* mask = nullptr;
    fz_image* cropped = nullptr;
    fz_compressed_buffer* stream = nullptr;
    fz_var(mask);
    fz_var(cropped);
    fz_var(stream);
    fz_try(ctx) {
        if (image->mask != nullptr) mask = crop_pixels(ctx, image->mask, widened);
        stream = fz_malloc_struct(ctx, fz_compressed_buffer);
        stream->params = source->params;
        stream->buffer = fz_new_buffer_from_copied_data(ctx, crop->data.data(), crop->data.size());
        fz_compressed_buffer* taken = stream;
        stream = nullptr;  // the image takes it, also when it cannot be made
        cropped = fz_new_image_from_compressed_buffer(
            ctx, widened.x1 - widened.x0, widened.y1 - widened.y0, image->bpc, image->colorspace,
            image->xres, image->yres, image->interpolate, 0,
            image->use_decode ? image->decode : nullptr,
            image->use_colorkey ? image->colorkey : nullptr, taken, mask);
        cropped->invert_cmyk_jpeg = image->invert_cmyk_jpeg;
    }
    fz_always(ctx) {
        fz_drop_image(ctx, mask);
        fz_drop_compressed_buffer(ctx, stream);
    }
    fz_catch(ctx) {
        // The decoded crop is tried next: a refusal of memory here loses
        // nothing.
        fz_warn(ctx, "cannot crop JPEG image: %s", fz_caught_message(ctx));
        forget_memory_refusals();
        return nullptr;
    }
    *area = widened;
    return cropped;
}

// The image filter: `ctm` maps the image's unit square onto the page.
fz_image* crop_image(fz_context* ctx, void* opaque, fz_matrix ctm, const char* name,
                     fz_image* image) {
    auto* state = static_cast<StripState*>(opaque);
    const bool inline_image = name != nullptr && std::strcmp(name, "<inline>") == 0;
    // An inline image is dropped by the filter after drawing, an XObject
    // returned unchanged is not: hand back a reference accordingly.
    fz_image* unchanged = inline_image ? fz_keep_image(ctx, image) : image;
    if (fz_is_empty_rect(fz_transform_rect(fz_unit_rect, ctm))) return unchanged;
    if (wholly_outside(fz_transform_rect(fz_unit_rect, ctm), state->job->region)) {
        state->changed = true;
        if (inline_image) fz_drop_image(ctx, image);
        return nullptr;
    }
    const float det = ctm.a * ctm.d - ctm.b * ctm.c;
    // Only an upright or quarter-turned image maps the region to a pixel
    // rectangle; a skewed one, a stencil mask or an inline image stays whole.
    const bool axis_aligned = (ctm.b == 0 && ctm.c == 0) || (ctm.a == 0 && ctm.d == 0);
    if (inline_image || det == 0 || !axis_aligned || image->imagemask || image->w <= 0 ||
        image->h <= 0)
        return unchanged;
    if (image->mask != nullptr && (image->mask->w != image->w || image->mask->h != image->h))
        return unchanged;

    // Nothing of it inside, or the whole image: its original encoding stays.
    const std::optional<fz_irect> inside = image_area(image, ctm, state->job->region);
    if (!inside) return unchanged;
    fz_irect area = *inside;
    // What cannot be written cropped stays whole and clipped, as without the
    // true cut.
    if (!writable_colorspace(ctx, image->colorspace) ||
        (image->mask != nullptr && !writable_colorspace(ctx, image->mask->colorspace)))
        return unchanged;
    // A JPEG keeps its encoding: its blocks around the area are copied.
    fz_image* cropped = crop_jpeg_image(ctx, state, image, ctm, &area);
    if (cropped == nullptr) {
        // Decoding what costs too much to crop is not tried either.
        if (static_cast<double>(area.x1 - area.x0) * (area.y1 - area.y0) > kMaxCropPixels ||
            static_cast<double>(image->w) * area.y1 > kMaxDecodedPixels)
            return unchanged;
        fz_var(cropped);
        fz_try(ctx) {
            cropped = crop_pixels(ctx, image, area);
        }
        fz_catch(ctx) {
            // An image that cannot be decoded here stays as it was (clipped),
            // also when memory was refused for it: nothing of it is lost.
            fz_warn(ctx, "cannot crop image: %s", fz_caught_message(ctx));
            forget_memory_refusals();
            return unchanged;
        }
    }
    // Where the crop sits in the original's unit square.
    const float u0 = static_cast<float>(area.x0) / image->w;
    const float u1 = static_cast<float>(area.x1) / image->w;
    const float v0 = 1 - static_cast<float>(area.y1) / image->h;
    const float v1 = 1 - static_cast<float>(area.y0) / image->h;
    state->changed = true;
    state->cropped = cropped;
    state->placement = fz_make_matrix(u1 - u0, 0, 0, v1 - v0, u0, v0);
    return cropped;
}

// The output processor's image operator: a cropped image is drawn into its
// part of the original's unit square instead of the whole of it.
void draw_image(fz_context* ctx, pdf_processor* proc, const char* name, fz_image* image) {
    StripState* state = current_state;  // set for as long as the filter runs
    if (image != state->cropped) {
        state->draw_image(ctx, proc, name, image);
        return;
    }
    state->cropped = nullptr;
    const fz_matrix m = state->placement;
    state->save_state(ctx, proc);
    state->concat_matrix(ctx, proc, m.a, m.b, m.c, m.d, m.e, m.f);
    state->draw_image(ctx, proc, name, image);
    state->restore_state(ctx, proc);
}

// The output processor's inline image operator. MuPDF writes an inline
// image back only in a device colour space or under a resource name (whose
// resource the filter does not keep): a named colour space is kept here, and
// an image in any other (an indexed one, say) becomes an image XObject of
// the copy, drawn in its place.
void write_inline(fz_context* ctx, pdf_processor* proc, fz_image* image, const char* colorspace) {
    StripState* state = current_state;  // set for as long as the filter runs
    fz_colorspace* cs = image != nullptr ? image->colorspace : nullptr;
    if (image == nullptr || image->imagemask || cs == fz_device_gray(ctx) ||
        cs == fz_device_rgb(ctx) || cs == fz_device_cmyk(ctx)) {
        state->write_inline(ctx, proc, image, colorspace);
        return;
    }
    if (colorspace != nullptr && colorspace[0] != 0) {
        pdf_obj* named = pdf_dict_gets(
            ctx, pdf_dict_get(ctx, state->old_resources, PDF_NAME(ColorSpace)), colorspace);
        if (named != nullptr) {
            pdf_obj* spaces = pdf_dict_get(ctx, state->new_resources, PDF_NAME(ColorSpace));
            if (spaces == nullptr)
                spaces = pdf_dict_put_dict(ctx, state->new_resources, PDF_NAME(ColorSpace), 4);
            pdf_dict_puts(ctx, spaces, colorspace, named);
            state->write_inline(ctx, proc, image, colorspace);
            return;
        }
    }
    pdf_obj* xobjects = pdf_dict_get(ctx, state->new_resources, PDF_NAME(XObject));
    if (xobjects == nullptr)
        xobjects = pdf_dict_put_dict(ctx, state->new_resources, PDF_NAME(XObject), 4);
    char name[32];
    do fz_snprintf(name, sizeof name, "CutIm%d", ++state->next_image);
    while (pdf_dict_gets(ctx, state->old_xobjects, name) != nullptr ||
           pdf_dict_gets(ctx, xobjects, name) != nullptr);
    // Added to the source like the filter's cropped images, and grafted
    // into the output with them.
    pdf_obj* added = pdf_add_image(ctx, state->job->source, image);
    fz_try(ctx) {
        pdf_dict_puts(ctx, xobjects, name, added);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, added);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    state->changed = true;
    state->draw_image(ctx, proc, name, image);
}

// The filter's Tf: a pending adjustment for removed glyphs is rescaled from
// the old font size to the new one, so it moves the next kept glyph by the
// same distance.
void set_font(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font,
              float size) {
    auto* filter = reinterpret_cast<MirrorFilterProcessor*>(proc);
    const float before = filter->gstate->pending.text.size;
    current_state->set_font(ctx, proc, name, font, size);
    const float after = filter->gstate->pending.text.size;
    if (filter->Tm_adjust != 0 && before != after && after != 0)
        filter->Tm_adjust *= before / after;
}

// The filter's BT: a new text object starts from the identity matrix, so no
// movement of the previous one may carry over into it.
void begin_text(fz_context* ctx, pdf_processor* proc) {
    current_state->begin_text(ctx, proc);
    auto* filter = reinterpret_cast<MirrorFilterProcessor*>(proc);
    filter->Td_pending = 0;
    filter->Td_value = fz_make_point(0, 0);
    filter->Tm_pending = 0;
    filter->Tm_adjust = 0;
}

// The decoded content of `contents` (a stream, or an array of them joined
// with whitespace), refused past `limit` bytes.
fz_buffer* read_content(fz_context* ctx, pdf_document* doc, pdf_obj* contents, std::size_t limit) {
    fz_buffer* buffer = fz_new_buffer(ctx, 16 * 1024);
    fz_stream* stream = nullptr;
    fz_var(stream);
    fz_try(ctx) {
        stream = pdf_open_contents_stream(ctx, doc, contents);
        for (;;) {
            if (buffer->cap - buffer->len < 16 * 1024) fz_grow_buffer(ctx, buffer);
            const std::size_t n =
                fz_read(ctx, stream, buffer->data + buffer->len, buffer->cap - buffer->len);
            if (n == 0) break;
            buffer->len += n;
            if (buffer->len > limit)
                throw_own(ctx, ErrorKind::TooLarge, 0, "page content is larger than %d MB",
                          static_cast<int>(limit >> 20));
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, buffer);
        fz_rethrow(ctx);
    }
    return buffer;
}

// One resource of the filtered page into `out`. The filter adds its cropped
// images to the source document (numbers from `first_new` on): those are
// copied on their own, as the shared graft map knows only the numbers that
// existed when it was first used; everything else goes through the map.
pdf_obj* graft_resource(fz_context* ctx, pdf_document* out, pdf_graft_map* map, pdf_obj* value,
                        int first_new) {
    if (map == nullptr) return pdf_keep_obj(ctx, value);  // the cut is made in the source itself
    if (pdf_is_indirect(ctx, value) && pdf_to_num(ctx, value) >= first_new)
        return pdf_graft_object(ctx, out, value);
    return pdf_graft_mapped_object(ctx, map, value);
}

// What in the output copy of a resource draws with the resources of the
// stream using it, for want of its own: a Type3 font's glyphs, a soft mask's
// group, a tiling pattern (some readers let it inherit too).
pdf_obj* inheriting_part(fz_context* ctx, pdf_obj* kind, pdf_obj* copy) {
    if (pdf_name_eq(ctx, kind, PDF_NAME(Font)))
        return pdf_name_eq(ctx, pdf_dict_get(ctx, copy, PDF_NAME(Subtype)), PDF_NAME(Type3))
                   ? copy
                   : nullptr;
    if (pdf_name_eq(ctx, kind, PDF_NAME(ExtGState))) {
        pdf_obj* group = pdf_dict_getp(ctx, copy, "SMask/G");
        return pdf_is_stream(ctx, group) ? group : nullptr;
    }
    if (pdf_name_eq(ctx, kind, PDF_NAME(Pattern)))
        return pdf_dict_get_int(ctx, copy, PDF_NAME(PatternType)) == 1 ? copy : nullptr;
    return nullptr;
}

// The stream's resources as kept by the filter (`resources`), copied into
// `out`. What inherits resources (see inheriting_part) gets the stream's
// whole resources (`old_resources`) as its own in the output: the filtered
// stream keeps only what it uses itself.
pdf_obj* graft_resources(fz_context* ctx, pdf_document* out, pdf_graft_map* map, pdf_obj* resources,
                         pdf_obj* old_resources, int first_new) {
    const int kinds = pdf_dict_len(ctx, resources);
    pdf_obj* copy = pdf_new_dict(ctx, out, kinds);
    pdf_obj* inherited = nullptr;
    fz_var(inherited);
    fz_try(ctx) {
        for (int i = 0; i < kinds; ++i) {
            pdf_obj* key = pdf_dict_get_key(ctx, resources, i);
            pdf_obj* value = pdf_dict_get_val(ctx, resources, i);
            if (!pdf_is_dict(ctx, value) || pdf_is_indirect(ctx, value)) {
                pdf_dict_put_drop(ctx, copy, key, graft_resource(ctx, out, map, value, first_new));
                continue;
            }
            const int n = pdf_dict_len(ctx, value);
            pdf_obj* names = pdf_dict_put_dict(ctx, copy, key, n);
            for (int j = 0; j < n; ++j) {
                pdf_dict_put_drop(
                    ctx, names, pdf_dict_get_key(ctx, value, j),
                    graft_resource(ctx, out, map, pdf_dict_get_val(ctx, value, j), first_new));
                pdf_obj* part = inheriting_part(ctx, key, pdf_dict_get_val(ctx, names, j));
                if (part == nullptr || old_resources == nullptr ||
                    pdf_dict_get(ctx, part, PDF_NAME(Resources)) != nullptr)
                    continue;
                if (inherited == nullptr)
                    inherited = graft_resource(ctx, out, map, old_resources, first_new);
                pdf_dict_put(ctx, part, PDF_NAME(Resources), inherited);
            }
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, inherited);
    }
    fz_catch(ctx) {
        pdf_drop_obj(ctx, copy);
        fz_rethrow(ctx);
    }
    return copy;
}

// The forms a stream no longer draws under their own names (replaced by a
// filtered copy, or dropped) taken out of the resources the filter kept, so
// that grafting does not carry them, and what they hold, into the output.
void drop_replaced_forms(fz_context* ctx, pdf_obj* resources, const StripState* state) {
    pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
    for (int i = 0; i < pdf_dict_len(ctx, state->replaced); ++i) {
        pdf_obj* name = pdf_dict_get_key(ctx, state->replaced, i);
        if (pdf_dict_get(ctx, state->kept, name) == nullptr) pdf_dict_del(ctx, xobjects, name);
    }
}

// The filtered copies, under their new names, into the grafted resources.
void add_new_forms(fz_context* ctx, pdf_obj* resources, const StripState* state) {
    const int added = pdf_dict_len(ctx, state->new_forms);
    if (added == 0) return;
    pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
    if (xobjects == nullptr) xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), added);
    for (int i = 0; i < added; ++i)
        pdf_dict_put(ctx, xobjects, pdf_dict_get_key(ctx, state->new_forms, i),
                     pdf_dict_get_val(ctx, state->new_forms, i));
}

void draw_image(fz_context* ctx, pdf_processor* proc, const char* name, fz_image* image);
void draw_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* xobj,
               pdf_obj* page_res);

// Rewrites one content stream (the page's, or a form's drawn with
// `state->transform`) into `*content`, with its resources grafted into the
// output as `*resources`. Plain C error handling: it also runs inside the
// filter's callbacks, for the forms a stream draws.
void filter_stream(fz_context* ctx, StripState* state, fz_buffer* stream, pdf_obj* old_resources,
                   fz_buffer** content, pdf_obj** resources) {
    SliceJob* job = state->job;
    pdf_filter_options options{};
    options.opaque = state;
    options.text_filter = drop_text_outside;
    options.image_filter = crop_image;
    options.sanitize = 1;

    StripState* const outer = current_state;
    fz_buffer* buffer = nullptr;
    pdf_processor* writer = nullptr;
    pdf_processor* filter = nullptr;
    pdf_obj* new_resources = nullptr;
    pdf_obj* grafted = nullptr;
    fz_var(buffer);
    fz_var(writer);
    fz_var(filter);
    fz_var(new_resources);
    fz_var(grafted);
    bool reaping_deferred = false;
    fz_var(reaping_deferred);
    state->old_xobjects = pdf_dict_get(ctx, old_resources, PDF_NAME(XObject));
    state->new_forms = pdf_new_dict(ctx, job->out, 4);
    state->replaced = nullptr;
    state->kept = nullptr;
    fz_try(ctx) {
        state->replaced = pdf_new_dict(ctx, job->out, 4);
        state->kept = pdf_new_dict(ctx, job->out, 4);
        buffer = fz_new_buffer(ctx, 16 * 1024);
        writer = pdf_new_buffer_processor(ctx, buffer, 0);
        state->draw_image = writer->op_Do_image;
        state->draw_form = writer->op_Do_form;
        state->save_state = writer->op_q;
        state->restore_state = writer->op_Q;
        state->concat_matrix = writer->op_cm;
        state->write_inline = writer->op_BI;
        writer->op_Do_image = draw_image;
        writer->op_Do_form = draw_form;
        writer->op_BI = write_inline;
        // The filter writes the resources it keeps into a new dictionary of
        // the source document, grafted into the output below.
        new_resources = pdf_new_dict(ctx, job->source, 4);
        state->old_resources = old_resources;
        state->new_resources = new_resources;
        filter = pdf_new_filter_processor(ctx, job->source, writer, old_resources, new_resources,
                                          -1, state->transform, &options);
        state->filter = filter;
        state->begin_text = filter->op_BT;
        filter->op_BT = begin_text;
        state->set_font = filter->op_Tf;
        filter->op_Tf = set_font;
        wrap_path_operators(filter, state);
        current_state = state;
        // Run over the decoded bytes (what pdf_process_contents does with
        // an object), so that a page cut by several regions is decoded once;
        // the store's reaping batched as it does too.
        fz_defer_reap_start(ctx);
        reaping_deferred = true;
        pdf_process_glyph(ctx, filter, job->source, old_resources, stream);
        pdf_close_processor(ctx, filter);
        pdf_close_processor(ctx, writer);
        drop_replaced_forms(ctx, new_resources, state);
        grafted =
            graft_resources(ctx, job->out, job->map, new_resources, old_resources, job->first_new);
        add_new_forms(ctx, grafted, state);
    }
    fz_always(ctx) {
        if (reaping_deferred) fz_defer_reap_end(ctx);
        current_state = outer;
        state->filter = nullptr;
        fz_free(ctx, state->path);
        state->path = nullptr;
        state->path_len = state->path_cap = 0;
        state->new_resources = nullptr;
        pdf_drop_processor(ctx, filter);
        pdf_drop_processor(ctx, writer);
        pdf_drop_obj(ctx, new_resources);
        pdf_drop_obj(ctx, state->new_forms);
        pdf_drop_obj(ctx, state->replaced);
        pdf_drop_obj(ctx, state->kept);
        state->new_forms = state->replaced = state->kept = nullptr;
    }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, buffer);
        pdf_drop_obj(ctx, grafted);
        fz_rethrow(ctx);
    }
    *content = buffer;
    *resources = grafted;
}

// A new stream of `out` holding `content` deflated now (at the level saving
// would use), so that the filtered content of every slice of an export is
// not held uncompressed until the end.
pdf_obj* add_deflated_stream(fz_context* ctx, pdf_document* out, fz_buffer* content,
                             pdf_obj* dict) {
    std::size_t size = 0;
    unsigned char* data = fz_new_deflated_data_from_buffer(ctx, &size, content, FZ_DEFLATE_DEFAULT);
    fz_buffer* deflated = fz_new_buffer_from_data(ctx, data, size);
    pdf_obj* stream = nullptr;
    fz_try(ctx) {
        pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
        stream = pdf_add_stream(ctx, out, deflated, dict, 1);
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, deflated);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return stream;
}

// The entries of a stream's dictionary that describe its data, and the
// resources, which a filtered copy replaces.
bool is_stream_key(const char* key) {
    for (const char* own :
         {"Length", "Filter", "DecodeParms", "DL", "F", "FFilter", "FDecodeParms", "Resources"})
        if (std::strcmp(key, own) == 0) return true;
    return false;
}

// The output's copy of `form` with new content and resources: every other
// entry (BBox, Matrix, Group, ...) as in the source.
int add_form_copy(fz_context* ctx, SliceJob* job, pdf_obj* form, fz_buffer* content,
                  pdf_obj* resources) {
    pdf_obj* dict = pdf_new_dict(ctx, job->out, 8);
    pdf_obj* added = nullptr;
    int num = 0;
    fz_var(added);
    fz_try(ctx) {
        for (int i = 0; i < pdf_dict_len(ctx, form); ++i) {
            pdf_obj* key = pdf_dict_get_key(ctx, form, i);
            if (is_stream_key(pdf_to_name(ctx, key))) continue;
            pdf_obj* value = pdf_dict_get_val(ctx, form, i);
            pdf_dict_put_drop(ctx, dict, key,
                              job->map != nullptr ? pdf_graft_mapped_object(ctx, job->map, value)
                                                  : pdf_keep_obj(ctx, value));
        }
        pdf_dict_put(ctx, dict, PDF_NAME(Resources), resources);
        added = add_deflated_stream(ctx, job->out, content, dict);
        num = pdf_to_num(ctx, added);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, added);
        pdf_drop_obj(ctx, dict);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return num;
}

// What a form drawn at `full` (form space to source page) becomes in this
// slice: 0 when it is to be dropped, kUnchanged when nothing of it is
// outside the region, else the object number of its filtered copy in the
// output (one per form, placement and region, reused while the output lives).
constexpr int kUnchanged = -1;

int cut_form(fz_context* ctx, StripState* state, pdf_obj* form, pdf_obj* page_res, fz_matrix full) {
    SliceJob* job = state->job;
    const int num = pdf_to_num(ctx, form);
    // Nothing of a form shows outside its BBox.
    const fz_rect bbox = pdf_dict_get_rect(ctx, form, PDF_NAME(BBox));
    if (!fz_is_empty_rect(bbox) && wholly_outside(fz_transform_rect(bbox, full), job->region))
        return 0;
    for (const StripState* s = state; s != nullptr && num > 0; s = s->parent)
        if (s->form_num == num) {
            fz_warn(ctx, "form %d draws itself: dropped", num);
            return 0;
        }
    if (state->depth >= kMaxFormDepth) {
        fz_warn(ctx, "forms nested too deep: dropped");
        return 0;
    }
    // A form without resources of its own uses those of the stream drawing
    // it, which then belong to its identity.
    pdf_obj* resources = pdf_dict_get(ctx, form, PDF_NAME(Resources));
    const bool inherits = resources == nullptr;
    const int inherited = inherits ? pdf_to_num(ctx, page_res) : 0;
    if (inherits) resources = page_res;
    const StripCache::Key key{job->source,
                              num,
                              inherited,
                              {full.a, full.b, full.c, full.d, full.e, full.f},
                              {job->region.x0, job->region.y0, job->region.x1, job->region.y1}};
    // Forms are indirect objects; a direct one (a damaged file), or one
    // inheriting direct resources, has no number to be known by.
    const bool known = num > 0 && (inherited > 0 || resources != page_res);
    const int cached = known ? job->cache->find(key) : 0;
    if (cached != 0) return cached;
    if (job->forms_left-- <= 0)
        throw_own(ctx, ErrorKind::TooLarge, 0, "page draws more than %d forms", kMaxFormsPerSlice);

    fz_buffer* decoded = read_content(ctx, job->source, form, job->budget);
    job->budget -= decoded->len;
    StripState inner;
    inner.job = job;
    inner.parent = state;
    inner.form_num = num;
    inner.depth = state->depth + 1;
    inner.transform = full;
    fz_buffer* content = nullptr;
    pdf_obj* new_resources = nullptr;
    int result = kUnchanged;
    fz_var(content);
    fz_var(new_resources);
    fz_var(result);
    fz_try(ctx) {
        filter_stream(ctx, &inner, decoded, resources, &content, &new_resources);
        // A form that inherits its resources cannot be drawn as it is: the
        // stream drawing it keeps only what it uses itself. Its copy carries
        // what the form uses as resources of its own.
        if (inner.changed || inherits)
            result = add_form_copy(ctx, job, form, content, new_resources);
        if (num > 0 && !job->cache->add(key, result))
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    }
    fz_always(ctx) {
        fz_drop_buffer(ctx, decoded);
        fz_drop_buffer(ctx, content);
        pdf_drop_obj(ctx, new_resources);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return result;
}

// The output processor's form operator: the form is cut like the page, and
// drawn as its filtered copy under a new name, as it is, or not at all.
void draw_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* xobj,
               pdf_obj* page_res) {
    StripState* state = current_state;  // set for as long as the filter runs
    // The filter has just sent every pending change of the matrix.
    const auto* filter = reinterpret_cast<MirrorFilterProcessor*>(state->filter);
    const fz_matrix ctm = fz_concat(filter->gstate->sent.ctm, state->transform);
    const fz_matrix full = fz_concat(pdf_dict_get_matrix(ctx, xobj, PDF_NAME(Matrix)), ctm);
    const int made = cut_form(ctx, state, xobj, page_res, full);
    if (made == kUnchanged) {
        pdf_dict_puts(ctx, state->kept, name, PDF_TRUE);
        state->draw_form(ctx, proc, name, xobj, page_res);
        return;
    }
    state->changed = true;
    pdf_dict_puts(ctx, state->replaced, name, PDF_TRUE);
    if (made == 0) return;
    char new_name[32];
    do fz_snprintf(new_name, sizeof new_name, "Cut%d", ++state->next_name);
    while (pdf_dict_gets(ctx, state->old_xobjects, new_name) != nullptr);
    pdf_dict_puts_drop(ctx, state->new_forms, new_name,
                       pdf_new_indirect(ctx, state->job->out, made, 0));
    state->draw_form(ctx, proc, new_name, xobj, page_res);
}

}  // namespace

int StripCache::find(const Key& key) const noexcept {
    const auto found = made_.find(key);
    return found == made_.end() ? 0 : found->second;
}

bool StripCache::add(const Key& key, int made) noexcept {
    try {
        made_.emplace(key, made);
        return true;
    } catch (...) {
        return false;
    }
}

StripCache::StripCache() = default;
StripCache::~StripCache() {
    fz_drop_buffer(thread_context(), page_content_);
    forget_jpeg_crops();
}

void StripCache::forget_jpeg_crops() noexcept {
    jpeg_crops_.clear();
    for (fz_buffer* data : jpeg_sources_) fz_drop_buffer(thread_context(), data);
    jpeg_sources_.clear();
}

void StripCache::set_page_regions(std::vector<fz_rect> regions) noexcept {
    forget_jpeg_crops();
    page_regions_ = std::move(regions);
}

std::optional<JpegCrop> StripCache::take_jpeg_crop(fz_buffer* data, PixelArea area) noexcept {
    const auto found = jpeg_crops_.find({data, area.x0, area.y0, area.x1, area.y1});
    if (found == jpeg_crops_.end()) return std::nullopt;
    std::optional<JpegCrop> crop = std::move(found->second);
    jpeg_crops_.erase(found);
    return crop;
}

void StripCache::keep_jpeg_crop(fz_buffer* data, PixelArea area, JpegCrop crop) noexcept {
    try {
        if (std::find(jpeg_sources_.begin(), jpeg_sources_.end(), data) == jpeg_sources_.end()) {
            jpeg_sources_.push_back(data);
            fz_keep_buffer(thread_context(), data);
        }
        jpeg_crops_.insert_or_assign({data, area.x0, area.y0, area.x1, area.y1}, std::move(crop));
    } catch (...) {
        // Not kept: that slice reads the picture again.
    }
}

fz_buffer* StripCache::page_content(pdf_document* source, int page) const noexcept {
    return page > 0 && source == content_source_ && page == content_page_ ? page_content_ : nullptr;
}

void StripCache::keep_page_content(pdf_document* source, int page, fz_buffer* content) noexcept {
    fz_drop_buffer(thread_context(), page_content_);
    content_source_ = source;
    content_page_ = page;
    page_content_ = content;
}

StrippedForm add_stripped_form(pdf_document* out, pdf_graft_map* map, StripCache& cache,
                               pdf_document* source, pdf_obj* page, fz_rect media, fz_rect region,
                               std::size_t content_limit) {
    fz_context* ctx = thread_context();
    SliceJob job;
    job.out = out;
    job.map = map;
    job.source = source;
    job.region = region;
    job.cache = &cache;
    StripState state;
    state.job = &job;

    BufferHolder content;
    ObjHolder resources;
    ObjHolder dict;
    ObjHolder form;
    SliceJob* shared = &job;
    StripState* page_state = &state;
    StrippedForm made;
    // The cropped images live in the output once grafted; the source (never
    // saved) need not keep them, nor those of a slice that failed.
    const auto drop_cropped = [&] {
        // Made in the source itself, they are what the caller takes away.
        if (shared->first_new <= 0 || map == nullptr) return;
        for (int num = shared->first_new; num < pdf_xref_len(ctx, source); ++num)
            pdf_delete_object(ctx, source, num);
    };
    try {
        guarded(ctx, [&] {
            pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
            pdf_obj* page_resources = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
            const int page_num = pdf_to_num(ctx, page);
            fz_buffer* decoded = cache.page_content(source, page_num);
            if (decoded == nullptr) {
                decoded = read_content(ctx, source, contents, content_limit);
                cache.keep_page_content(source, page_num, decoded);
            }
            // The page's forms share the page's allowance.
            shared->budget = content_limit - decoded->len;
            shared->first_new = pdf_xref_len(ctx, source);
            fz_buffer* filtered = nullptr;
            pdf_obj* grafted = nullptr;
            filter_stream(ctx, page_state, decoded, page_resources, &filtered, &grafted);
            content.reset(filtered);
            resources.reset(grafted);
            drop_cropped();

            made.changed = page_state->changed;
            if (!made.changed) return;
            dict.reset(pdf_new_dict(ctx, out, 6));
            pdf_dict_put(ctx, dict.get(), PDF_NAME(Type), PDF_NAME(XObject));
            pdf_dict_put(ctx, dict.get(), PDF_NAME(Subtype), PDF_NAME(Form));
            pdf_dict_put_rect(ctx, dict.get(), PDF_NAME(BBox), media);
            pdf_dict_put(ctx, dict.get(), PDF_NAME(Resources), resources.get());
            form.reset(add_deflated_stream(ctx, out, content.get(), dict.get()));
            made.num = pdf_to_num(ctx, form.get());
        });
    } catch (const PdfError&) {
        try {
            guarded(ctx, drop_cropped);
        } catch (const PdfError&) {
            // The source keeps them; it is never saved.
        }
        throw;
    }
    return made;
}

}  // namespace carvelle::pdf::detail
