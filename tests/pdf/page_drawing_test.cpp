#include "pdf/page_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "pdf/context.h"
#include "pdf/document_lock.h"
#include "pdf/error.h"
#include "pdf/render_deadline.h"
#include "tests/support/fixtures.h"

namespace carvelle::pdf {
namespace {

using fixtures::FixturePage;

std::string test_name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Whether `drawn`, in either layout, shows the RGB picture `expected`: the
// same pixels, and in the 4-byte layout an opaque alpha byte after each.
bool same_picture(const RgbImage& drawn, const RgbImage& expected) {
    if (drawn.format == PixelFormat::Rgb888)
        return drawn.width == expected.width && drawn.height == expected.height &&
               drawn.stride == expected.stride && drawn.samples == expected.samples;
    if (drawn.width != expected.width || drawn.height != expected.height ||
        drawn.stride != drawn.width * 4)
        return false;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x) {
            const std::uint8_t* d = &drawn.samples[y * drawn.stride + x * 4];
            const std::uint8_t* e = &expected.samples[y * expected.stride + x * 3];
            if (d[0] != e[2] || d[1] != e[1] || d[2] != e[0] || d[3] != 0xff) return false;
        }
    return true;
}

// A recording draws exactly what rendering straight from the page draws,
// whatever the boxes, /Rotate, clip, scale and turn, in either pixel layout,
// and from other threads without the lock, also after the document is gone.
TEST(PageDrawingTest, DrawsWhatTheDocumentRenders) {
    fixtures::TempDir dir(test_name());
    const std::vector<FixturePage> pages = {
        FixturePage{.text = "recorded"},
        FixturePage{.origin_x = 50, .origin_y = 100, .crop_box = Rect{70, 150, 230, 380}},
        FixturePage{
            .origin_x = -40, .origin_y = 30, .crop_box = Rect{0, 60, 150, 300}, .rotate = 90},
        FixturePage{.rotate = 270, .split_contents = true},
    };
    const auto path = dir.file("doc.pdf");
    fixtures::write_pdf(path, {.pages = pages});

    struct Request {
        Rect clip;
        double scale;
        int rotation;
        std::int64_t max_pixels;
    };
    std::vector<std::shared_ptr<const PageDrawing>> drawings;
    std::vector<std::vector<Request>> requests;
    std::vector<std::vector<RgbImage>> expected;
    {
        std::lock_guard lock(document_mutex());
        auto doc = Document::open(path.string());
        for (int p = 0; p < doc->page_count(); ++p) {
            drawings.push_back(PageDrawing::record(*doc, p));
            const Rect box = doc->crop_box(p);
            EXPECT_EQ(drawings.back()->crop_box(), box);
            const Rect corner{box.x0 + 3.3, box.y0 + 2.7, box.x0 + 61.9, box.y0 + 45.1};
            requests.push_back({{box, 1.0, 0, kMaxRenderPixels},
                                {box, 0.37, 90, kMaxRenderPixels},
                                {corner, 2.5, 180, kMaxRenderPixels},
                                {corner, 1.7, 270, kMaxRenderPixels},
                                {box, 4.0, 0, 5000}});
            expected.emplace_back();
            for (const Request& r : requests.back())
                expected.back().push_back(
                    doc->render(p, r.clip, r.scale, r.rotation, r.max_pixels));
        }
    }
    // The document is closed now; two threads draw every request at once,
    // one in each layout.
    const auto draw_all = [&](PixelFormat format, std::vector<int>* mismatches) {
        for (std::size_t p = 0; p < drawings.size(); ++p)
            for (std::size_t i = 0; i < requests[p].size(); ++i) {
                const Request& r = requests[p][i];
                const RgbImage drawn =
                    drawings[p]->render(r.clip, r.scale, r.rotation, r.max_pixels, format);
                if (drawn.format != format || !same_picture(drawn, expected[p][i]))
                    mismatches->push_back(static_cast<int>(p * 10 + i));
            }
    };
    std::vector<int> first, second;
    std::thread a(draw_all, PixelFormat::Rgb888, &first);
    std::thread b(draw_all, PixelFormat::Bgrx8888, &second);
    a.join();
    b.join();
    EXPECT_TRUE(first.empty()) << "first mismatch (page * 10 + request) " << first.at(0);
    EXPECT_TRUE(second.empty()) << "first mismatch (page * 10 + request) " << second.at(0);
    EXPECT_THROW(drawings[0]->render({10, 10, 10, 20}, 1.0), PdfError);
    EXPECT_THROW(drawings[0]->render({0, 0, 10, 10}, 0.0), PdfError);
}

// Recording a page of a quarter of a million operators (a fraction of a
// second, more than a short limit) stops at the time limit with the render's reason; a missing page
// fails as in the document.
TEST(PageDrawingTest, RecordingFailsLikeRendering) {
    fixtures::TempDir dir(test_name());
    const auto slow_path = dir.file("slow.pdf");
    fixtures::write_nested_deflate_pdf(slow_path, 4 << 20);
    std::lock_guard lock(document_mutex());
    auto slow = Document::open(slow_path.string());
    {
        struct ShortLimit {
            ShortLimit() { set_render_time_limit(std::chrono::milliseconds(5)); }
            ~ShortLimit() { set_render_time_limit(kDefaultRenderTimeLimit); }
        } limit;
        try {
            PageDrawing::record(*slow, 0);
            ADD_FAILURE() << "the recording was not stopped";
        } catch (const PdfError& e) {
            EXPECT_STREQ(e.what(), "drawing the page took longer than 0.005 s");
        }
    }
    EXPECT_THROW(PageDrawing::record(*slow, 1), PdfError);
}

}  // namespace
}  // namespace carvelle::pdf

namespace carvelle::pdf {
namespace {

// One 400 x 300 page drawing `content` (PDF space, y up).
void write_content_pdf(const std::filesystem::path& path, const char* content) {
    fz_context* ctx = thread_context();
    pdf_document* doc = pdf_create_document(ctx);
    fz_buffer* buffer = fz_new_buffer_from_copied_data(
        ctx, reinterpret_cast<const unsigned char*>(content), std::strlen(content));
    pdf_obj* resources = pdf_new_dict(ctx, doc, 1);
    fz_font* font = fz_new_base14_font(ctx, "Helvetica");
    pdf_dict_putp_drop(ctx, resources, "Font/F1",
                       pdf_add_simple_font(ctx, doc, font, PDF_SIMPLE_ENCODING_LATIN));
    fz_drop_font(ctx, font);
    pdf_obj* page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, 400, 300), 0, resources, buffer);
    pdf_insert_page(ctx, doc, -1, page);
    pdf_write_options options = pdf_default_write_options;
    pdf_save_document(ctx, doc, path.string().c_str(), &options);
    pdf_drop_obj(ctx, page);
    pdf_drop_obj(ctx, resources);
    fz_drop_buffer(ctx, buffer);
    pdf_drop_document(ctx, doc);
}

// The box of what shows inside a clip: marks count as far as they lie in
// the clip and in the clips they are drawn under.
TEST(PageDrawingTest, ContentBoxIsWhatShowsInsideTheClip) {
    fixtures::TempDir dir(test_name());
    const auto path = dir.file("content.pdf");
    write_content_pdf(path,
                      // Blue at x 50 ... 120, page-space y 60 ... 100.
                      "0 0 1 rg 50 200 70 40 re f\n"
                      // Red, wholly clipped away by a clip to x >= 300.
                      "q 300 0 100 300 re W n 1 0 0 rg 200 50 60 60 re f Q\n"
                      // Green at x 100 ... 200, y 250 ... 280, clipped to x <= 150.
                      "q 0 0 150 300 re W n 0 1 0 rg 100 20 100 30 re f Q\n"
                      // One text object: a word at x 20, another at x 270,
                      // baseline at page-space y 150.
                      "BT /F1 20 Tf 20 150 Td (II) Tj 250 0 Td (II) Tj ET\n");
    std::shared_ptr<const PageDrawing> drawing;
    {
        std::lock_guard<std::mutex> lock(document_mutex());
        std::unique_ptr<Document> document = Document::open(path.string());
        drawing = PageDrawing::record(*document, 0);
    }
    struct Case {
        const char* name;
        Rect clip;
        std::optional<Rect> box;
    };
    const Case cases[] = {
        {"the blue, whole", {0, 0, 200, 120}, Rect{50, 60, 120, 100}},
        {"a clip through the blue", {60, 0, 200, 120}, Rect{60, 60, 120, 100}},
        {"the green as far as its own clip", {0, 200, 400, 300}, Rect{100, 250, 150, 280}},
        {"only what is clipped away", {200, 0, 400, 120}, std::nullopt},
        {"a strip without marks", {0, 0, 400, 50}, std::nullopt},
        // Only the second word: the blank before it does not count.
        {"a strip through the line of text", {100, 130, 400, 160}, Rect{270, 135.6, 280, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Rect> box = drawing->content_box(c.clip);
        ASSERT_EQ(box.has_value(), c.box.has_value());
        if (!box) continue;
        // Glyph outlines are known to a few tenths of a point.
        EXPECT_NEAR(box->x0, c.box->x0, 3);
        EXPECT_NEAR(box->y0, c.box->y0, 3);
        EXPECT_NEAR(box->x1, c.box->x1, 3);
        EXPECT_NEAR(box->y1, c.box->y1, 3);
    }
}

}  // namespace
}  // namespace carvelle::pdf
