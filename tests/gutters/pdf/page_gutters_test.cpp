/*
 * Checks gutter detection on a document that is already open. Opened writes a fixture to disk and
 * opens it, and its slot is handed to detect_document for the whole document or to detect_page for
 * one page. The gutters found are then reduced by detected_layout to lists of horizontal and
 * vertical lines, given as fractions of the page. The remaining tests cover the size of the
 * rendered picture, the failures, a spent time budget and the rounding.
 */
#include "gutters/pdf/page_gutters.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "exporting/export_runner.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "tests/support/multi_up_fixture.h"

namespace carvelle::gutters {
namespace {

using fixtures::MultiUpSheet;

// Keeps the temporary directory and the session together for the length of a test. The slot
// pointer does not own anything and is valid only while session holds the document.
struct Opened {
    std::shared_ptr<pdf::DocumentSlot> session;
    int pages = 0;
    explicit Opened(const fixtures::FixtureDoc& doc) : dir("gutters") {
        fixtures::write_pdf(dir.file("in.pdf"), doc);
        exporting::OpenedDocument opened = exporting::open_for_export(dir.file("in.pdf").string());
        pages = opened.page_count;
        session = std::move(opened.session);
        // Taken from the member, because opened.session has just been moved from.
        slot = session.get();
    }
    fixtures::TempDir dir;
    pdf::DocumentSlot* slot = nullptr;
};

TEST(PageGuttersTest, DocumentLayoutsFromRenderedPages) {
    struct Case {
        const char* name;
        fixtures::FixtureDoc doc;
        DetectedLayout expected;
    };
    fixtures::FixtureDoc odd = fixtures::multi_up_doc({.vertical = {0.47}}, 3);
    odd.pages.push_back(fixtures::page_of(842, 595));  // a plain page among them
    // The expected layout lists horizontal lines first, then vertical ones. In the third row three
    // pages with a gutter must prevail over one without.
    const Case cases[] = {
        {"2-up, gutter at 47 %", fixtures::multi_up_doc({.vertical = {0.47}}, 2), {{}, {0.47}}},
        {"2 x 2 on a portrait page",
         fixtures::multi_up_doc(
             {.width = 595, .height = 842, .vertical = {0.52}, .horizontal = {0.45}}, 1),
         {{0.45}, {0.52}}},
        {"one odd page of four", odd, {{}, {0.47}}},
        {"single pages", fixtures::multi_up_doc({}, 2), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened opened(c.doc);
        const DetectedLayout found = detected_layout(detect_document(*opened.slot, opened.pages));
        // The sizes are compared fatally, because the loops index both lists.
        ASSERT_EQ(found.lines_h.size(), c.expected.lines_h.size());
        ASSERT_EQ(found.lines_v.size(), c.expected.lines_v.size());
        for (std::size_t i = 0; i < found.lines_h.size(); ++i)
            EXPECT_NEAR(found.lines_h[i], c.expected.lines_h[i], 0.01);
        for (std::size_t i = 0; i < found.lines_v.size(); ++i)
            EXPECT_NEAR(found.lines_v[i], c.expected.lines_v[i], 0.01);
    }
}

TEST(PageGuttersTest, PictureAndFailures) {
    Opened opened(fixtures::multi_up_doc({.vertical = {0.47}}, 1));
    opened.slot->with_open_document([](pdf::Document& document) {
        const gutters::GreyImage grey = render_grey_page(document, 0);
        // 842 x 595 points at 100 pixels per inch.
        EXPECT_NEAR(grey.width, 1169, 1);
        // 842 * 100 / 72 is 1169.4 and 595 * 100 / 72 is 826.4, so a tolerance of one pixel admits
        // rounding either way.
        EXPECT_NEAR(grey.height, 826, 1);
    });
    // The document has a single page, index 0.
    EXPECT_THROW(detect_page(*opened.slot, 5), pdf::PdfError);
    pdf::DocumentSlot empty;
    EXPECT_THROW(detect_page(empty, 0), pdf::PdfError);
    // Unlike detect_page, detection over a document reports an empty slot as nothing found, even
    // when told there are three pages.
    EXPECT_TRUE(detect_document(empty, 3).empty());
}

// Detection draws pages only while its time budget lasts and decides with
// what it has: a spent budget finds nothing, where the full one finds the
// gutter.
TEST(PageGuttersTest, DetectionStopsWhenItsBudgetIsSpent) {
    Opened opened(fixtures::multi_up_doc({.vertical = {0.47}}, 3));
    EXPECT_TRUE(detect_document(*opened.slot, opened.pages, std::chrono::milliseconds(0)).empty());
    // The same slot is used again, so a spent budget must not leave a result behind in it.
    EXPECT_EQ(detected_layout(detect_document(*opened.slot, opened.pages)).lines_v.size(), 1u);
}

TEST(PageGuttersTest, DetectedLayoutRoundsAndClamps) {
    gutters::PageGutters found;
    // The first number is the gutter's centre. 0.9996 would round to 1 and 0.0002 to 0, both on
    // the page's edge, so they are held at 0.999 and 0.001.
    found.vertical = {{0.48749, 0.05, 1, false}, {0.9996, 0.01, 1, false}};
    found.horizontal = {{0.0002, 0.01, 1, false}};
    const DetectedLayout layout = detected_layout(found);
    // Compared exactly: the rounded value must be the very double that the literal 0.487 gives.
    EXPECT_EQ(layout.lines_v, (std::vector<double>{0.487, 0.999}));
    EXPECT_EQ(layout.lines_h, (std::vector<double>{0.001}));
}

}  // namespace
}  // namespace carvelle::gutters
