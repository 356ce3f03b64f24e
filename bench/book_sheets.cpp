// Writes documents made from real pages that do not cut alike on every
// page, for checking the layouts that follow a document end to end
// (book_check.sh runs carvelle-split on them):
//   drifting_spreads.pdf  a cover, 16 spreads whose white gutter drifts from
//                         40% to 60% of the sheet, a back cover
//   odd_even_sheets.pdf   12 spreads, the gutter at 45% on odd sheets and at
//                         55% on even ones
//   two_by_two.pdf        4 sheets of four pages, gutters off the middle
//                         (46% across, 53% down), the columns of the two rows
//                         not lining up
//   scanned_spreads.pdf   16 grey 90 dpi pictures of spreads, a shaded spine
//                         drifting from 44% to 57% with white page margins
//                         on both sides of it
// Each sheet's own layout is printed as "FILE SHEET v=... h=..." lines: the
// fractions at the gutters' centres.
//
// Usage: book_sheets OUT_DIR [SOURCE.pdf]   (SOURCE: R-intro by default)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace {

struct Placed {
    int page = 0;   // 0-based page of the source
    fz_rect box;    // where it goes on the sheet, PDF space (y up)
    int align = 0;  // within the box: -1 to its left edge, 0 centred, 1 right
};

// The source page `page` as a Form XObject of `out`.
pdf_obj* page_form(fz_context* ctx, pdf_document* out, pdf_graft_map* map, pdf_document* src,
                   int page) {
    pdf_obj* obj = pdf_lookup_page_obj(ctx, src, page);
    fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(MediaBox)));
    pdf_obj* res =
        pdf_graft_mapped_object(ctx, map, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Resources)));
    fz_buffer* content = fz_new_buffer(ctx, 1024);
    pdf_obj* contents = pdf_dict_get(ctx, obj, PDF_NAME(Contents));
    const int n = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
    for (int i = 0; i < n; ++i) {
        pdf_obj* part = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents;
        fz_buffer* bytes = pdf_load_stream(ctx, part);
        fz_append_buffer(ctx, content, bytes);
        fz_append_byte(ctx, content, '\n');
        fz_drop_buffer(ctx, bytes);
    }
    pdf_obj* form = pdf_new_xobject(ctx, out, media, fz_identity, res, content);
    fz_drop_buffer(ctx, content);
    pdf_drop_obj(ctx, res);
    return form;
}

fz_rect media_of(fz_context* ctx, pdf_document* src, int page) {
    return pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, pdf_lookup_page_obj(ctx, src, page),
                                                     PDF_NAME(MediaBox)));
}

// The page scaled to fit `box`, centred in it (or against one side).
fz_matrix fit(fz_rect media, fz_rect box, int align) {
    const float w = media.x1 - media.x0, h = media.y1 - media.y0;
    const float s = std::min((box.x1 - box.x0) / w, (box.y1 - box.y0) / h);
    const float x = box.x0 + ((box.x1 - box.x0) - w * s) * (align + 1) / 2;
    const float y = box.y0 + ((box.y1 - box.y0) - h * s) / 2;
    return fz_make_matrix(s, 0, 0, s, x - media.x0 * s, y - media.y0 * s);
}

void add_sheet(fz_context* ctx, pdf_document* out, pdf_graft_map* map, pdf_document* src,
               float width, float height, const std::vector<Placed>& pieces) {
    pdf_obj* res = pdf_new_dict(ctx, out, 1);
    pdf_obj* xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 4);
    fz_buffer* content = fz_new_buffer(ctx, 256);
    int k = 0;
    for (const Placed& p : pieces) {
        const std::string name = "P" + std::to_string(k++);
        pdf_dict_puts_drop(ctx, xobjects, name.c_str(), page_form(ctx, out, map, src, p.page));
        const fz_matrix m = fit(media_of(ctx, src, p.page), p.box, p.align);
        fz_append_printf(ctx, content, "q %g %g %g %g %g %g cm /%s Do Q\n", m.a, m.b, m.c, m.d, m.e,
                         m.f, name.c_str());
    }
    pdf_obj* page = pdf_add_page(ctx, out, fz_make_rect(0, 0, width, height), 0, res, content);
    pdf_insert_page(ctx, out, -1, page);
    pdf_drop_obj(ctx, page);
    fz_drop_buffer(ctx, content);
    pdf_drop_obj(ctx, res);
}

// A spread of pages `left` and `right` on a sheet of `width` x `height`
// whose gutter, `gap` wide, is centred at the fraction `gutter`.
std::vector<Placed> spread(int left, int right, float width, float height, float gutter, float gap,
                           float margin) {
    const float g = gutter * width;
    // Both pages against the gutter, so that it is centred where asked.
    return {{left, fz_make_rect(margin, margin, g - gap / 2, height - margin), 1},
            {right, fz_make_rect(g + gap / 2, margin, width - margin, height - margin), -1}};
}

void save(fz_context* ctx, pdf_document* doc, const std::string& path) {
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = 1;
    pdf_save_document(ctx, doc, path.c_str(), &options);
}

// A grey picture of the source page at `dpi`.
fz_pixmap* grey_page(fz_context* ctx, pdf_document* src, int page, float dpi) {
    return fz_new_pixmap_from_page_number(ctx, &src->super, page, fz_scale(dpi / 72, dpi / 72),
                                          fz_device_gray(ctx), 0);
}

// Copies `from` into `to` at (x, y).
void blit(fz_pixmap* to, const fz_pixmap* from, int x, int y) {
    for (int r = 0; r < from->h; ++r) {
        if (y + r < 0 || y + r >= to->h) continue;
        for (int c = 0; c < from->w; ++c) {
            if (x + c < 0 || x + c >= to->w) continue;
            to->samples[(y + r) * to->stride + x + c] = from->samples[r * from->stride + c];
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: book_sheets OUT_DIR [SOURCE.pdf]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const char* source = argc > 2 ? argv[2] : "/usr/share/R/doc/manual/R-intro.pdf";
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    volatile int status = 0;  // set inside fz_try
    fz_try(ctx) {
        pdf_document* src = pdf_open_document(ctx, source);
        const int count = pdf_count_pages(ctx, src);
        if (count < 40) fz_throw(ctx, FZ_ERROR_GENERIC, "the source needs 40 pages");
        const fz_rect a = media_of(ctx, src, 0);
        const float pw = a.x1 - a.x0, ph = a.y1 - a.y0;
        const float sw = 2 * pw, sh = ph;  // a spread sheet

        {  // Covers and drifting spreads.
            pdf_document* out = pdf_create_document(ctx);
            pdf_graft_map* map = pdf_new_graft_map(ctx, out);
            add_sheet(ctx, out, map, src, pw, ph, {{0, fz_make_rect(0, 0, pw, ph)}});
            for (int i = 0; i < 16; ++i) {
                const float g = 0.40f + 0.20f * i / 15;
                add_sheet(ctx, out, map, src, sw, sh,
                          spread(1 + 2 * i, 2 + 2 * i, sw, sh, g, 24, 12));
                std::printf("drifting_spreads.pdf %d v=%.3f\n", i + 2, g);
            }
            add_sheet(ctx, out, map, src, pw, ph, {{33, fz_make_rect(0, 0, pw, ph)}});
            pdf_drop_graft_map(ctx, map);
            save(ctx, out, dir + "/drifting_spreads.pdf");
            pdf_drop_document(ctx, out);
        }
        {  // Odd and even sheets.
            pdf_document* out = pdf_create_document(ctx);
            pdf_graft_map* map = pdf_new_graft_map(ctx, out);
            for (int i = 0; i < 12; ++i) {
                const float g = i % 2 == 0 ? 0.45f : 0.55f;
                add_sheet(ctx, out, map, src, sw, sh, spread(2 * i, 2 * i + 1, sw, sh, g, 24, 12));
                std::printf("odd_even_sheets.pdf %d v=%.3f\n", i + 1, g);
            }
            pdf_drop_graft_map(ctx, map);
            save(ctx, out, dir + "/odd_even_sheets.pdf");
            pdf_drop_document(ctx, out);
        }
        {  // Two by two, gutters off the middle, columns not lining up: the
           // top row's pages are fitted into narrower boxes than the
           // bottom row's, and sit at the outer edges.
            pdf_document* out = pdf_create_document(ctx);
            pdf_graft_map* map = pdf_new_graft_map(ctx, out);
            const float w = sw, h = 2 * ph;
            const float gx = 0.46f * w, gy = (1 - 0.53f) * h;  // PDF space: y up
            for (int i = 0; i < 4; ++i) {
                const int p = 4 * i;
                add_sheet(ctx, out, map, src, w, h,
                          {{p, fz_make_rect(10, gy + 14, gx - 40, h - 10)},
                           {p + 1, fz_make_rect(gx + 40, gy + 14, w - 10, h - 10)},
                           {p + 2, fz_make_rect(10, 10, gx - 14, gy - 14)},
                           {p + 3, fz_make_rect(gx + 14, 10, w - 10, gy - 14)}});
                std::printf("two_by_two.pdf %d v=0.460 h=0.530\n", i + 1);
            }
            pdf_drop_graft_map(ctx, map);
            save(ctx, out, dir + "/two_by_two.pdf");
            pdf_drop_document(ctx, out);
        }
        {  // Scanned spreads: grey 90 dpi, a shaded spine, white margins.
            const float dpi = 90;
            pdf_document* out = pdf_create_document(ctx);
            for (int i = 0; i < 16; ++i) {
                const float g = 0.44f + 0.13f * i / 15;
                fz_pixmap* left = grey_page(ctx, src, 2 * i, dpi);
                fz_pixmap* right = grey_page(ctx, src, 2 * i + 1, dpi);
                // Wide enough that both pages stay on the sheet wherever the spine is.
                const int W = left->w * 232 / 100, H = left->h + 20;
                fz_pixmap* sheet = fz_new_pixmap(ctx, fz_device_gray(ctx), W, H, nullptr, 0);
                fz_clear_pixmap_with_value(ctx, sheet, 235);  // paper, a little grey
                const int spine = static_cast<int>(g * W);
                // Each page image (with its own white margins) ends 6 px from
                // the spine; beyond the outer edges the paper shows.
                blit(sheet, left, spine - 6 - left->w, 10);
                blit(sheet, right, spine + 6, 10);
                // The shadow of the binding: darkest at the spine, fading over
                // 2% of the width on either side.
                const int band = W / 50;
                for (int x = spine - band; x <= spine + band; ++x) {
                    if (x < 0 || x >= W) continue;
                    const float t = 1 - std::abs(x - spine) / static_cast<float>(band);
                    for (int y = 0; y < H; ++y) {
                        unsigned char& v = sheet->samples[y * sheet->stride + x];
                        v = static_cast<unsigned char>(v * (1 - 0.6f * t * t));
                    }
                }
                fz_image* image = fz_new_image_from_pixmap(ctx, sheet, nullptr);
                pdf_obj* res = pdf_new_dict(ctx, out, 1);
                pdf_obj* xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
                pdf_dict_puts_drop(ctx, xobjects, "Im", pdf_add_image(ctx, out, image));
                const float pw2 = W * 72 / dpi, ph2 = H * 72 / dpi;
                fz_buffer* content = fz_new_buffer(ctx, 64);
                fz_append_printf(ctx, content, "q %g 0 0 %g 0 0 cm /Im Do Q\n", pw2, ph2);
                pdf_obj* page =
                    pdf_add_page(ctx, out, fz_make_rect(0, 0, pw2, ph2), 0, res, content);
                pdf_insert_page(ctx, out, -1, page);
                std::printf("scanned_spreads.pdf %d v=%.3f\n", i + 1,
                            static_cast<float>(spine) / W);
                pdf_drop_obj(ctx, page);
                fz_drop_buffer(ctx, content);
                pdf_drop_obj(ctx, res);
                fz_drop_image(ctx, image);
                fz_drop_pixmap(ctx, sheet);
                fz_drop_pixmap(ctx, right);
                fz_drop_pixmap(ctx, left);
            }
            save(ctx, out, dir + "/scanned_spreads.pdf");
            pdf_drop_document(ctx, out);
        }
        pdf_drop_document(ctx, src);
    }
    fz_catch(ctx) {
        std::fprintf(stderr, "book_sheets: %s\n", fz_caught_message(ctx));
        status = 1;
    }
    fz_drop_context(ctx);
    return status;
}
