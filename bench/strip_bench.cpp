// The true cut measured: an export of INPUT cut by a grid of halves, read
// back word by word. For each output page, the words that it still yields
// are mapped back into the source page; a word lying wholly outside the
// page's region there has leaked. Every word wholly inside the region must be
// found again at its own place (within half a point), which also checks that
// removing glyphs did not shift the glyphs kept.
//
// Usage: strip_bench INPUT.pdf PLAIN_OUT.pdf STRIPPED_OUT.pdf [COLUMNS ROWS]
// (the outputs written by carvelle-split without and with --strip-outside,
// with --no-auto-rotate and the same grid of equal parts).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace {

struct Word {
    std::string text;
    fz_rect box;
};

std::vector<Word> words_of(fz_context* ctx, fz_document* doc, int page_index) {
    std::vector<Word> words;
    fz_page* page = fz_load_page(ctx, doc, page_index);
    fz_stext_page* text = fz_new_stext_page_from_page(ctx, page, nullptr);
    for (fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            Word word{"", fz_empty_rect};
            auto flush = [&] {
                if (!word.text.empty()) words.push_back(word);
                word = Word{"", fz_empty_rect};
            };
            for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                if (ch->c == ' ' || ch->c == '\t') {
                    flush();
                    continue;
                }
                char utf8[8];
                const int n = fz_runetochar(utf8, ch->c);
                word.text.append(utf8, n);
                word.box = fz_union_rect(word.box, fz_rect_from_quad(ch->quad));
            }
            flush();
        }
    }
    fz_drop_stext_page(ctx, text);
    fz_drop_page(ctx, page);
    return words;
}

bool wholly_outside(fz_rect b, fz_rect r) {
    return b.x1 <= r.x0 || b.x0 >= r.x1 || b.y1 <= r.y0 || b.y0 >= r.y1;
}
bool wholly_inside(fz_rect b, fz_rect r) {
    return b.x0 >= r.x0 && b.x1 <= r.x1 && b.y0 >= r.y0 && b.y1 <= r.y1;
}

struct Counts {
    long leaked = 0;     // output words wholly outside their region
    long inside = 0;     // source words wholly inside a region
    long kept = 0;       // of those, found again at their place
    long misplaced = 0;  // found with the right text only elsewhere
};

Counts measure(fz_context* ctx, fz_document* source, fz_document* output, int columns, int rows) {
    Counts counts;
    const int pages = fz_count_pages(ctx, source);
    int out_page = 0;
    for (int p = 0; p < pages; ++p) {
        fz_page* source_page = fz_load_page(ctx, source, p);
        const fz_rect bounds = fz_bound_page(ctx, source_page);
        fz_drop_page(ctx, source_page);
        const std::vector<Word> source_words = words_of(ctx, source, p);
        const float w = (bounds.x1 - bounds.x0) / columns;
        const float h = (bounds.y1 - bounds.y0) / rows;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c, ++out_page) {
                const fz_rect region =
                    fz_make_rect(bounds.x0 + c * w, bounds.y0 + r * h, bounds.x0 + (c + 1) * w,
                                 bounds.y0 + (r + 1) * h);
                fz_page* page = fz_load_page(ctx, output, out_page);
                const fz_rect out_bounds = fz_bound_page(ctx, page);
                fz_drop_page(ctx, page);
                // Kept proportions, centred, no turn (--no-auto-rotate).
                const float W = out_bounds.x1 - out_bounds.x0;
                const float H = out_bounds.y1 - out_bounds.y0;
                const float s = std::min(W / w, H / h);
                const float ox = (W - w * s) / 2, oy = (H - h * s) / 2;
                auto back = [&](fz_rect b) {
                    return fz_make_rect(region.x0 + (b.x0 - ox) / s, region.y0 + (b.y0 - oy) / s,
                                        region.x0 + (b.x1 - ox) / s, region.y0 + (b.y1 - oy) / s);
                };
                std::vector<Word> out_words = words_of(ctx, output, out_page);
                for (Word& word : out_words) {
                    word.box = back(word.box);
                    if (wholly_outside(word.box, region)) {
                        ++counts.leaked;
                        if (std::getenv("STRIP_BENCH_VERBOSE"))
                            std::fprintf(stderr, "page %d region %d: '%s' at %g,%g-%g,%g leaked\n",
                                         p + 1, r * columns + c, word.text.c_str(), word.box.x0,
                                         word.box.y0, word.box.x1, word.box.y1);
                    }
                }
                for (const Word& word : source_words) {
                    if (!wholly_inside(word.box, region)) continue;
                    ++counts.inside;
                    bool same_text = false;
                    bool found = false;
                    for (const Word& o : out_words) {
                        if (o.text != word.text) continue;
                        same_text = true;
                        if (std::fabs(o.box.x0 - word.box.x0) < 0.5f &&
                            std::fabs(o.box.y0 - word.box.y0) < 0.5f) {
                            found = true;
                            break;
                        }
                    }
                    if (found)
                        ++counts.kept;
                    else if (same_text) {
                        ++counts.misplaced;
                        if (std::getenv("STRIP_BENCH_VERBOSE"))
                            std::fprintf(stderr, "page %d region %d: '%s' at %g,%g not found\n",
                                         p + 1, r * columns + c, word.text.c_str(), word.box.x0,
                                         word.box.y0);
                    }
                }
            }
        }
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(
            stderr, "usage: strip_bench INPUT.pdf PLAIN_OUT.pdf STRIPPED_OUT.pdf [COLUMNS ROWS]\n");
        return 2;
    }
    const int columns = argc > 5 ? std::atoi(argv[4]) : 2;
    const int rows = argc > 5 ? std::atoi(argv[5]) : 2;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    int status = 0;
    fz_try(ctx) {
        fz_document* source = fz_open_document(ctx, argv[1]);
        for (int i = 2; i <= 3; ++i) {
            fz_document* output = fz_open_document(ctx, argv[i]);
            const Counts c = measure(ctx, source, output, columns, rows);
            std::printf(
                "%-9s words outside their region still extractable: %ld; words inside "
                "kept at their place: %ld of %ld (%ld found elsewhere)\n",
                i == 2 ? "plain" : "stripped", c.leaked, c.kept, c.inside, c.misplaced);
            fz_drop_document(ctx, output);
        }
        fz_drop_document(ctx, source);
    }
    fz_catch(ctx) {
        std::fprintf(stderr, "strip_bench: %s\n", fz_caught_message(ctx));
        status = 1;
    }
    fz_drop_context(ctx);
    return status;
}
