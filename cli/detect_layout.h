#pragma once

#include <optional>
#include <string>

#include "gutters/pdf/page_gutters.h"

namespace carvelle::pdf {
class DocumentSlot;
}

// carvelle-split's gutter detection: --detect prints the cut lines it finds,
// --auto exports with them.
namespace carvelle::cli {

// What --detect prints when no gutter is found.
inline constexpr const char* kNothingFound = "nothing found";

// The options that lay these lines, e.g. "--horizontal 0.45 --vertical 0.52";
// empty when there are none.
std::string layout_options(const gutters::DetectedLayout& layout);

// The detected layout of the document in `slot`.
gutters::DetectedLayout detect_layout(pdf::DocumentSlot& slot, int page_count);

// The detected layout of the file at `utf8_path`, read from a copy of its
// own opened for detection only: drawing a page may make MuPDF repair a
// damaged file and rebuild its page tree, which must not change the document
// an export copies from. Throws what opening throws (pdf::PdfError).
gutters::DetectedLayout detect_layout_of_file(const std::string& utf8_path,
                                              const std::optional<std::string>& password);

}  // namespace carvelle::cli
