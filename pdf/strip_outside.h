#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "pdf/jpeg_crop.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace carvelle::pdf::detail {

// What the true cuts of one output document reuse: the filtered copies of
// forms, so that a form drawn at the same place of several pages, cut by the
// same region, is filtered and stored once; and the decoded content of the
// last page cut, so that a page cut by several regions is decoded once.
class StripCache {
  public:
    struct Key {
        pdf_document* source;
        int form;
        int inherited_resources;      // of a form without its own (0: it has them)
        std::array<float, 6> matrix;  // form space to the source page
        std::array<float, 4> region;
        bool operator<(const Key& o) const {
            return std::tie(source, form, inherited_resources, matrix, region) <
                   std::tie(o.source, o.form, o.inherited_resources, o.matrix, o.region);
        }
    };
    StripCache();
    ~StripCache();
    StripCache(const StripCache&) = delete;
    StripCache& operator=(const StripCache&) = delete;

    // 0 when unknown; otherwise what add() stored.
    int find(const Key& key) const noexcept;
    // False when out of memory.
    bool add(const Key& key, int made) noexcept;

    // The decoded content of the page cut last (its slices come one after
    // the other), by the page's object number; null for another page. The
    // cache owns what it keeps.
    fz_buffer* page_content(pdf_document* source, int page) const noexcept;
    void keep_page_content(pdf_document* source, int page, fz_buffer* content) noexcept;

    // The regions of every slice of the page about to be cut (its own
    // included), when the caller knows them: a JPEG picture is then cropped
    // for all of them at once, its blocks read once, and the crops for the
    // slices still to come are kept here until they are taken. Setting them
    // forgets the crops of the page before.
    void set_page_regions(std::vector<fz_rect> regions) noexcept;
    const std::vector<fz_rect>& page_regions() const noexcept { return page_regions_; }
    // The crop of the picture stored in `data` kept for `area`, taken out.
    std::optional<JpegCrop> take_jpeg_crop(fz_buffer* data, PixelArea area) noexcept;
    void keep_jpeg_crop(fz_buffer* data, PixelArea area, JpegCrop crop) noexcept;

  private:
    void forget_jpeg_crops() noexcept;
    std::map<Key, int> made_;
    pdf_document* content_source_ = nullptr;
    int content_page_ = 0;
    fz_buffer* page_content_ = nullptr;
    std::vector<fz_rect> page_regions_;
    // By picture data (kept alive here, so that its address stays its own)
    // and area.
    std::map<std::tuple<fz_buffer*, int, int, int, int>, JpegCrop> jpeg_crops_;
    std::vector<fz_buffer*> jpeg_sources_;
};

struct StrippedForm {
    bool changed = false;  // false when nothing at all lay outside the region
    int num = 0;           // object number of the form in the output, if changed
};

// A true cut of one slice: adds to `out` a Form XObject holding the content
// of `page` (of `source`) with what lies wholly outside `region` (the
// source's PDF space) taken out; adds nothing when nothing lay outside.
//  - Text: every glyph whose box lies wholly outside is removed; a glyph
//    crossing the edge stays whole, and the kept glyphs keep their places.
//  - Images: cropped to the part inside at full resolution (stored
//    losslessly), kept in their original encoding when the part inside is
//    the whole image, dropped when nothing of them is inside.
//  - Forms the page draws (nested ones too): cut the same way, each into
//    its own filtered copy per placement and region (kept as they are when
//    nothing of them is outside, dropped when their BBox is wholly outside).
//  - Paths: a path whose bounds (with half its line width when stroked)
//    lie wholly outside is removed; one crossing the edge stays whole,
//    clipped by the slice; paths that clip always stay.
//  - Everything else (shadings, patterns) stays and is clipped by the
//    slice as before.
// Resources are grafted through `map`, so fonts are still copied once.
// With a null `map`, `out` is `source` itself: the copy and the cropped
// images are new objects of the source (numbered after those it had), which
// reference its own resources, and stay there for the caller to take.
// Decoded content (the page's and its forms' together) larger than
// `content_limit` bytes is refused. Throws PdfError; the caller holds the
// document lock.
StrippedForm add_stripped_form(pdf_document* out, pdf_graft_map* map, StripCache& cache,
                               pdf_document* source, pdf_obj* page, fz_rect media, fz_rect region,
                               std::size_t content_limit);

}  // namespace carvelle::pdf::detail
