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

namespace carvelle::gutters {

gutters::GreyImage grey_picture(const pdf::RgbImage& rgb) {
    gutters::GreyImage grey;
    grey.width = rgb.width;
    grey.height = rgb.height;
    grey.stride = rgb.width;
    grey.pixels.resize(static_cast<std::size_t>(rgb.width) * rgb.height);
    for (int y = 0; y < rgb.height; ++y) {
        const std::uint8_t* in = &rgb.samples[static_cast<std::size_t>(y) * rgb.stride];
        std::uint8_t* out = &grey.pixels[static_cast<std::size_t>(y) * grey.stride];
        // Luma weights 0.299, 0.587, 0.114 in 1/256 steps.
        for (int x = 0; x < rgb.width; ++x, in += 3)
            out[x] = static_cast<std::uint8_t>((77 * in[0] + 150 * in[1] + 29 * in[2]) >> 8);
    }
    return grey;
}

namespace {

gutters::GreyImage render_locked(pdf::DocumentSlot& slot, int page) {
    return slot.with_open_document(
        [page](pdf::Document& document) { return render_grey_page(document, page); });
}

}  // namespace

gutters::GreyImage render_grey_page(pdf::Document& document, int page) {
    const pdf::RgbImage rgb = document.render(page, document.crop_box(page), kDetectionDpi / 72.0,
                                              0, kDetectionMaxPixels);
    return grey_picture(rgb);
}

gutters::PageGutters detect_page(pdf::DocumentSlot& slot, int page) {
    // The analysis runs after the lock is given back.
    return gutters::detect_page_gutters(render_locked(slot, page));
}

gutters::PageGutters detect_document(pdf::DocumentSlot& slot, int page_count) {
    std::vector<gutters::PageGutters> pages;
    for (int page : gutters::sample_pages(page_count)) {
        try {
            pages.push_back(detect_page(slot, page));
        } catch (const pdf::PdfError&) {
            // An unreadable page has no say; the others decide.
        }
    }
    return gutters::combine_pages(pages);
}

}  // namespace carvelle::gutters
