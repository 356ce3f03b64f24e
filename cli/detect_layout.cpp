/*
 * Detects the cut layout of a document and writes a layout as command-line options. Detection
 * looks for gutters on every page, reduces them to one common layout plus the pages that differ,
 * and builds the document layout from both. The text puts the base layout first, then the page
 * sets in their stored order.
 */
#include "cli/detect_layout.h"

#include <charconv>
#include <vector>

#include "gutters/pdf/laid_pages.h"
#include "pdf/error.h"

namespace carvelle::cli {

namespace {

// Shortest text that reads back as the same double, in every locale.
std::string number(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 suffice. to_chars writes no
    // terminator, hence the length from result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string option(const char* name, const std::vector<double>& lines) {
    std::string text = name;
    // A space precedes the first value and a comma each later one: 0.3 and 0.6 give "--vertical
    // 0.3,0.6".
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "," : " ") + number(lines[i]);
    return text;
}

std::string cut_options(const layout::CutLayout& cut) {
    // The whole flag wins over any lines present, and a cut without lines also reads as whole, so
    // the text is never empty.
    if (cut.whole || (cut.lines_h.empty() && cut.lines_v.empty())) return "--whole";
    std::string text;
    if (!cut.lines_h.empty()) text = option("--horizontal", cut.lines_h);
    if (!cut.lines_v.empty()) text += (text.empty() ? "" : " ") + option("--vertical", cut.lines_v);
    return text;
}

}  // namespace

std::string layout_options(const layout::DocumentLayout& layout) {
    std::string text = cut_options(layout.base);
    for (const layout::PageSet& set : layout.sets)
        text += " --on " + set.pages.to_text() + " " + cut_options(set.layout);
    return text;
}

std::optional<layout::DocumentLayout> detect_document_layout(const gutters::DocumentSource& source,
                                                             const DetectionProgress& progress) {
    gutters::DetectionCallbacks callbacks;
    callbacks.progress = progress;
    const gutters::EveryPageGutters seen = gutters::detect_every_page(source, {}, callbacks);
    if (seen.end == gutters::DetectionEnd::Unreadable)
        throw pdf::PdfError("the document cannot be read for detection");
    const gutters::LaidPages laid = gutters::laid_pages(gutters::agree_on_layout(seen.pages));
    if (!laid.found) return std::nullopt;
    return layout::layout_from_pages(laid.common, laid.pages);
}

std::optional<layout::DocumentLayout> detect_layout_of_file(
    const std::string& utf8_path, const std::optional<std::string>& password,
    const DetectionProgress& progress) {
    return detect_document_layout(gutters::DocumentSource{utf8_path, {}, password}, progress);
}

}  // namespace carvelle::cli
