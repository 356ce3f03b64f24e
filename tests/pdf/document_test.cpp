#include "pdf/document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

extern "C" {
#include <mupdf/pdf.h>
}

#include "pdf/context.h"
#include "pdf/document_lock.h"
#include "pdf/error.h"
#include "pdf/render_deadline.h"
#include "tests/support/fixtures.h"
#include "tests/support/navigation_fixture.h"

namespace carvelle::pdf {
namespace {

using fixtures::Colour;
using fixtures::FixtureDoc;
using fixtures::FixturePage;
using fixtures::TempDir;
using ::testing::HasSubstr;

std::string test_name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Every Document call needs the document lock; these tests are single
// threaded and simply hold it for their whole run.
class DocumentTest : public ::testing::Test {
  protected:
    std::unique_lock<std::mutex> lock_{document_mutex()};
    TempDir dir_{test_name()};

    std::unique_ptr<Document> write_and_open(const FixtureDoc& fixture) {
        const auto path = dir_.file("doc.pdf");
        fixtures::write_pdf(path, fixture);
        return Document::open(path.string());
    }
};

Rect centre_square(const Rect& r, double half) {
    const double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    return {cx - half, cy - half, cx + half, cy + half};
}

// MuPDF's own bounds of a page, to compare the engine's boxes against.
fz_rect mupdf_bounds(Document& doc, int index) {
    fz_context* ctx = thread_context();
    pdf_page* page = pdf_load_page(ctx, doc.raw(), index);
    const fz_rect bounds = pdf_bound_page(ctx, page);
    fz_drop_page(ctx, &page->super);
    return bounds;
}

// --- Opening ---------------------------------------------------------------

TEST_F(DocumentTest, MissingFileReportsMuPdfMessageWithPath) {
    const std::string path = dir_.file("nowhere.pdf").string();
    try {
        Document::open(path);
        FAIL() << "opened a missing file";
    } catch (const PdfError& e) {
        EXPECT_THAT(e.what(), HasSubstr("cannot open"));
        EXPECT_THAT(e.what(), HasSubstr(path));
    }
}

TEST_F(DocumentTest, NonPdfInputIsRefused) {
    const auto random = dir_.file("random.pdf");
    const auto empty = dir_.file("empty.pdf");
    fixtures::write_random_bytes(random, 4096, 7);
    fixtures::write_empty_file(empty);
    try {
        Document::open(random.string());
        FAIL() << "opened random bytes";
    } catch (const PdfError& e) {
        EXPECT_THAT(e.what(), HasSubstr("no objects found"));
    }
    EXPECT_THROW(Document::open(empty.string()), PdfError);
    EXPECT_THROW(Document::open_memory(fixtures::read_bytes(random)), PdfError);
    EXPECT_THROW(Document::open_memory({}), PdfError);
}

TEST_F(DocumentTest, UserPasswordIsRefusedAsRequired) {
    const auto path = dir_.file("locked.pdf");
    fixtures::write_encrypted_pdf(path, {.pages = {FixturePage{}}}, "secret", "owner");
    for (int from_memory = 0; from_memory < 2; ++from_memory) {
        try {
            if (from_memory)
                Document::open_memory(fixtures::read_bytes(path));
            else
                Document::open(path.string());
            FAIL() << "opened a password-protected file";
        } catch (const PdfError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::PasswordRequired) << e.what();
        }
    }
}

TEST_F(DocumentTest, PasswordOpensAndDecodesOnlyWhenRight) {
    const auto path = dir_.file("locked.pdf");
    const FixturePage page;
    fixtures::write_encrypted_pdf(path, {.pages = {page}}, "用户secret", "owner");
    struct Case {
        std::optional<std::string> password;
        bool opens;
    } cases[] = {{"用户secret", true},
                 {"owner", true},
                 {"wrong", false},
                 {"", false},
                 {"用户secret ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.value_or("(none)"));
        if (!c.opens) {
            try {
                Document::open(path.string(), c.password);
                ADD_FAILURE() << "a wrong password opened the file";
            } catch (const PdfError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::PasswordWrong) << e.what();
            }
            continue;
        }
        auto doc = Document::open(path.string(), c.password);
        ASSERT_EQ(doc->page_count(), 1);
        // Decoded with the key, not garbage: the red corner mark is there.
        const RgbImage image = doc->render(0, centre_square(fixtures::top_left_mark(page), 5), 1.0);
        EXPECT_TRUE(fixtures::is_colour(fixtures::pixel_at(image, 5, 5), fixtures::kRed));
    }
}

TEST_F(DocumentTest, EmptyUserPasswordOpensAndDecodes) {
    const auto path = dir_.file("owner-only.pdf");
    const FixturePage page;
    fixtures::write_encrypted_pdf(path, {.pages = {page}}, "", "owner");
    auto doc = Document::open(path.string());
    ASSERT_EQ(doc->page_count(), 1);
    // Without authentication the streams would decode to garbage silently.
    const Rect mark = fixtures::top_left_mark(page);
    const RgbImage image = doc->render(0, centre_square(mark, 5), 1.0);
    EXPECT_TRUE(fixtures::is_colour(fixtures::pixel_at(image, 5, 5), fixtures::kRed));
}

TEST_F(DocumentTest, TruncatedFileIsRepairedOrRefusedCleanly) {
    const FixturePage page;
    const FixtureDoc fixture{.pages = {page, page}, .compress = false};
    for (double keep : {0.97, 0.8, 0.5, 0.2, 0.02}) {
        SCOPED_TRACE(keep);
        const auto path = dir_.file("cut.pdf");
        fixtures::write_truncated_pdf(path, fixture, keep);
        try {
            auto doc = Document::open(path.string());
            const int pages = doc->page_count();
            for (int i = 0; i < pages; ++i) {
                try {
                    doc->render(i, doc->crop_box(i), 0.5);
                } catch (const PdfError&) {
                }
            }
        } catch (const PdfError&) {
        }
    }
    // Only the xref and trailer lost: the repair finds every page.
    const auto path = dir_.file("tail.pdf");
    fixtures::write_truncated_pdf(path, fixture, 0.97);
    auto doc = Document::open(path.string());
    ASSERT_EQ(doc->page_count(), 2);
    const RgbImage image = doc->render(1, centre_square(fixtures::top_left_mark(page), 5), 1.0);
    EXPECT_TRUE(fixtures::is_colour(fixtures::pixel_at(image, 5, 5), fixtures::kRed));
}

TEST_F(DocumentTest, ZeroPageDocument) {
    auto doc = write_and_open({});
    EXPECT_EQ(doc->page_count(), 0);
    EXPECT_THROW(doc->rotation(0), PdfError);
    EXPECT_THROW(doc->crop_box(0), PdfError);
    EXPECT_THROW(doc->render(0, {0, 0, 10, 10}, 1.0), PdfError);
}

TEST_F(DocumentTest, OpenMemoryMatchesFile) {
    const auto path = dir_.file("doc.pdf");
    fixtures::write_pdf(path, {.pages = {FixturePage{}, FixturePage{.width = 400, .height = 100}}});
    auto doc = Document::open_memory(fixtures::read_bytes(path));
    EXPECT_EQ(doc->page_count(), 2);
    EXPECT_EQ(doc->page_rect(1), (Rect{0, 0, 400, 100}));
    EXPECT_EQ(doc->path(), "");
}

// --- Rotation --------------------------------------------------------------

TEST_F(DocumentTest, StoredRotationIsNormalised) {
    struct Case {
        std::optional<int> page;
        std::optional<int> tree;
        int expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0},
        {0, std::nullopt, 0},
        {90, std::nullopt, 90},
        {180, std::nullopt, 180},
        {270, std::nullopt, 270},
        {-90, std::nullopt, 270},
        {450, std::nullopt, 90},
        {44, std::nullopt, 0},
        {46, std::nullopt, 90},
        {std::nullopt, 90, 90},
        {std::nullopt, 270, 270},
        {180, 90, 180},
        {0, 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "page " << c.page.value_or(-1) << " tree " << c.tree.value_or(-1));
        auto doc =
            write_and_open({.pages = {FixturePage{.rotate = c.page}}, .inherited_rotate = c.tree});
        EXPECT_EQ(doc->rotation(0), c.expected);
    }
}

TEST_F(DocumentTest, SetRotationWritesThePageItself) {
    // Inherited rotation: the page's own entry must win after the write.
    auto doc = write_and_open({.pages = {FixturePage{}, FixturePage{}}, .inherited_rotate = 90});
    doc->set_rotation(0, 0);
    EXPECT_EQ(doc->rotation(0), 0);
    EXPECT_EQ(doc->rotation(1), 90);
    doc->set_rotation(1, -90);
    EXPECT_EQ(doc->rotation(1), 270);
    // MuPDF's own bounds see the cleared rotation.
    const fz_rect bounds = mupdf_bounds(*doc, 0);
    EXPECT_EQ(bounds.x1, 200);
    EXPECT_EQ(bounds.y1, 300);
    // The turn the file gave each page is still known to the export,
    // although the view cleared it before anything asked for it.
    EXPECT_EQ(doc->stored_rotation(0), 90);
    EXPECT_EQ(doc->stored_rotation(1), 90);
}

// --- Boxes -----------------------------------------------------------------

TEST_F(DocumentTest, BoxesInPageSpace) {
    struct Case {
        const char* name;
        FixturePage page;
        Rect crop_box;  // expected, page space
    };
    const Case cases[] = {
        {"plain", FixturePage{}, {0, 0, 200, 300}},
        {"rotated", FixturePage{.rotate = 90}, {0, 0, 200, 300}},
        {"offset media", FixturePage{.origin_x = 50, .origin_y = 100}, {50, 0, 250, 300}},
        {"offset crop",
         FixturePage{.origin_x = 50, .origin_y = 100, .crop_box = Rect{70, 150, 230, 380}},
         {70, 20, 230, 250}},
        {"crop beyond media", FixturePage{.crop_box = Rect{-10, -10, 100, 500}}, {0, 0, 100, 300}},
        {"crop corners swapped",
         FixturePage{.crop_box = Rect{150, 250, 20, 30}},
         {20, 50, 150, 270}},
        {"empty media",
         FixturePage{.width = 0, .background = false, .mark_size = 0},
         {0, 0, 612, 792}},
        {"no media",
         FixturePage{.media_box = false, .background = false, .mark_size = 0},
         {0, 0, 612, 792}},
        {"no media, crop",
         FixturePage{.media_box = false, .crop_box = Rect{10, 20, 110, 220}},
         {10, 572, 110, 772}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = write_and_open({.pages = {c.page}});
        const Rect crop = doc->crop_box(0);
        EXPECT_EQ(crop, c.crop_box);
        const Rect rect = doc->page_rect(0);
        EXPECT_EQ(rect, (Rect{0, 0, c.crop_box.width(), c.crop_box.height()}));
        // Same extent as MuPDF's own page bounds once the rotation is cleared.
        doc->set_rotation(0, 0);
        const fz_rect bounds = mupdf_bounds(*doc, 0);
        EXPECT_FLOAT_EQ(bounds.x1 - bounds.x0, rect.width());
        EXPECT_FLOAT_EQ(bounds.y1 - bounds.y0, rect.height());
    }
}

// --- Rendering -------------------------------------------------------------

TEST_F(DocumentTest, PixelBoxIsTheClipRoundedOutward) {
    struct Case {
        Rect clip;
        double scale;
        int rotation;
        int width, height;
    };
    const Case cases[] = {
        {{0, 0, 100, 50}, 1.5, 0, 150, 75},
        {{0, 0, 100, 50}, 1.5, 90, 75, 150},
        {{0, 0, 100, 50}, 1.5, 180, 150, 75},
        {{0, 0, 100, 50}, 1.5, 270, 75, 150},
        {{0, 0, 100, 50}, 1.5, -90, 75, 150},
        {{10.5, 20.5, 30.5, 40.5}, 1.0, 0, 21, 21},
        // Within MuPDF's 0.001 slack the edges do not spill into a new pixel.
        {{0.0005, 0, 100.0005, 50}, 1.0, 0, 100, 50},
    };
    auto doc = write_and_open({.pages = {FixturePage{}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clip.x0 << "," << c.clip.y0 << " rot " << c.rotation);
        const RgbImage image = doc->render(0, c.clip, c.scale, c.rotation);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.stride, image.width * 3);
        EXPECT_EQ(image.samples.size(), static_cast<size_t>(image.stride) * image.height);
    }
}

TEST_F(DocumentTest, RenderShowsWhatPageSpaceNames) {
    const FixturePage cases[] = {
        FixturePage{},
        FixturePage{.origin_x = 50, .origin_y = 100},
        FixturePage{.origin_x = 50, .origin_y = 100, .crop_box = Rect{70, 150, 230, 380}},
        FixturePage{
            .origin_x = -40, .origin_y = 30, .crop_box = Rect{0, 60, 150, 300}, .rotate = 90},
        FixturePage{.rotate = 270, .split_contents = true},
    };
    for (const FixturePage& page : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << page.origin_x << "," << page.origin_y
                                        << " rotate " << page.rotate.value_or(0));
        auto doc = write_and_open({.pages = {page}});
        const Rect box = doc->crop_box(0);
        ASSERT_EQ(box, fixtures::visible_box(page));
        const Rect red = fixtures::top_left_mark(page);
        const Rect blue = fixtures::bottom_right_mark(page);

        // The whole visible box: corners carry their marks, nothing magenta.
        const RgbImage whole = doc->render(0, box, 1.0);
        EXPECT_EQ(whole.width, static_cast<int>(box.width()));
        EXPECT_EQ(whole.height, static_cast<int>(box.height()));
        EXPECT_TRUE(fixtures::is_colour(fixtures::pixel_at(whole, 1, 1), fixtures::kRed));
        EXPECT_TRUE(fixtures::is_colour(
            fixtures::pixel_at(whole, whole.width - 2, whole.height - 2), fixtures::kBlue));
        EXPECT_EQ(fixtures::count_colour(whole, fixtures::kMagenta), 0);

        // A small clip inside each mark, magnified.
        for (const auto& [mark, colour] :
             {std::pair{red, fixtures::kRed}, {blue, fixtures::kBlue}}) {
            const Rect clip = centre_square(mark, 4);
            const RgbImage image = doc->render(0, clip, 3.0);
            EXPECT_EQ(fixtures::count_colour(image, colour), image.width * image.height);
        }
        // Between the marks: the grey of the visible box.
        const RgbImage middle = doc->render(0, centre_square(box, 4), 2.0);
        EXPECT_EQ(fixtures::count_colour(middle, fixtures::kGrey), middle.width * middle.height);
        // Just outside the visible box (inside the MediaBox, when there is room): magenta.
        if (box.y0 > 4) {
            const RgbImage above =
                doc->render(0, {box.x0 + 5, box.y0 - 3, box.x0 + 15, box.y0 - 1}, 1.0);
            EXPECT_TRUE(fixtures::is_colour(fixtures::pixel_at(above, 5, 1), fixtures::kMagenta));
        }
    }
}

TEST_F(DocumentTest, RotatedRenderTurnsClockwise) {
    const FixturePage page;  // 200 x 300, red top-left, blue bottom-right
    auto doc = write_and_open({.pages = {page}});
    const Rect box = doc->crop_box(0);
    struct Case {
        int rotation;
        int width, height;
        int red_x, red_y;  // a pixel inside the red mark, as shown
    };
    const Case cases[] = {
        {0, 200, 300, 5, 5},
        {90, 300, 200, 294, 5},
        {180, 200, 300, 194, 294},
        {270, 300, 200, 5, 194},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        const RgbImage image = doc->render(0, box, 1.0, c.rotation);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        EXPECT_TRUE(
            fixtures::is_colour(fixtures::pixel_at(image, c.red_x, c.red_y), fixtures::kRed));
        EXPECT_TRUE(fixtures::is_colour(
            fixtures::pixel_at(image, c.width - 1 - c.red_x, c.height - 1 - c.red_y),
            fixtures::kBlue));
    }
}

TEST_F(DocumentTest, PixelLimitScalesDownUniformly) {
    auto doc = write_and_open({.pages = {FixturePage{}}});
    const Rect box = doc->crop_box(0);
    const std::int64_t limit = 60'000;
    const RgbImage image = doc->render(0, box, 10.0, 0, limit);
    const std::int64_t pixels = std::int64_t{image.width} * image.height;
    EXPECT_LE(pixels, limit);
    EXPECT_GE(pixels, limit * 9 / 10);
    EXPECT_NEAR(static_cast<double>(image.width) / image.height, 200.0 / 300.0, 0.01);
    // Still the whole clip: red top-left, blue bottom-right.
    EXPECT_TRUE(fixtures::is_colour(fixtures::pixel_at(image, 1, 1), fixtures::kRed));
    EXPECT_TRUE(fixtures::is_colour(fixtures::pixel_at(image, image.width - 2, image.height - 2),
                                    fixtures::kBlue));
    // Under the limit nothing changes.
    EXPECT_EQ(doc->render(0, box, 1.0, 0, limit).width, 200);
}

// A small file whose content decodes to a quarter of a million drawing
// operators: the render stops at the time limit with a reason, and the next
// render (here of a plain page) is unaffected.
TEST_F(DocumentTest, RenderStopsAtTheTimeLimit) {
    const auto slow_path = dir_.file("slow.pdf");
    fixtures::write_nested_deflate_pdf(slow_path, 4 << 20);
    auto slow = Document::open(slow_path.string());
    {
        struct ShortLimit {
            ShortLimit() { set_render_time_limit(std::chrono::milliseconds(200)); }
            ~ShortLimit() { set_render_time_limit(kDefaultRenderTimeLimit); }
        } limit;
        try {
            slow->render(0, slow->crop_box(0), 5.0);
            ADD_FAILURE() << "the render was not stopped";
        } catch (const PdfError& e) {
            EXPECT_STREQ(e.what(), "drawing the page took longer than 0.2 s");
        }
    }
    auto plain = write_and_open({.pages = {FixturePage{}}});
    const RgbImage image = plain->render(0, plain->crop_box(0), 1.0);
    EXPECT_TRUE(fixtures::is_colour(fixtures::pixel_at(image, 1, 1), fixtures::kRed));
}

TEST_F(DocumentTest, InvalidRenderRequestsThrow) {
    auto doc = write_and_open({.pages = {FixturePage{}}});
    EXPECT_THROW(doc->render(0, {10, 10, 10, 20}, 1.0), PdfError);
    EXPECT_THROW(doc->render(0, {10, 20, 30, 10}, 1.0), PdfError);
    EXPECT_THROW(doc->render(0, {0, 0, 10, 10}, 0.0), PdfError);
    EXPECT_THROW(doc->render(0, {0, 0, 10, 10}, 1e-9), PdfError);
    EXPECT_THROW(doc->render(1, {0, 0, 10, 10}, 1.0), PdfError);
    EXPECT_THROW(doc->render(-1, {0, 0, 10, 10}, 1.0), PdfError);
    EXPECT_THROW(doc->rotation(5), PdfError);
}

// --- Page tree -------------------------------------------------------------

// Every page of a flat tree of thousands of pages is found (and fast enough
// that the whole loop takes no time worth noticing): boxes, rotation, loading.
TEST_F(DocumentTest, FlatTreeOfThousandsOfPages) {
    constexpr int kPages = 3000;
    const auto path = dir_.file("flat.pdf");
    fixtures::write_page_tree_pdf(path, {.pages = kPages});
    auto doc = Document::open(path.string());
    ASSERT_EQ(doc->page_count(), kPages);
    // Part of the tree read ahead of use, the rest on demand.
    EXPECT_TRUE(doc->read_ahead(1000));
    for (int i = 0; i < kPages; ++i) {
        ASSERT_EQ(doc->page_rect(i), (Rect{0, 0, 100.0 + i, 200})) << i;
        doc->set_rotation(i, 90);
        ASSERT_EQ(doc->rotation(i), 90) << i;
    }
    const RgbImage last = doc->render(kPages - 1, doc->crop_box(kPages - 1), 0.5);
    EXPECT_EQ(last.width, (100 + kPages - 1 + 1) / 2);
    EXPECT_TRUE(fixtures::is_colour(fixtures::pixel_at(last, 1, 1), fixtures::kRed));
    EXPECT_THROW(doc->crop_box(kPages), PdfError);
    EXPECT_THROW(doc->render(-1, {0, 0, 10, 10}, 1.0), PdfError);
    EXPECT_FALSE(doc->read_ahead(1000));  // nothing left to read
}

// MuPDF's own walk through the page tree (no page map is loaded), or null.
pdf_obj* mupdf_lookup(pdf_document* doc, int page) {
    fz_context* ctx = thread_context();
    pdf_obj* found = nullptr;
    fz_var(found);
    fz_try(ctx) {
        found = pdf_lookup_page_obj(ctx, doc, page);
    }
    fz_catch(ctx) {
        found = nullptr;
    }
    return found;
}

// Whatever the tree's shape or damage, a page is the one MuPDF's own lookup
// finds (or fails alike), and the reverse lookup leads back to it, whether
// the pages are asked for from the first or from the last (the tree is read
// only as far as asked, so damage turns up early or late).
TEST_F(DocumentTest, PagesAreThoseMuPdfFinds) {
    const struct {
        const char* name;
        fixtures::PageTreeShape shape;
    } cases[] = {
        {"flat", {.pages = 7}},
        {"nested", {.pages = 7, .per_node = 3}},
        {"count too large", {.pages = 7, .per_node = 3, .count_error = 2}},
        {"count too small", {.pages = 7, .per_node = 3, .count_error = -2}},
    };
    fz_context* ctx = thread_context();
    for (const auto& c : cases)
        for (const bool backwards : {false, true}) {
            SCOPED_TRACE(backwards ? "from the last page" : "from the first page");
            const auto path = dir_.file("tree.pdf");
            fixtures::write_page_tree_pdf(path, c.shape);
            auto doc = Document::open(path.string());
            // The pages of the tree first (a page outside it makes the whole
            // tree be read), then those outside.
            std::vector<int> asked;
            for (int step = 0; step < c.shape.pages; ++step)
                asked.push_back(backwards ? c.shape.pages - 1 - step : step);
            for (int outside : {-1, c.shape.pages, c.shape.pages + 1}) asked.push_back(outside);
            // The reverse lookup reads the whole tree: only in the second pass.
            for (const bool reverse_lookups : {false, true})
                for (const int i : asked) {
                    pdf_obj* expected = mupdf_lookup(doc->raw(), i);
                    if (expected == nullptr) {
                        EXPECT_THROW(doc->page_object(i), PdfError) << c.name << " page " << i;
                        continue;
                    }
                    pdf_obj* found = nullptr;
                    EXPECT_NO_THROW(found = doc->page_object(i)) << c.name << " page " << i;
                    EXPECT_EQ(pdf_to_num(ctx, found), pdf_to_num(ctx, expected))
                        << c.name << " page " << i;
                    // A walk may find a page past the root's /Count; nothing loads it.
                    if (i >= doc->page_count()) continue;
                    if (reverse_lookups) {
                        EXPECT_EQ(doc->page_of_object(pdf_to_num(ctx, expected)), i)
                            << c.name << " page " << i;
                    }
                    pdf_page* loaded = nullptr;
                    EXPECT_NO_THROW(loaded = doc->load_page(i)) << c.name << " page " << i;
                    if (loaded != nullptr) {
                        EXPECT_EQ(pdf_to_num(ctx, loaded->obj), pdf_to_num(ctx, expected))
                            << c.name;
                        fz_drop_page(ctx, &loaded->super);
                    }
                }
        }
}

// Loading a page reads its links; one that names its page by number (not by
// reference) must leave no reference on that page's object behind, or the
// object outlives the document.
TEST_F(DocumentTest, LoadingAPageLeavesNoReferenceOnTheLinkedPages) {
    const auto path = dir_.file("links.pdf");
    fixtures::write_navigation_pdf(path);  // page 1 links to page 2 by number
    auto doc = Document::open(path.string());
    fz_context* ctx = thread_context();
    // Every page's object cached first, so that its count is the document's own.
    std::vector<int> before;
    for (int i = 0; i < doc->page_count(); ++i) {
        pdf_obj* object = pdf_resolve_indirect(ctx, doc->page_object(i));
        before.push_back(pdf_obj_refs(ctx, object));
    }
    for (int round = 0; round < 2; ++round) {
        pdf_page* loaded = doc->load_page(0);
        ASSERT_NE(loaded, nullptr);
        EXPECT_NE(loaded->links, nullptr);
        fz_drop_page(ctx, &loaded->super);
    }
    for (int i = 0; i < doc->page_count(); ++i)
        EXPECT_EQ(pdf_obj_refs(ctx, pdf_resolve_indirect(ctx, doc->page_object(i))),
                  before[static_cast<std::size_t>(i)])
            << "page " << i;
}

// A page tree may name a page object beyond the file's object table (a
// damaged file). Loading an annotated page counts the references of every
// page read so far, and that count must not reach into MuPDF's table for
// such a number: its entry lookup writes past its own index and grows the
// table. Checked here through the table's size, which must stay as it was.
TEST_F(DocumentTest, APageBeyondTheObjectTableIsNotLookedUp) {
    const std::string body =
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 999 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300]\n"
        "  /Annots [4 0 R] >> endobj\n"
        "4 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 50 50]\n"
        "  /Dest [3 0 R /XYZ 0 300 0] >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    auto doc = Document::open_memory(std::vector<std::uint8_t>(body.begin(), body.end()));
    fz_context* ctx = thread_context();
    ASSERT_EQ(doc->page_count(), 2);
    const int objects = pdf_xref_len(ctx, doc->raw());
    ASSERT_LT(objects, 999);
    // Both pages read, so that the index holds the number past the table.
    EXPECT_EQ(pdf_to_num(ctx, doc->page_object(1)), 999);
    pdf_page* loaded = doc->load_page(0);
    ASSERT_NE(loaded, nullptr);
    fz_drop_page(ctx, &loaded->super);
    EXPECT_EQ(pdf_xref_len(ctx, doc->raw()), objects);
}

// A root that claims far more pages than the file has objects: the count is
// cut to the objects, so that nothing sized by the page count (an export's
// page list, the page list view) grows to the claim.
TEST_F(DocumentTest, APageCountBeyondTheObjectsIsCutToThem) {
    const std::string body =
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 2000000000 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    auto doc = Document::open_memory(std::vector<std::uint8_t>(body.begin(), body.end()));
    const int objects = pdf_xref_len(thread_context(), doc->raw());
    ASSERT_LT(objects, 10);
    EXPECT_EQ(doc->page_count(), objects);
    EXPECT_EQ(doc->page_rect(0), (Rect{0, 0, 200, 300}));
    EXPECT_THROW(doc->page_rect(1), PdfError);
}

// --- Threads ---------------------------------------------------------------

// Two threads share one document, each through its own context, taking the
// document lock per render, as the page view and the preview worker do.
TEST(DocumentThreads, TwoThreadsRenderUnderTheLock) {
    TempDir dir(test_name());
    const FixturePage first;
    const FixturePage second{.width = 300, .height = 200, .text = "threads"};
    const auto path = dir.file("doc.pdf");
    fixtures::write_pdf(path, {.pages = {first, second}});
    std::unique_ptr<Document> doc;
    {
        std::lock_guard<std::mutex> lock(document_mutex());
        doc = Document::open(path.string());
    }
    std::atomic<int> good{0};
    std::atomic<int> failed{0};
    const auto worker = [&](int offset) {
        EXPECT_NE(thread_context(), base_context());
        for (int i = 0; i < 20; ++i) {
            const int page = (i + offset) % 2;
            const FixturePage& fixture = page == 0 ? first : second;
            try {
                std::lock_guard<std::mutex> lock(document_mutex());
                const RgbImage image = doc->render(page, doc->crop_box(page), 0.5 + 0.1 * (i % 3));
                if (fixtures::is_colour(fixtures::pixel_at(image, 1, 1), fixtures::kRed) &&
                    image.width == static_cast<int>(fixture.width * (0.5 + 0.1 * (i % 3)) + 0.999))
                    ++good;
            } catch (const PdfError&) {
                ++failed;
            }
        }
    };
    std::thread a(worker, 0);
    std::thread b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(good.load(), 40);
    std::lock_guard<std::mutex> lock(document_mutex());
    doc.reset();
}

}  // namespace
}  // namespace carvelle::pdf
