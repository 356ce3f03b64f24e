#include "cli/detect_layout.h"

#include <charconv>
#include <vector>

#include "exporting/export_runner.h"
#include "gutters/pdf/laid_pages.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"

namespace carvelle::cli {

namespace {

// Shortest text that reads back as the same double, in every locale.
std::string number(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string option(const char* name, const std::vector<double>& lines) {
    std::string text = name;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "," : " ") + number(lines[i]);
    return text;
}

}  // namespace

std::string layout_options(const gutters::DetectedLayout& layout) {
    std::string text;
    if (!layout.lines_h.empty()) text = option("--horizontal", layout.lines_h);
    if (!layout.lines_v.empty())
        text += (text.empty() ? "" : " ") + option("--vertical", layout.lines_v);
    return text;
}

namespace {

std::string cut_options(const layout::CutLayout& cut) {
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

gutters::DetectedLayout detect_layout(pdf::DocumentSlot& slot, int page_count) {
    return gutters::detected_layout(gutters::detect_document(slot, page_count));
}

std::optional<layout::DocumentLayout> document_layout_of(const gutters::DetectedLayout& detected) {
    if (detected.empty()) return std::nullopt;
    layout::DocumentLayout found;
    found.base.lines_h = detected.lines_h;
    found.base.lines_v = detected.lines_v;
    found.base.grid = !detected.lines_h.empty() && !detected.lines_v.empty();
    found.base.direction =
        detected.lines_h.empty() ? layout::Axis::Vertical : layout::Axis::Horizontal;
    return found;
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
