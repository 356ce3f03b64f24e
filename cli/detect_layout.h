#pragma once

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

}  // namespace carvelle::cli
