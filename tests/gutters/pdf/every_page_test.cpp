/*
 * Runs detect_every_page on PDFs written into a temporary directory, and on two stored ones, and
 * checks what comes back: the gutters of the pages, how many pages were read, why the run ended
 * and the peak memory. A run takes a source (path, bytes or password), a budget (time, memory,
 * workers) and callbacks for progress and stopping. The outcome of the run and the outcome of a
 * page are separate: a run can end as Complete while a page in it stays unread. One test passes
 * the same book on to detect_document_layout, which decides between lines common to the document
 * and a page's own. Two tests shorten the render time limit and put the default back when they
 * leave.
 */
#include "gutters/pdf/every_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "exporting/export_runner.h"
#include "gutters/pdf/page_gutters.h"
#include "pdf/document_slot.h"
#include "pdf/render_deadline.h"
#include "tests/support/fixtures.h"
#include "tests/support/multi_up_fixture.h"

namespace carvelle::gutters {
namespace {

using fixtures::MultiUpSheet;
namespace fs = std::filesystem;

// A book: a portrait cover, sheets of two pages whose gutter drifts, one of
// them turned by /Rotate and one with its CropBox on the sheet's right part,
// and a portrait back cover.
fixtures::FixtureDoc book() {
    fixtures::FixtureDoc doc;
    doc.pages.push_back(fixtures::multi_up_page({.width = 421, .height = 595}));
    // The gutters run from 0.42 to 0.56 in steps of 0.02. These sheets are pages 1 to 8 counted
    // from 0, after the cover.
    for (int i = 0; i < 8; ++i)
        doc.pages.push_back(fixtures::multi_up_page({.vertical = {0.42 + 0.02 * i}}));
    // Index 3 is the sheet with i = 2, its gutter at 0.46. The tests below expect the same
    // vertical line from it as if it were not turned.
    doc.pages[3].rotate = 90;
    // A sheet wider than the visible box: the box starts 100 points in.
    fixtures::FixturePage cropped = fixtures::multi_up_page({.width = 942, .vertical = {0.6}});
    // The visible box is 842 points wide. The gutter lies at 0.6 * 942 = 565.2 points of the
    // sheet, which is 465.2 points into the box, or about 0.5525 of its width.
    cropped.crop_box = layout::Rect{100, 0, 942, 595};
    doc.pages.push_back(cropped);
    doc.pages.push_back(fixtures::multi_up_page({.width = 421, .height = 595}));
    return doc;
}

TEST(DetectEveryPageTest, SameGuttersAsOnePageAtATime) {
    fixtures::TempDir dir("every_page");
    fixtures::write_pdf(dir.file("book.pdf"), book());
    exporting::OpenedDocument opened = exporting::open_for_export(dir.file("book.pdf").string());

    const DocumentSource from_file = document_source(*opened.session);
    ASSERT_EQ(from_file.path, dir.file("book.pdf").string());
    // A slot with no document in it yields an empty path.
    EXPECT_TRUE(document_source(pdf::DocumentSlot{}).path.empty());
    // The members are the path, the bytes and the password, in that order. With the path left
    // empty the document is read from memory.
    const DocumentSource from_bytes{{}, fixtures::read_bytes(dir.file("book.pdf")), {}};
    struct Case {
        const char* name;
        // A reference is enough, since both sources are locals that outlive the table.
        const DocumentSource& source;
        int workers;
    };
    // The rows differ in where the document comes from and in the number of workers. Neither may
    // change the gutters, so all of them are held against the same page by page result.
    const Case cases[] = {{"file, one worker", from_file, 1},
                          {"file, three workers", from_file, 3},
                          {"bytes, all cores", from_bytes, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> progress;
        DetectionBudget budget;
        budget.workers = c.workers;
        DetectionCallbacks callbacks;
        // The lambda appends to the vector without a lock, so it relies on progress calls not
        // overlapping, even with several workers. It refers to locals, which live until the run
        // has returned.
        callbacks.progress = [&](int done, int total) {
            EXPECT_EQ(total, opened.page_count);
            progress.push_back(done);
        };
        const EveryPageGutters found = detect_every_page(c.source, budget, callbacks);
        EXPECT_EQ(found.end, DetectionEnd::Complete);
        // Fatal, because the loop below indexes pages by page number.
        ASSERT_EQ(found.pages.size(), static_cast<std::size_t>(opened.page_count));
        EXPECT_EQ(found.read, opened.page_count);
        // Fatal as well, since back() needs at least one element.
        ASSERT_FALSE(progress.empty());
        // Sorted order allows a count to be reported twice but never to go down.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), opened.page_count);
        for (int p = 0; p < opened.page_count; ++p) {
            SCOPED_TRACE(::testing::Message() << "page " << p + 1);
            // The reference result: the same page detected alone, through the session opened
            // above.
            const PageGutters alone = detect_page(*opened.session, p);
            const PageObservation& seen = found.pages[p];
            ASSERT_TRUE(seen.read);
            // Both sides are reduced to lines rounded to three decimals, so the tolerance of 0.003
            // amounts to three rounding steps.
            const DetectedLayout a = detected_layout(alone), b = detected_layout(seen.gutters);
            ASSERT_EQ(a.lines_v.size(), b.lines_v.size());
            ASSERT_EQ(a.lines_h.size(), b.lines_h.size());
            for (std::size_t i = 0; i < a.lines_v.size(); ++i)
                EXPECT_NEAR(a.lines_v[i], b.lines_v[i], 0.003);
            for (std::size_t i = 0; i < a.lines_h.size(); ++i)
                EXPECT_NEAR(a.lines_h[i], b.lines_h[i], 0.003);
        }
        EXPECT_NEAR(found.pages[0].width, 421, 0.01);
        EXPECT_NEAR(found.pages[9].width, 842, 0.01);  // the visible box, not the MediaBox
    }
}

TEST(DetectEveryPageTest, BookLaidPageByPage) {
    fixtures::TempDir dir("every_page");
    fixtures::write_pdf(dir.file("book.pdf"), book());
    // Takes the same kind of source as detect_every_page, but returns a decision for each page
    // besides the lines common to the document.
    const DocumentConsensus laid = detect_document_layout({dir.file("book.pdf").string(), {}, {}});
    // One cover, eight sheets, the cropped sheet and the back cover make eleven. The indices used
    // below depend on it.
    ASSERT_EQ(laid.pages.size(), 11u);
    EXPECT_EQ(laid.pages.front().choice, PageChoice::Whole);
    EXPECT_EQ(laid.pages.back().choice, PageChoice::Whole);
    // The common line stands in below for sheets that have no lines of their own, so there must be
    // exactly one.
    ASSERT_EQ(laid.common.lines_v.size(), 1u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(::testing::Message() << "sheet " << i + 1);
        const PageLayout& page = laid.pages[1 + i];
        // A page without its own lines takes the common ones. The tolerance of 0.01 is half the
        // drift between two sheets, so a sheet given its neighbour's gutter, 0.02 away, would
        // fail.
        const std::vector<double> lines =
            page.choice == PageChoice::Own ? page.lines.lines_v : laid.common.lines_v;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0], 0.42 + 0.02 * i, 0.01);
    }
    const PageLayout& cropped = laid.pages[9];
    ASSERT_EQ(cropped.choice, PageChoice::Own);
    // The cut at 60 % of the MediaBox's 942 points, in the visible box from 100 on.
    EXPECT_NEAR(cropped.lines.lines_v.at(0), (0.6 * 942 - 100) / 842, 0.01);
}

// Two pages whose drawing needs pictures of the whole page for five nested
// transparency groups: 7.5 MB each at the detection resolution.
void write_heavy_pdf(const fs::path& path) {
    // /Length counts the data alone. The line break before endstream is not part of it.
    auto stream = [](const std::string& dict, const std::string& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream";
    };
    // The group's box covers the whole page, and it is isolated (/I) and knockout (/K). As each
    // group is drawn from within the one before it, the outer pictures are still held while the
    // inner ones are made.
    const std::string group =
        "/Type /XObject /Subtype /Form /BBox [0 0 1400 1400] "
        "/Group << /S /Transparency /I true /K true >> ";
    const std::string page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1400 1400] "
        "/Resources << /XObject << /G 5 0 R >> >> /Contents 4 0 R >>";
    // Objects are numbered from 1 in list order, and the references rely on it: 3 and 10 are the
    // pages, 4 is their shared content, and 5 to 9 are the groups, from the outermost to the
    // innermost. Adding an object in the middle would shift these numbers.
    fixtures::write_raw_pdf(
        path, {"<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 2 >>", page, stream("", "q /G Do Q"),
               stream(group + "/Resources << /XObject << /H 6 0 R >> >>", "/H Do 0 0 9 9 re f"),
               stream(group + "/Resources << /XObject << /I 7 0 R >> >>", "/I Do 9 9 9 9 re f"),
               stream(group + "/Resources << /XObject << /J 8 0 R >> >>", "/J Do 9 9 9 9 re f"),
               stream(group + "/Resources << /XObject << /K 9 0 R >> >>", "/K Do 9 9 9 9 re f"),
               stream(group, "0.5 g 0 0 700 1400 re f"), page});
}

DetectionBudget time_budget(int ms) {
    DetectionBudget budget;
    budget.time = std::chrono::milliseconds(ms);
    return budget;
}
// One worker keeps the memory needed independent of how many pages would otherwise be drawn at the
// same time.
DetectionBudget memory_budget(std::size_t bytes) {
    DetectionBudget budget;
    budget.memory_bytes = bytes;
    budget.workers = 1;
    return budget;
}

TEST(DetectEveryPageTest, BudgetsAndFailures) {
    fixtures::TempDir dir("every_page");
    fixtures::write_pdf(dir.file("sheets.pdf"), fixtures::multi_up_doc({.vertical = {0.5}}, 40));
    fixtures::write_random_bytes(dir.file("noise.pdf"), 4000, 7);
    write_heavy_pdf(dir.file("heavy.pdf"));
    const DocumentSource sheets{dir.file("sheets.pdf").string(), {}, {}};
    const DocumentSource heavy{dir.file("heavy.pdf").string(), {}, {}};
    struct Case {
        const char* name;
        // Held by value, because some rows build their source in place.
        DocumentSource source;
        DetectionBudget budget;
        std::function<bool()> stop;
        DetectionEnd end;
    };
    // The two heavy rows bracket what a page needs: five pictures of 7.5 MB make 37.5 MB, more
    // than 32 MiB (about 33.5 MB) and far less than 256 MiB. The document opens under both limits,
    // so it is the drawing that fails.
    const Case cases[] = {
        {"stopped at once", sheets, {}, [] { return true; }, DetectionEnd::Stopped},
        {"no time", sheets, time_budget(0), {}, DetectionEnd::OutOfTime},
        {"no memory", sheets, memory_budget(200'000), {}, DetectionEnd::OutOfMemory},
        {"memory for opening only", heavy, memory_budget(32 << 20), {}, DetectionEnd::OutOfMemory},
        {"memory enough", heavy, memory_budget(256 << 20), {}, DetectionEnd::Complete},
        {"not a PDF", {dir.file("noise.pdf").string(), {}, {}}, {}, {}, DetectionEnd::Unreadable},
        {"no such file", {dir.file("gone.pdf").string(), {}, {}}, {}, {}, DetectionEnd::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EveryPageGutters found =
            detect_every_page(c.source, c.budget, {.progress = {}, .stop = c.stop});
        EXPECT_EQ(found.end, c.end);
        // With the 40 sheets, a run that ended early must have left at least one page unread.
        EXPECT_LT(found.read, c.end == DetectionEnd::Complete ? 41 : 40);
        // A run that is stopped or out of time still returns an entry for each of the 40 pages, so
        // callers can index by page and look at read.
        if (c.end == DetectionEnd::Stopped || c.end == DetectionEnd::OutOfTime) {
            EXPECT_EQ(found.pages.size(), 40u);
        }
    }
}

TEST(DetectEveryPageTest, FormsNamingColourSpacesAreDrawn) {
    // A form whose resources name colour spaces (as pdfTeX writes for its
    // link pictures) draws in the colour spaces of the page's defaults;
    // without them the drawing fails ("color destination requires source
    // color") and the page goes unread.
    fixtures::TempDir dir("every_page");
    const std::string form = "0 0 1 rg 0 0 300 595 re f";
    // The objects are the catalog, the page tree, the page, its content and the form, numbered 1
    // to 5. The two spaces after Do bring the content to the 7 bytes its /Length states.
    fixtures::write_raw_pdf(
        dir.file("form.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] "
         "/Resources << /XObject << /X 5 0 R >> >> /Contents 4 0 R >>",
         "<< /Length 7 >>\nstream\n/X Do  \nendstream",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 842 595] "
         "/Resources << /ColorSpace << /CS0 /DeviceRGB >> >> /Length " +
             std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream"});
    const EveryPageGutters found = detect_every_page({dir.file("form.pdf").string(), {}, {}});
    EXPECT_EQ(found.read, 1);
}

TEST(DetectEveryPageTest, ExceptionFromACallbackStopsTheWorkers) {
    fixtures::TempDir dir("every_page");
    fixtures::write_pdf(dir.file("sheets.pdf"), fixtures::multi_up_doc({.vertical = {0.5}}, 40));
    DetectionCallbacks callbacks;
    // The exception has to reach the caller with its type intact, which is why the check names
    // std::runtime_error.
    callbacks.progress = [](int, int) { throw std::runtime_error("from the caller"); };
    // The workers are stopped and joined on the way out: no thread is left.
    EXPECT_THROW(detect_every_page({dir.file("sheets.pdf").string(), {}, {}}, {}, callbacks),
                 std::runtime_error);
}

TEST(DetectEveryPageTest, MemoryDoesNotGrowWithThePages) {
    fixtures::TempDir dir("every_page");
    // The two files differ only in their number of pages, so a difference in memory comes from the
    // page count.
    fixtures::write_pdf(dir.file("40.pdf"), fixtures::multi_up_doc({.vertical = {0.5}}, 40));
    fixtures::write_pdf(dir.file("400.pdf"), fixtures::multi_up_doc({.vertical = {0.5}}, 400));
    // What reading the pages adds to what opening the document takes.
    auto reading = [&](const char* name) {
        const DocumentSource source{dir.file(name).string(), {}, {}};
        DetectionBudget one;
        one.workers = 1;
        DetectionCallbacks at_once;
        // Stopping at once leaves a run that opens the document and reads no further. Its peak is
        // the part to subtract.
        at_once.stop = [] { return true; };
        const EveryPageGutters opened = detect_every_page(source, one, at_once);
        const EveryPageGutters read = detect_every_page(source, one);
        // If pages had been skipped, a low peak would prove nothing.
        EXPECT_EQ(read.read, static_cast<int>(read.pages.size()));
        EXPECT_GT(opened.peak_memory_bytes, 0u);
        // Converted before subtracting: the counts are unsigned, and a smaller first value would
        // wrap round to a huge one.
        return static_cast<double>(read.peak_memory_bytes) -
               static_cast<double>(opened.peak_memory_bytes);
    };
    // The copy keeps the objects it has parsed (a few hundred bytes a page,
    // until it is opened afresh); a page's drawing left behind is far more.
    const double few = reading("40.pdf"), many = reading("400.pdf");
    // 360 is the number of extra pages, 400 - 40. At 1024 bytes each they may add 368,640 bytes in
    // all, less than one grey picture of such a page (1169 x 826 pixels, about 966,000 bytes at a
    // byte a pixel).
    EXPECT_LT((many - few) / 360, 1024) << few << " and " << many << " bytes";
}

TEST(DetectEveryPageTest, PasswordAndSlowPage) {
    fixtures::TempDir dir("every_page");
    fixtures::write_encrypted_pdf(dir.file("locked.pdf"),
                                  fixtures::multi_up_doc({.vertical = {0.5}}, 2), "user", "owner");
    const std::string locked = dir.file("locked.pdf").string();
    // A missing password and a wrong one end the same way as a file that is no PDF.
    EXPECT_EQ(detect_every_page({locked, {}, {}}).end, DetectionEnd::Unreadable);
    EXPECT_EQ(detect_every_page({locked, {}, "wrong"}).end, DetectionEnd::Unreadable);
    const EveryPageGutters opened = detect_every_page({locked, {}, "user"});
    EXPECT_EQ(opened.read, 2);
    ASSERT_EQ(opened.pages[1].gutters.vertical.size(), 1u);
    EXPECT_NEAR(opened.pages[1].gutters.vertical[0].centre, 0.5, 0.01);

    // A page that draws for longer than a render may is given up alone.
    fixtures::write_nested_deflate_pdf(dir.file("slow.pdf"), 4 << 20);
    // The limit is set through a free function and would outlast this test. The destructor puts
    // the default back even when a fatal assertion returns early.
    struct ShortLimit {
        ShortLimit() { pdf::set_render_time_limit(std::chrono::milliseconds(200)); }
        ~ShortLimit() { pdf::set_render_time_limit(pdf::kDefaultRenderTimeLimit); }
    } limit;
    const EveryPageGutters slow = detect_every_page({dir.file("slow.pdf").string(), {}, {}});
    // Giving up a page does not end the run early: it is Complete, and only the page's read flag
    // shows the loss.
    EXPECT_EQ(slow.end, DetectionEnd::Complete);
    ASSERT_EQ(slow.pages.size(), 1u);
    EXPECT_FALSE(slow.pages[0].read);
}

TEST(DetectEveryPageTest, HostileFilesWithinTheirBudget) {
    // Found by fuzzing: a decoder that runs for seconds inside one picture
    // without looking at the drawing's stop flag, and one that asks for
    // hundreds of megabytes in small steps.
    const fs::path data = CARVELLE_GUTTER_TEST_DATA;
    // Restores the default limit on every way out, including a failed ASSERT_EQ inside the loop.
    struct ShortLimit {
        ShortLimit() { pdf::set_render_time_limit(std::chrono::milliseconds(300)); }
        ~ShortLimit() { pdf::set_render_time_limit(pdf::kDefaultRenderTimeLimit); }
    } limit;
    struct Case {
        const char* file;
        std::size_t memory;
    };
    // With 1 GiB the first file is left to run into the time limit. The 64 MiB of the second lie
    // below the hundreds of megabytes its decoder asks for.
    const Case cases[] = {
        {"fuzz-timeout-d4b6ece53fed4f8072cce38e29ee43a5acb09480.pdf", std::size_t{1} << 30},
        {"fuzz-oom-3b22f98673384c21195381aa764e5c0abcaed1d4.pdf", std::size_t{64} << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DetectionBudget budget = memory_budget(c.memory);
        // Replaces the single worker that memory_budget sets, so the peak checked below is that of
        // a run allowed two.
        budget.workers = 2;
        const EveryPageGutters found =
            detect_every_page({(data / c.file).string(), {}, {}}, budget);
        // Both files do open. Which of the other ends is reported is left open, since the page may
        // be lost to time or to memory.
        EXPECT_NE(found.end, DetectionEnd::Unreadable);
        ASSERT_EQ(found.pages.size(), 1u);
        EXPECT_FALSE(found.pages[0].read);  // given up, the document's end reached
        EXPECT_LE(found.peak_memory_bytes, c.memory);
    }
}

}  // namespace
}  // namespace carvelle::gutters
