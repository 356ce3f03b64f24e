#include "tests/support/heavy_page_fixture.h"

#include <string>
#include <vector>

namespace carvelle::fixtures {

void write_heavy_page_pdf(const fs::path& path, int segments, int pages) {
    std::string content = "0 0 0 RG 0.2 w\n";
    content.reserve(static_cast<std::size_t>(segments) * 24 + 32);
    // A fixed walk over the page: deterministic, spread everywhere, and with
    // integer coordinates so that the text is locale-independent.
    unsigned state = 12345;
    auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    for (int i = 0; i < segments; ++i) {
        const unsigned x = next(595), y = next(842);
        content += std::to_string(x) + ' ' + std::to_string(y) + " m " +
                   std::to_string(x + next(21)) + ' ' + std::to_string(y + next(21)) + " l\n";
    }
    content += "S\n";
    // Objects: 1 catalog, 2 page tree, 3 content stream, 4... pages.
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    for (int i = 0; i < pages; ++i)
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R >>");
    write_raw_pdf(path, bodies);
}

}  // namespace carvelle::fixtures
