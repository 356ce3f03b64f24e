#include "cli/detect_layout.h"

#include <charconv>
#include <vector>

#include "exporting/export_runner.h"
#include "pdf/document_slot.h"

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

gutters::DetectedLayout detect_layout(pdf::DocumentSlot& slot, int page_count) {
    return gutters::detected_layout(gutters::detect_document(slot, page_count));
}

gutters::DetectedLayout detect_layout_of_file(const std::string& utf8_path,
                                              const std::optional<std::string>& password) {
    // The session releases its document when it goes, also on a throw.
    const exporting::OpenedDocument opened = exporting::open_for_export(utf8_path, password);
    return detect_layout(*opened.session, opened.page_count);
}

}  // namespace carvelle::cli
