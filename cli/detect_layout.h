#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gutters/pdf/every_page.h"
#include "layout/document_layout.h"

// carvelle-split's gutter detection: --detect prints the cut lines it finds,
// --auto exports with them.
namespace carvelle::cli {

// What --detect prints when no gutter is found.
inline constexpr const char* kNothingFound = "nothing found";

// The options that lay this document layout: the default layout's
// ("--horizontal ...", "--vertical ..." or "--whole"), then "--on PAGES" and
// each set's, e.g. "--vertical 0.45 --on even --vertical 0.55 --on 1,last
// --whole". Read back by carvelle-split, they lay the same cuts.
std::string layout_options(const layout::DocumentLayout& layout);

// Told how many of the document's pages the detection has looked at.
using DetectionProgress = std::function<void(int done, int total)>;

// What --auto lays and --detect prints: the document layout detected on
// every page of `source` (each page's gutters, the layout most pages agree
// on, and page sets for the pages that differ: covers left whole, odd and
// even sheets, a drifting spine), or none when nothing is found.
std::optional<layout::DocumentLayout> detect_document_layout(
    const gutters::DocumentSource& source, const DetectionProgress& progress = {});
// The detected layout of the file at `utf8_path`, read from copies of its
// own opened for detection only (one per worker): drawing a page may make
// MuPDF repair a damaged file and rebuild its page tree, which must not
// change the document an export copies from. Throws pdf::PdfError when the
// file cannot be opened for detection.
std::optional<layout::DocumentLayout> detect_layout_of_file(
    const std::string& utf8_path, const std::optional<std::string>& password,
    const DetectionProgress& progress = {});

}  // namespace carvelle::cli
