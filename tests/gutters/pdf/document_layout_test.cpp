/*
 * Runs detection on whole PDF files and checks that each page is cut at its own gutter or left
 * whole. A case lists the true vertical lines of its pages and is written either as drawn sheets
 * or as scanned pictures packed into a hand-built PDF. detect_document_layout then reads the file
 * back, and each page's lines are taken from the page or from the common layout, according to its
 * choice.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gutters/pdf/every_page.h"
#include "tests/gutters/page_painter.h"
#include "tests/support/fixtures.h"
#include "tests/support/multi_up_fixture.h"

// Detection on every page of whole documents of the kinds that cut unlike
// from page to page: each page must come out cut where its own gutter is.
namespace carvelle::gutters {
namespace {

namespace fs = std::filesystem;
using testing::PagePainter;

// A document of scanned spreads: every page one grey picture at 90 dpi of
// two pages of text with a shaded spine at spines[i] (fraction of the
// width) and white margins on both sides of it.
void write_scanned_pdf(const fs::path& path, const std::vector<double>& spines) {
    // 842 * 90 / 72 = 1052.5 and 595 * 90 / 72 = 743.75, brought to whole pixels.
    constexpr int kW = 1052, kH = 744;  // 842 x 595 points at 90 dpi
    // An object's number is its index plus one: the catalog is 1 and the page tree 2. The tree
    // stays blank until the loop has collected the numbers of the pages.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (std::size_t i = 0; i < spines.size(); ++i) {
        const double s = spines[i];
        // Text stops 0.07 short of the spine on both sides: a spine at 0.44 leaves 0.37 to 0.51
        // free. The seed changes with the page, so the pages do not repeat one random pattern.
        const GreyImage picture = PagePainter(kW, kH, 226, static_cast<unsigned>(i + 1))
                                      .text({0.05, 0.08, s - 0.07, 0.9})
                                      .text({s + 0.07, 0.08, 0.95, 0.9})
                                      .block({0.05, 0.93, 0.07, 0.945})
                                      .block({0.93, 0.93, 0.95, 0.945})
                                      .spine_shadow(s, 0.01, 130)
                                      .noise(0.0005, 6)
                                      .image();
        // compressBound gives the largest size the packed data can need. compress then sets `size`
        // to the bytes used, and the string must be cut to that before /Length is taken from it.
        uLongf size = compressBound(picture.pixels.size());
        std::string packed(size, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &size, picture.pixels.data(),
                 picture.pixels.size());
        packed.resize(size);
        // Taken before the page is added, so it is the page's own number. Contents and picture
        // follow as page + 1 and page + 2, which makes the pages 3, 6, 9 and so on; adding an
        // object in between would break these references.
        const std::size_t page = objects.size() + 1;
        // An image fills a unit square in PDF, so the matrix stretches it over the whole page.
        const std::string content = "q 842 0 0 595 0 0 cm /Im Do Q";
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /Resources "
            "<< /XObject << /Im " +
            std::to_string(page + 2) + " 0 R >> >> /Contents " + std::to_string(page + 1) +
            " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "\nendstream");
        // The stream is the whole pixel buffer, so its rows must be exactly kW bytes long, without
        // padding.
        objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(kW) +
                          " /Height " + std::to_string(kH) +
                          " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode "
                          "/Length " +
                          std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
        kids += std::to_string(page) + " 0 R ";
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(spines.size()) + " >>";
    fixtures::write_raw_pdf(path, objects);
}

struct Case {
    std::string name;
    std::vector<std::vector<double>> truth;  // vertical lines per page; none: whole
    bool scanned = false;
};

// A cover, 16 spreads whose gutter drifts from 40 % to 60 %, a back cover.
Case drifting_book() {
    // {{}} starts the list with one empty entry, the front cover; the {} in odd_even() starts it
    // with none.
    Case c{"a cover, 16 spreads drifting 40 % ... 60 %, a back cover", {{}}};
    for (int i = 0; i < 16; ++i) c.truth.push_back({0.40 + 0.20 * i / 15});
    c.truth.push_back({});
    return c;
}

Case odd_even() {
    Case c{"odd and even sheets at 45 % and 55 %", {}};
    for (int i = 0; i < 12; ++i) c.truth.push_back({i % 2 ? 0.55 : 0.45});
    return c;
}

Case scanned() {
    Case c{"scanned spreads, the spine drifting 44 % ... 57 %", {}, true};
    // The factor 0.13 comes first, so the division by 13 is not done in integers. 5 and 14 share
    // no factor, so each place from 0.44 to 0.57 comes up once, in steps of 0.01: 0.44, 0.49,
    // 0.54, 0.45.
    for (int i = 0; i < 14; ++i) c.truth.push_back({0.44 + 0.13 * ((i * 5) % 14) / 13});
    return c;
}

fixtures::FixtureDoc sheets(const Case& c) {
    fixtures::FixtureDoc doc;
    for (const std::vector<double>& lines : c.truth)
        doc.pages.push_back(lines.empty() ? fixtures::multi_up_page({.width = 421, .height = 595})
                                          : fixtures::multi_up_page({.vertical = lines}));
    return doc;
}

TEST(DocumentLayoutTest, EveryPageCutAtItsOwnGutter) {
    fixtures::TempDir dir("document_layout");
    for (const Case& c : {drifting_book(), odd_even(), scanned()}) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.file("doc.pdf");
        if (c.scanned) {
            std::vector<double> spines;
            // A scanned case needs a line on each page: at() throws on an empty entry.
            for (const auto& lines : c.truth) spines.push_back(lines.at(0));
            write_scanned_pdf(path, spines);
        } else {
            fixtures::write_pdf(path, sheets(c));
        }
        const DocumentConsensus laid = detect_document_layout({path.string(), {}, {}});
        ASSERT_EQ(laid.pages.size(), c.truth.size());
        for (std::size_t p = 0; p < c.truth.size(); ++p) {
            SCOPED_TRACE(::testing::Message() << "page " << p + 1);
            const PageLayout& page = laid.pages[p];
            // A cover must be chosen as Whole; having no lines to cut at is not enough.
            if (c.truth[p].empty()) {
                EXPECT_EQ(page.choice, PageChoice::Whole);
                continue;
            }
            const DetectedLayout& lines = page.choice == PageChoice::Own ? page.lines : laid.common;
            EXPECT_TRUE(lines.lines_h.empty());
            ASSERT_EQ(lines.lines_v.size(), 1u);
            // Within 1 % of the sheet's width.
            EXPECT_NEAR(lines.lines_v[0], c.truth[p][0], 0.01);
        }
    }
}

}  // namespace
}  // namespace carvelle::gutters
