/*
 * Builds a PDF whose drawing is nested inside forms, writing each object as PDF text. The helpers
 * wrap data in stream and form dictionaries, and write_pdf_objects joins the numbered bodies into
 * a file. The bodies refer to each other by those numbers, so renumbering one means changing every
 * reference to it.
 */
#include "tests/support/forms_fixture.h"

#include <string>
#include <utility>
#include <vector>

#include "tests/support/navigation_fixture.h"

namespace carvelle::fixtures {

namespace {

// /Length counts the data alone, not the line break before endstream: "abc" gives 3.
std::string stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

std::string form(const std::string& box, const std::string& resources, const std::string& data) {
    return stream("/Type /XObject /Subtype /Form /BBox [" + box + "] " + resources, data);
}

}  // namespace

void write_forms_pdf(const std::filesystem::path& path) {
    const std::string page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 5 0 R "
        "/Resources 6 0 R >>";
    // Td moves add up: 10 then 300 puts FORMRIGHT at form x 310, which the matrix shifts to page x
    // 320. Each image pixel is 360 / 4 = 90 wide, so the third spans page x 190 to 280. The first
    // Fx1 sits between q and Q, so its shift by 100 does not reach the second.
    write_pdf_objects(
        path,
        {
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
            {3, page},
            {4, page},
            {5, stream("", "q 1 0 0 1 0 100 cm /Fx1 Do Q /Fx1 Do /Fx3 Do")},
            {6, "<< /XObject << /Fx1 7 0 R /Fx3 9 0 R >> >>"},
            {7, form("0 0 390 60",
                     "/Matrix [1 0 0 1 10 0] /Resources << /Font << /F1 10 0 R >> "
                     "/XObject << /Fx2 8 0 R /Im1 11 0 R >> >>",
                     "BT /F1 12 Tf 10 40 Td (FORMLEFT) Tj 300 0 Td (FORMRIGHT) Tj ET\n"
                     "q 360 0 0 10 0 0 cm /Im1 Do Q\nq 0.5 0 0 0.5 0 0 cm /Fx2 Do Q")},
            {8, form("0 0 780 40", "/Resources << /Font << /F1 10 0 R >> >>",
                     "BT /F1 16 Tf 20 10 Td (NESTLEFT) Tj 600 0 Td (NESTRIGHT) Tj ET")},
            {9, form("0 0 400 300",
                     "/Resources << /Font << /F1 10 0 R >> /XObject << /Fx3 9 0 R >> >>",
                     "BT /F1 12 Tf 20 280 Td (LOOPLEFT) Tj 300 0 Td (LOOPRIGHT) Tj ET\n/Fx3 Do")},
            {10,
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
             "/Encoding /WinAnsiEncoding >>"},
            {11, stream("/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceRGB "
                        "/BitsPerComponent 8 /Filter /ASCIIHexDecode",
                        "FF0000 FF0000 0000FF 0000FF>")},
        });
}

}  // namespace carvelle::fixtures
