#pragma once

#include <chrono>
#include <optional>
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

// The longest a whole document's detection draws pages: past it, it stops
// with the pages it has (a page that takes seconds to draw would otherwise
// cost that for each of the 20).
inline constexpr std::chrono::milliseconds kDetectionTimeBudget{6'000};

// A grey picture of the page's crop box, rotation cleared, at kDetectionDpi.
// Runs inside a step of the caller's document slot. Throws pdf::PdfError
// (ErrorKind::Timeout past `time_limit`, by default the render time limit).
gutters::GreyImage render_grey_page(pdf::Document& document, int page,
                                    std::optional<std::chrono::milliseconds> time_limit = {});

// The gutters of one page. Takes the document lock for the rendering only.
// Throws pdf::PdfError (also when no document is open).
gutters::PageGutters detect_page(pdf::DocumentSlot& slot, int page);

// The gutters of the document: up to 20 pages spread evenly, each taking
// the document lock for its rendering only; pages that cannot be rendered
// are left out. Drawing stops once `budget` has passed (the page being
// drawn then is left out too). Empty when no page could be read.
gutters::PageGutters detect_document(pdf::DocumentSlot& slot, int page_count,
                                     std::chrono::milliseconds budget = kDetectionTimeBudget);

}  // namespace carvelle::gutters
