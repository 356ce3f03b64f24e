#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "layout/document_layout.h"
#include "layout/page_selection.h"

// Layout files: a document layout (the default cut layout and the page sets)
// as a small versioned JSON document, read and written alike by the program
// and carvelle-split:
//
//   {"format": "carvelle-layout", "version": 1,
//    "default": {"direction": "vertical", "grid": false, "whole": false,
//                "horizontal": [], "vertical": [0.5]},
//    "sets": [{"pages": "1,last", "whole": true},
//             {"pages": "even", "vertical": [0.55]}]}
//
// A cut layout's keys are all optional: no lines, direction "vertical" when
// only vertical lines are given (else "horizontal"), grid on when both kinds
// are given, whole off. A whole layout's lines are ignored. "pages" uses the
// typed page-list syntax (layout/page_selection.h); the sets are in order,
// later ones winning. Keys this version does not know are ignored. Reading
// is bounded: the text's size, its nesting depth, the number of sets and of
// lines are limited, so that no file costs more than a moment and a few
// megabytes, whatever it holds.
namespace carvelle::layout {

inline constexpr std::string_view kLayoutFormat = "carvelle-layout";
inline constexpr int kLayoutFileVersion = 1;
inline constexpr std::size_t kMaxLayoutFileBytes = 4u << 20;
inline constexpr int kMaxLayoutFileDepth = 8;
inline constexpr std::size_t kMaxLayoutSets = 100'000;
inline constexpr std::size_t kMaxLinesPerAxis = 1'000;

// What makes a file unusable as a layout (None: it can be used).
enum class LayoutFileProblem {
    None,
    Unreadable,    // it cannot be opened or read
    TooLarge,      // over kMaxLayoutFileBytes
    NotUtf8,       // a byte sequence that is not UTF-8 (at `offset`)
    TooDeep,       // nested deeper than kMaxLayoutFileDepth (at `offset`)
    NotJson,       // a JSON syntax error (at `offset`)
    NotALayout,    // JSON, but not a layout document: `where` names the part
    NewerVersion,  // a layout of a later version than this program reads
    TooManySets,   // over kMaxLayoutSets
    TooManyLines,  // over kMaxLinesPerAxis in one list (`where`)
    BadLine,       // a line that is not a number strictly between 0 and 1 (`where`)
    BadPages,      // a set's page list that cannot be read (`where`, `pages`, `item`)
};

struct LayoutFileRead {
    DocumentLayout layout;  // empty unless problem is None
    LayoutFileProblem problem = LayoutFileProblem::None;
    // The part at fault, e.g. "sets[2].pages" or "default.vertical[0]".
    std::string where;
    // Byte offset in the text for NotUtf8, TooDeep and NotJson.
    std::size_t offset = 0;
    // For BadPages: why the page list was refused, and the item at fault.
    PageSelectionProblem pages = PageSelectionProblem::None;
    std::string item;
    // For NewerVersion: the version the file has.
    long long version = 0;
    bool ok() const { return problem == LayoutFileProblem::None; }
};

// Reads a layout document from its text (UTF-8, a leading byte order mark
// allowed).
LayoutFileRead parse_layout_text(std::string_view text);
// Reads the file at `path`; Unreadable when it cannot be read, TooLarge
// (without reading it whole) when it is over the bound.
LayoutFileRead read_layout_file(const std::filesystem::path& path);

// The layout document of `layout`, one set per line; parse_layout_text gives
// back an equal layout (except for the lines of whole layouts, which are
// not written).
std::string layout_to_text(const DocumentLayout& layout);
// Writes layout_to_text to `path` through a temporary file beside it renamed
// over it, so that a failure leaves any old file as it was. False on failure.
bool write_layout_file(const std::filesystem::path& path, const DocumentLayout& layout);

}  // namespace carvelle::layout
