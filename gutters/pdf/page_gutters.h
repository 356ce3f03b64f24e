#pragma once

#include <vector>

#include "gutters/detected_layout.h"
#include "gutters/grey_image.h"
#include "gutters/gutter.h"
#include "pdf/rgb_image.h"

namespace carvelle::pdf {
class Document;
class DocumentSlot;
}  // namespace carvelle::pdf

// Gutter detection on the open document: the same steps for carvelle-split
// and the application, so both find the same lines in the same file.
namespace carvelle::gutters {

// Pixels per inch of the pictures that detection reads.
inline constexpr double kDetectionDpi = 100.0;
// Largest picture it reads (a poster-sized page is scaled down to this).
inline constexpr long long kDetectionMaxPixels = 4'000'000;

// The grey picture detection reads, of an RGB picture.
gutters::GreyImage grey_picture(const pdf::RgbImage& rgb);

// A grey picture of the page's crop box, rotation cleared, at kDetectionDpi.
// Runs inside a step of the caller's document slot. Throws pdf::PdfError.
gutters::GreyImage render_grey_page(pdf::Document& document, int page);

// The gutters of one page. Takes the document lock for the rendering only.
// Throws pdf::PdfError (also when no document is open).
gutters::PageGutters detect_page(pdf::DocumentSlot& slot, int page);

// The gutters of the document: up to 20 pages spread evenly, each taking
// the document lock for its rendering only; pages that cannot be rendered
// are left out. Empty when no page could be read.
gutters::PageGutters detect_document(pdf::DocumentSlot& slot, int page_count);

}  // namespace carvelle::gutters
