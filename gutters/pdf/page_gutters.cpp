/*
 * Draws pages of the open document as grey pictures and passes them to the gutter analysis, for a
 * single page or for a sample of the document. Each picture is drawn inside a step of the document
 * slot and analysed once that step has returned. For a document, the sampled pages are taken one
 * after another and their results combined at the end.
 */
#include "gutters/pdf/page_gutters.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "gutters/combine.h"
#include "gutters/detect.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "pdf/render_deadline.h"

namespace carvelle::gutters {

gutters::GreyImage grey_picture(const pdf::RgbImage& rgb) {
    gutters::GreyImage grey;
    grey.width = rgb.width;
    grey.height = rgb.height;
    grey.stride = rgb.width;
    grey.pixels.resize(static_cast<std::size_t>(rgb.width) * rgb.height);
    // The weights add up to 256, so white stays 255 (255 * 256 >> 8) and no result exceeds a byte.
    for (int y = 0; y < rgb.height; ++y) {
        // Input rows start `stride` bytes apart, so any padding at a row's end is skipped; the
        // grey rows have none.
        const std::uint8_t* in = &rgb.samples[static_cast<std::size_t>(y) * rgb.stride];
        std::uint8_t* out = &grey.pixels[static_cast<std::size_t>(y) * grey.stride];
        // Luma weights 0.299, 0.587, 0.114 in 1/256 steps.
        for (int x = 0; x < rgb.width; ++x, in += 3)
            out[x] = static_cast<std::uint8_t>((77 * in[0] + 150 * in[1] + 29 * in[2]) >> 8);
    }
    return grey;
}

namespace {

gutters::GreyImage render_locked(pdf::DocumentSlot& slot, int page,
                                 std::optional<std::chrono::milliseconds> time_limit = {}) {
    return slot.with_open_document([page, time_limit](pdf::Document& document) {
        return render_grey_page(document, page, time_limit);
    });
}

}  // namespace

gutters::GreyImage render_grey_page(pdf::Document& document, int page,
                                    std::optional<std::chrono::milliseconds> time_limit) {
    // The scale is pixels per point: at 100 / 72 a page of 612 by 792 points becomes 850 by 1100
    // pixels, 935,000 in all and under the pixel limit.
    const pdf::RgbImage rgb = document.render(page, document.crop_box(page), kDetectionDpi / 72.0,
                                              0, kDetectionMaxPixels, time_limit);
    return grey_picture(rgb);
}

gutters::PageGutters detect_page(pdf::DocumentSlot& slot, int page) {
    // The analysis runs after the lock is given back.
    return gutters::detect_page_gutters(render_locked(slot, page));
}

gutters::PageGutters detect_document(pdf::DocumentSlot& slot, int page_count,
                                     std::chrono::milliseconds budget) {
    using Clock = std::chrono::steady_clock;
    // The deadline is set once, so waiting for the slot and analysing pages use up the budget as
    // well as drawing.
    const Clock::time_point end = Clock::now() + budget;
    std::vector<gutters::PageGutters> pages;
    for (int page : gutters::sample_pages(page_count)) {
        // The cast drops fractions, so less than one millisecond left counts as none.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) break;
        try {
            // Each page may draw for what is left, at most the render limit.
            const std::chrono::milliseconds limit = std::min(left, pdf::render_time_limit());
            pages.push_back(gutters::detect_page_gutters(render_locked(slot, page, limit)));
        } catch (const pdf::PdfError&) {
            // An unreadable page has no say; the others decide.
        }
    }
    return gutters::combine_pages(pages);
}

}  // namespace carvelle::gutters
