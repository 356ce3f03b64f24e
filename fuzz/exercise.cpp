#include "fuzz/exercise.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "gutters/detect.h"
#include "gutters/pdf/page_gutters.h"
#include "layout/region_grid.h"
#include "layout/slice_plan.h"
#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/document_lock.h"
#include "pdf/error.h"
#include "pdf/navigation_transfer.h"
#include "pdf/output_document.h"

namespace carvelle::fuzzing {
namespace {

using layout::Rect;
using pdf::Document;
using pdf::OutputDocument;
using pdf::PdfError;

// Bounds that keep one input fast: a document of thousands of pages or a
// page of 200 x 200 inches costs no more than a small one.
constexpr int kMaxPages = 8;
constexpr std::int64_t kMaxPixels = 100'000;
constexpr int kMaxSlicesPerPage = 16;
// Pages that also go through the true cut (when the choices leave it off)
// and through gutter detection, on every input.
constexpr int kMaxCutPages = 2;
constexpr int kMaxDetectedPages = 2;

// Reads the input backwards, one byte at a time; 0 once exhausted.
class TailBytes {
  public:
    TailBytes(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
    std::uint8_t next() { return left_ == 0 ? 0 : data_[--left_]; }

  private:
    const std::uint8_t* data_;
    std::size_t left_;
};

struct Choices {
    layout::GridPoints grid;
    layout::RegionStatus status;
    layout::SliceRules options;
    int render_rotation = 0;
    bool save = false;
    bool strip_outside = false;  // the true cut's content filter
};

std::vector<double> fractions(TailBytes& tail, int count) {
    std::vector<double> lines;
    // 1 ... 255 over 256: strictly inside the page, duplicates allowed (the
    // grid filters them).
    for (int i = 0; i < count; ++i) lines.push_back((tail.next() % 255 + 1) / 256.0);
    return lines;
}

Choices choices_from(const std::uint8_t* data, std::size_t size) {
    TailBytes tail(data, size);
    const std::uint8_t shape = tail.next();
    const std::uint8_t flags = tail.next();
    Choices choices;
    const std::vector<double> lines_h = fractions(tail, shape & 3);
    const std::vector<double> lines_v = fractions(tail, (shape >> 2) & 3);
    choices.grid = layout::get_grid_points(lines_h, lines_v);
    choices.options.auto_rotate = (flags & 1) != 0;
    choices.options.force_fit = (flags & 2) != 0;
    choices.options.filter_by_ratio = (flags & 4) != 0;
    choices.render_rotation = ((flags >> 3) & 3) * 90;
    choices.save = (flags & 0x20) != 0;
    choices.strip_outside = (flags & 0x40) != 0;
    // Some regions switched off, the rest beyond the end of the list.
    const std::uint8_t off = tail.next();
    for (int i = 0; i < 8; ++i) choices.status.push_back(((off >> i) & 1) == 0);
    return choices;
}

// Renders `clip` small: the scale fits it into the pixel bound, and the
// engine's own cap shrinks anything that still exceeds it.
void render_small(Document& doc, int page, const Rect& clip, int rotation) {
    if (clip.is_empty()) return;
    try {
        doc.render(page, clip, 0.5, rotation, kMaxPixels);
    } catch (const PdfError&) {
    }
}

// `cut`, when given, takes the same slices through the true cut.
void exercise_page(Document& doc, int page, OutputDocument& out, OutputDocument* cut,
                   const Choices& choices) {
    int rotation = 0;
    Rect page_rect;
    Rect crop;
    try {
        rotation = doc.rotation(page);
        doc.set_rotation(page, 0);
        page_rect = doc.page_rect(page);
        crop = doc.crop_box(page);
    } catch (const PdfError&) {
        return;  // the program refuses such a page the same way
    }
    render_small(doc, page, crop, choices.render_rotation);

    const std::vector<layout::PlannedSlice> slices = layout::plan_page_slices(
        page, page_rect, crop, rotation, choices.grid, choices.status, choices.options);
    int placed = 0;
    for (const layout::PlannedSlice& slice : slices) {
        if (++placed > kMaxSlicesPerPage) break;
        render_small(doc, page, slice.clip, rotation);
        for (OutputDocument* into : {&out, cut}) {
            if (into == nullptr) continue;
            try {
                const int target = into->add_page(slice.page_width, slice.page_height);
                into->place(target, Rect{0, 0, slice.page_width, slice.page_height}, doc, page,
                            slice.clip, slice.angle, slice.keep_proportions);
            } catch (const PdfError&) {
            }
        }
    }
}

// Gutter detection as --auto runs it: on a copy of the input of its own,
// the first pages drawn as detection draws them. The caller holds the lock.
void exercise_detection(const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<Document> copy;
    int pages = 0;
    try {
        copy = Document::open_memory(bytes);
        pages = copy->page_count();
    } catch (const PdfError&) {
        return;
    }
    for (int page = 0; page < pages && page < kMaxDetectedPages; ++page) {
        try {
            gutters::detect_page_gutters(gutters::render_grey_page(*copy, page));
        } catch (const PdfError&) {
        }
    }
}

// Carries the links and the outline over to the slices placed, as an
// export does after its pages.
void transfer_navigation(Document& doc, int pages, OutputDocument& out) {
    try {
        const std::unordered_map<int, int> page_objects = pdf::placed_page_objects(doc, out);
        pdf::SourceNavigation nav;
        pdf::NavigationReader reader(doc.raw());
        try {
            reader.read_outline(nav);
        } catch (const PdfError&) {
        }
        for (int page = 0; page < pages; ++page) {
            const auto object = page_objects.find(page);
            if (object == page_objects.end()) continue;
            try {
                reader.read_links(page, object->second, nav);
            } catch (const PdfError&) {
            }
        }
        pdf::NavigationWriter(out, doc.raw(), doc.page_count(), page_objects).write(nav);
    } catch (const PdfError&) {
    }
}

}  // namespace

void exercise_document(const std::uint8_t* data, std::size_t size, const std::string& save_path) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const Choices choices = choices_from(data, size);

    // The new document outlives the source (its graft maps keep the source
    // alive) and is destroyed without the lock: its destructor takes it.
    OutputDocument out;
    out.strip_outside(choices.strip_outside);
    // The true cut's content filter on every input, not only when chosen.
    OutputDocument cut;
    cut.strip_outside(true);
    {
        std::lock_guard<std::mutex> lock(pdf::document_mutex());
        std::unique_ptr<Document> doc;
        try {
            doc = Document::open_memory(bytes);
        } catch (const PdfError&) {
            return;
        }
        // An encrypted input's encryption carried over to one of the two
        // outputs, so that its save writes every object encrypted.
        try {
            out.keep_encryption(*doc);
        } catch (const PdfError&) {
        }
        int pages = 0;
        try {
            pages = doc->page_count();
        } catch (const PdfError&) {
        }
        for (int page = 0; page < pages && page < kMaxPages; ++page)
            exercise_page(*doc, page, out,
                          !choices.strip_outside && page < kMaxCutPages ? &cut : nullptr, choices);
        transfer_navigation(*doc, std::min(pages, kMaxPages), out);
        doc.reset();
        exercise_detection(bytes);
    }
    if (choices.save && !save_path.empty()) {
        for (OutputDocument* saved : {&out, &cut}) {
            try {
                saved->save(save_path);
            } catch (const PdfError&) {
            }
        }
    }
}

}  // namespace carvelle::fuzzing
