// The true cut: text wholly outside a slice's region is gone from its page,
// the text kept stays exactly where it was, images are cropped to the part
// inside. The fixture has text and an image on both sides of a vertical cut,
// laid out with the positioning operators that MuPDF 1.21's filter
// processor gets wrong after removed glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/document_lock.h"
#include "pdf/error.h"
#include "pdf/output_document.h"
#include "tests/support/fixtures.h"
#include "tests/support/forms_fixture.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/navigation_fixture.h"

namespace carvelle::pdf {
namespace {

namespace fs = std::filesystem;

// 400 x 300 points, cut at x = 200. Page space has y down; the content is
// written in PDF space (y up).
constexpr double kWidth = 400;
constexpr double kHeight = 300;
const Rect kLeft{0, 0, 200, kHeight};
const Rect kRight{200, 0, kWidth, kHeight};

const char* const kContent =
    // An image over the bottom 100 points of both halves: red left, blue right.
    "q 400 0 0 100 0 0 cm /Im1 Do Q\n"
    // Kept, then removed at the end of the object.
    "BT /F1 12 Tf 20 270 Td (LEFTONE) Tj 300 0 Td (RIGHTONE) Tj ET\n"
    // Removed, then a Td back to the left.
    "BT /F1 12 Tf 300 250 Td (RIGHTTWO) Tj -280 -20 Td (LEFTTWO) Tj ET\n"
    // A text object whose last Td only moved removed text, then a new one.
    "BT /F1 12 Tf 250 210 Td (RIGHTTHREE) Tj ET BT /F1 12 Tf 20 190 Td (LEFTTHREE) Tj ET\n"
    // Removed glyphs, a new font size, then a move back to the left.
    "BT /F1 10 Tf 250 170 Td (RIGHTFOUR) Tj /F1 20 Tf [15000] TJ (LEFTFOUR) Tj ET\n"
    // A word across the cut.
    "BT /F1 12 Tf 170 140 Td (ACROSSTHECUT) Tj ET\n";

void write_fixture(const fs::path& path, const char* page_content = kContent) {
    fz_context* ctx = thread_context();
    pdf_document* doc = pdf_create_document(ctx);
    fz_font* font = fz_new_base14_font(ctx, "Helvetica");
    fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), 200, 100, nullptr, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            unsigned char* p = pixmap->samples + y * pixmap->stride + x * 3;
            p[0] = x < 100 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 100 ? 0 : 255;
        }
    fz_image* image = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
    pdf_obj* resources = pdf_new_dict(ctx, doc, 2);
    pdf_dict_putp_drop(ctx, resources, "Font/F1",
                       pdf_add_simple_font(ctx, doc, font, PDF_SIMPLE_ENCODING_LATIN));
    pdf_dict_putp_drop(ctx, resources, "XObject/Im1", pdf_add_image(ctx, doc, image));
    fz_buffer* content = fz_new_buffer_from_copied_data(
        ctx, reinterpret_cast<const unsigned char*>(page_content), std::strlen(page_content));
    pdf_obj* page =
        pdf_add_page(ctx, doc, fz_make_rect(0, 0, kWidth, kHeight), 0, resources, content);
    pdf_insert_page(ctx, doc, -1, page);
    pdf_write_options options = pdf_default_write_options;
    pdf_save_document(ctx, doc, path.string().c_str(), &options);
    pdf_drop_obj(ctx, page);
    fz_drop_buffer(ctx, content);
    pdf_drop_obj(ctx, resources);
    fz_drop_image(ctx, image);
    fz_drop_pixmap(ctx, pixmap);
    fz_drop_font(ctx, font);
    pdf_drop_document(ctx, doc);
}

struct Word {
    std::string text;
    fz_point origin;
};

struct Slice {
    std::vector<Word> words;
    std::vector<int> image_widths;  // of every image in the output
    int forms = 0;                  // Form XObjects in the output
};

// Exports `regions` of the fixture's `pages` onto one A4 page each and reads
// the first page back (the images and forms: of the whole output).
Slice export_slices(const fs::path& input, const std::vector<Rect>& regions, bool strip,
                    const fs::path& out_path, const std::vector<int>& pages = {0}) {
    {
        // The new document's destructor takes the document lock itself.
        OutputDocument out;
        out.strip_outside(strip);
        {
            std::lock_guard<std::mutex> lock(document_mutex());
            std::unique_ptr<Document> source = Document::open(input.string());
            for (int page : pages)
                for (const Rect& region : regions)
                    out.place(out.add_page(595, 842), Rect{0, 0, 595, 842}, *source, page, region,
                              0, true);
            source.reset();
        }
        out.save(out_path.string());
    }
    std::lock_guard<std::mutex> lock(document_mutex());
    Slice slice;
    fz_context* ctx = thread_context();
    std::unique_ptr<Document> back = Document::open(out_path.string());
    fz_page* page = fz_load_page(ctx, &back->raw()->super, 0);
    fz_stext_page* text = fz_new_stext_page_from_page(ctx, page, nullptr);
    for (fz_stext_block* b = text->first_block; b; b = b->next) {
        if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
            Word word;
            for (fz_stext_char* c = l->first_char; c; c = c->next) {
                if (word.text.empty()) word.origin = c->origin;
                word.text.push_back(static_cast<char>(c->c));
            }
            slice.words.push_back(word);
        }
    }
    fz_drop_stext_page(ctx, text);
    fz_drop_page(ctx, page);
    pdf_document* doc = back->raw();
    for (int num = 1; num < pdf_xref_len(ctx, doc); ++num) {
        pdf_obj* obj = pdf_load_object(ctx, doc, num);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Image)))
            slice.image_widths.push_back(pdf_dict_get_int(ctx, obj, PDF_NAME(Width)));
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Form)))
            ++slice.forms;
        pdf_drop_obj(ctx, obj);
    }
    return slice;
}

Slice export_slice(const fs::path& input, const Rect& region, bool strip,
                   const fs::path& out_path) {
    return export_slices(input, {region}, strip, out_path);
}

const Word* find(const Slice& slice, const std::string& prefix) {
    for (const Word& w : slice.words)
        if (w.text.rfind(prefix, 0) == 0) return &w;
    return nullptr;
}

TEST(StripOutside, TextOutsideGoesAndTextInsideStaysInPlace) {
    fixtures::TempDir dir("strip-text");
    write_fixture(dir.file("in.pdf"));
    const Slice plain = export_slice(dir.file("in.pdf"), kLeft, false, dir.file("plain.pdf"));
    const Slice cut = export_slice(dir.file("in.pdf"), kLeft, true, dir.file("cut.pdf"));

    // Without the true cut everything is still there (what the option fixes).
    for (const char* word : {"RIGHTONE", "RIGHTTWO", "RIGHTTHREE", "RIGHTFOUR"})
        EXPECT_NE(find(plain, word), nullptr) << word;
    for (const char* word : {"RIGHTONE", "RIGHTTWO", "RIGHTTHREE", "RIGHTFOUR"})
        EXPECT_EQ(find(cut, word), nullptr) << word;
    // Every kept word starts exactly where the plain slice shows it.
    for (const char* word : {"LEFTONE", "LEFTTWO", "LEFTTHREE", "LEFTFOUR", "ACRO"}) {
        SCOPED_TRACE(word);
        const Word* kept = find(cut, word);
        const Word* shown = find(plain, word);
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(shown, nullptr);
        EXPECT_NEAR(kept->origin.x, shown->origin.x, 0.5);
        EXPECT_NEAR(kept->origin.y, shown->origin.y, 0.5);
    }
    // The word across the cut keeps the glyphs that reach into the region
    // (the one crossing the edge whole) and loses those wholly outside.
    const std::string across = find(cut, "ACRO")->text;
    EXPECT_LT(across.size(), std::string("ACROSSTHECUT").size());
}

TEST(StripOutside, ImagesAreCroppedToThePartInside) {
    fixtures::TempDir dir("strip-image");
    write_fixture(dir.file("in.pdf"));
    EXPECT_EQ(export_slice(dir.file("in.pdf"), kLeft, false, dir.file("plain.pdf")).image_widths,
              std::vector<int>{200});
    EXPECT_EQ(export_slice(dir.file("in.pdf"), kLeft, true, dir.file("left.pdf")).image_widths,
              std::vector<int>{100});
    EXPECT_EQ(export_slice(dir.file("in.pdf"), kRight, true, dir.file("right.pdf")).image_widths,
              std::vector<int>{100});
    // Both halves in one export: each gets its own half.
    EXPECT_EQ(
        export_slices(dir.file("in.pdf"), {kLeft, kRight}, true, dir.file("both.pdf")).image_widths,
        (std::vector<int>{100, 100}));
    // Above the image: nothing of it is inside, so it is dropped.
    EXPECT_TRUE(export_slice(dir.file("in.pdf"), Rect{0, 0, 200, 150}, true, dir.file("top.pdf"))
                    .image_widths.empty());
    // The whole image inside: kept as it is.
    EXPECT_EQ(export_slice(dir.file("in.pdf"), Rect{0, 150, 400, 300}, true, dir.file("all.pdf"))
                  .image_widths,
              std::vector<int>{200});

    // The cropped halves show their own colour where the image was.
    std::lock_guard<std::mutex> lock(document_mutex());
    for (const auto& [name, colour] :
         {std::pair{"left.pdf", fixtures::kRed}, std::pair{"right.pdf", fixtures::kBlue}}) {
        std::unique_ptr<Document> back = Document::open(dir.file(name).string());
        // The 200 x 300 slice is scaled by 842 / 300 and centred on A4; the
        // image fills its bottom third.
        const double s = 842.0 / 300, x0 = (595 - 200 * s) / 2;
        const RgbImage image =
            back->render(0, Rect{x0 + 10, 842 - 90 * s, x0 + 190 * s, 842 - 10 * s}, 0.5);
        EXPECT_EQ(fixtures::count_colour(image, colour),
                  static_cast<std::int64_t>(image.width) * image.height)
            << name;
    }
}

// The fixture's page with its image a JPEG (200 x 100 pixels, red left of
// pixel 100, blue from it) instead of a raw picture.
void write_jpeg_fixture(const fs::path& path) {
    const std::vector<unsigned char> jpeg = fixtures::two_colour_jpeg(200, 100, 100);
    const std::string content = "q 400 0 0 100 0 0 cm /Im1 Do Q";
    fixtures::write_pdf_objects(
        path, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
               {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
               {3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R "
                "/Resources << /XObject << /Im1 5 0 R >> >> >>"},
               {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                       "\nendstream"},
               {5,
                "<< /Type /XObject /Subtype /Image /Width 200 /Height 100 /ColorSpace "
                "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                    std::to_string(jpeg.size()) + " >>\nstream\n" +
                    std::string(jpeg.begin(), jpeg.end()) + "\nendstream"}});
}

// The /Filter of every image of a file.
std::vector<std::string> image_filters(const fs::path& file) {
    std::lock_guard<std::mutex> lock(document_mutex());
    fz_context* ctx = thread_context();
    std::unique_ptr<Document> back = Document::open(file.string());
    std::vector<std::string> filters;
    for (int num = 1; num < pdf_xref_len(ctx, back->raw()); ++num) {
        pdf_obj* obj = pdf_load_object(ctx, back->raw(), num);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Image)))
            filters.push_back(pdf_to_name(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Filter))));
        pdf_drop_obj(ctx, obj);
    }
    return filters;
}

// A JPEG is cropped at its 16-pixel block grid without being decoded: it
// stays a JPEG, a little wider than the region, and each slice shows only
// its own colour where the image was.
TEST(StripOutside, JpegImagesAreCroppedAtTheirBlockGridAndStayJpegs) {
    fixtures::TempDir dir("strip-jpeg");
    write_jpeg_fixture(dir.file("in.pdf"));
    EXPECT_EQ(export_slice(dir.file("in.pdf"), kLeft, true, dir.file("left.pdf")).image_widths,
              std::vector<int>{112});  // pixels 0 ... 112
    EXPECT_EQ(export_slice(dir.file("in.pdf"), kRight, true, dir.file("right.pdf")).image_widths,
              std::vector<int>{104});  // pixels 96 ... 200
    for (const char* name : {"left.pdf", "right.pdf"})
        EXPECT_EQ(image_filters(dir.file(name)), std::vector<std::string>{"DCTDecode"}) << name;

    std::lock_guard<std::mutex> lock(document_mutex());
    for (const auto& [name, colour] :
         {std::pair{"left.pdf", fixtures::kRed}, std::pair{"right.pdf", fixtures::kBlue}}) {
        std::unique_ptr<Document> back = Document::open(dir.file(name).string());
        const double s = 842.0 / 300, x0 = (595 - 200 * s) / 2;
        const RgbImage image =
            back->render(0, Rect{x0 + 10, 842 - 90 * s, x0 + 190 * s, 842 - 10 * s}, 0.5);
        EXPECT_EQ(fixtures::count_colour(image, colour),
                  static_cast<std::int64_t>(image.width) * image.height)
            << name;
    }
}

TEST(StripOutside, ASliceWithNothingOutsideSharesThePlainPage) {
    fixtures::TempDir dir("strip-nothing-outside");
    write_fixture(dir.file("both.pdf"));
    write_fixture(dir.file("left.pdf"), "BT /F1 12 Tf 20 270 Td (LEFTONE) Tj ET");
    const Rect whole{0, 0, kWidth, kHeight};
    for (const auto& [input, region] :
         {std::pair{"both.pdf", whole}, std::pair{"left.pdf", kLeft}}) {
        SCOPED_TRACE(input);
        export_slice(dir.file(input), region, false, dir.file("plain.pdf"));
        export_slice(dir.file(input), region, true, dir.file("cut.pdf"));
        // The same file: no filtered copy, and no unused one left behind.
        EXPECT_EQ(fs::file_size(dir.file("cut.pdf")), fs::file_size(dir.file("plain.pdf")));
    }
}

TEST(StripOutside, TextInsideFormsIsCutLikeThePage) {
    fixtures::TempDir dir("strip-forms");
    fixtures::write_forms_pdf(dir.file("in.pdf"));
    for (const auto& [region, left, kept_pixels] :
         {std::tuple{kLeft, true, 3}, std::tuple{kRight, false, 2}}) {
        SCOPED_TRACE(left ? "left" : "right");
        const Slice plain = export_slice(dir.file("in.pdf"), region, false, dir.file("plain.pdf"));
        const Slice cut = export_slice(dir.file("in.pdf"), region, true, dir.file("cut.pdf"));
        // Plain: both uses of Fx1, each with its nested Fx2, and Fx3 once
        // (its drawing of itself is refused): five words per side.
        ASSERT_EQ(plain.words.size(), 10u);
        // Cut: exactly the words inside (named after their side), each at its
        // place to the point.
        std::vector<std::string> expected;
        std::vector<std::string> found;
        char where[64];
        for (const Word& w : plain.words) {
            if (w.text.find(left ? "LEFT" : "RIGHT") == std::string::npos) continue;
            std::snprintf(where, sizeof where, " %.0f %.0f", w.origin.x, w.origin.y);
            expected.push_back(w.text + where);
        }
        for (const Word& w : cut.words) {
            std::snprintf(where, sizeof where, " %.0f %.0f", w.origin.x, w.origin.y);
            found.push_back(w.text + where);
        }
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        // The image inside Fx1: cropped in each of Fx1's two copies, and the
        // whole one no longer anywhere in the file.
        EXPECT_EQ(plain.image_widths, std::vector<int>{4});
        EXPECT_EQ(cut.image_widths, (std::vector<int>{kept_pixels, kept_pixels}));
    }

    // The forms drawn by the second page, which shares the first one's
    // content, reuse the first page's filtered copies: only the page's own
    // form is added.
    const int one = export_slices(dir.file("in.pdf"), {kLeft}, true, dir.file("one.pdf")).forms;
    const int two =
        export_slices(dir.file("in.pdf"), {kLeft}, true, dir.file("two.pdf"), {0, 1}).forms;
    EXPECT_EQ(two, one + 1);
}

// A form without resources of its own uses the page's: two pages drawing it
// with different fonts under the same name each keep their own font.
TEST(StripOutside, AFormInheritingResourcesIsCutWithEachPagesOwn) {
    fixtures::TempDir dir("strip-inherited");
    const std::string content = "/Fx Do";
    const std::string form = "BT /F1 12 Tf 20 280 Td (LEFT) Tj 300 0 Td (RIGHT) Tj ET";
    auto page = [](int font) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 8 0 R /Resources "
               "<< /Font << /F1 " +
               std::to_string(font) + " 0 R >> /XObject << /Fx 5 0 R >> >> >>";
    };
    fixtures::write_pdf_objects(
        dir.file("in.pdf"),
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
         {3, page(6)},
         {4, page(7)},
         {5, "<< /Type /XObject /Subtype /Form /BBox [0 0 400 300] /Length " +
                 std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream"},
         {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         {7, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
         {8, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                 "\nendstream"}});
    export_slices(dir.file("in.pdf"), {kLeft}, true, dir.file("cut.pdf"), {0, 1});

    std::lock_guard<std::mutex> lock(document_mutex());
    fz_context* ctx = thread_context();
    std::unique_ptr<Document> back = Document::open(dir.file("cut.pdf").string());
    for (const auto& [index, font] : {std::pair{0, "Helvetica"}, std::pair{1, "Courier"}}) {
        fz_page* out_page = fz_load_page(ctx, &back->raw()->super, index);
        fz_stext_page* text = fz_new_stext_page_from_page(ctx, out_page, nullptr);
        const fz_stext_block* block = text->first_block;
        ASSERT_NE(block, nullptr);
        const fz_stext_char* first = block->u.t.first_line->first_char;
        EXPECT_EQ(first->c, 'L');
        EXPECT_NE(std::string(fz_font_name(ctx, first->font)).find(font), std::string::npos)
            << fz_font_name(ctx, first->font);
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, out_page);
    }
}

// Forms that draw forms at many places each multiply the work: the slice
// fails in bounded time instead (the plain export only copies the page).
TEST(StripOutside, FormsMultiplyingWithoutBoundFallBackToThePlainSlice) {
    fixtures::TempDir dir("strip-fan-out");
    // Fx1 draws Fx2 at 150 places across, Fx2 draws Fx3 at 150 places down:
    // 22,500 distinct placements of Fx3.
    auto fan_out = [](const char* name, bool across) {
        std::string content;
        for (int i = 0; i < 150; ++i)
            content += std::string("q 1 0 0 1 ") +
                       (across ? std::to_string(i) + " 0" : "0 " + std::to_string(i)) + " cm /" +
                       name + " Do Q\n";
        return content;
    };
    auto form = [](const std::string& resources, const std::string& content) {
        return "<< /Type /XObject /Subtype /Form /BBox [0 0 400 300] /Resources << " + resources +
               " >> /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream";
    };
    const std::string page_content = "/Fx1 Do";
    fixtures::write_pdf_objects(
        dir.file("in.pdf"),
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R "
          "/Resources << /XObject << /Fx1 5 0 R >> >> >>"},
         {4, "<< /Length " + std::to_string(page_content.size()) + " >>\nstream\n" + page_content +
                 "\nendstream"},
         {5, form("/XObject << /Fx2 6 0 R >>", fan_out("Fx2", true))},
         {6, form("/XObject << /Fx3 7 0 R >>", fan_out("Fx3", false))},
         {7, form("", "0 0 1 rg 0 0 10 10 re f")}});

    OutputDocument out;
    out.strip_outside(true);
    std::lock_guard<std::mutex> lock(document_mutex());
    std::unique_ptr<Document> source = Document::open(dir.file("in.pdf").string());
    const Rect a4{0, 0, 595, 842};
    // The true cut gives up; the slice is placed as without it (the page's
    // shared form) and the reason is kept.
    EXPECT_NO_THROW(out.place(out.add_page(595, 842), a4, *source, 0, kLeft, 0, true));
    ASSERT_EQ(out.plain_fallbacks().size(), 1u);
    EXPECT_EQ(out.plain_fallbacks()[0].source_page, 0);
    EXPECT_NE(out.plain_fallbacks()[0].reason.find("forms"), std::string::npos)
        << out.plain_fallbacks()[0].reason;
    EXPECT_EQ(out.placements().size(), 1u);
    out.strip_outside(false);
    EXPECT_NO_THROW(out.place(out.add_page(595, 842), a4, *source, 0, kLeft, 0, true));
    EXPECT_EQ(out.plain_fallbacks().size(), 1u);
    source.reset();
}

// What MuPDF reports while drawing (errors and warnings both), collected
// from this thread's context for as long as it lives.
class DrawingMessages {
  public:
    DrawingMessages() {
        fz_context* ctx = thread_context();
        old_error_ = fz_error_callback(ctx, &old_error_user_);
        old_warning_ = fz_warning_callback(ctx, &old_warning_user_);
        fz_set_error_callback(ctx, collect, this);
        fz_set_warning_callback(ctx, collect, this);
    }
    ~DrawingMessages() {
        fz_context* ctx = thread_context();
        fz_flush_warnings(ctx);
        fz_set_error_callback(ctx, old_error_, old_error_user_);
        fz_set_warning_callback(ctx, old_warning_, old_warning_user_);
    }
    DrawingMessages(const DrawingMessages&) = delete;
    DrawingMessages& operator=(const DrawingMessages&) = delete;
    std::vector<std::string> take() {
        fz_flush_warnings(thread_context());
        std::sort(messages_.begin(), messages_.end());
        messages_.erase(std::unique(messages_.begin(), messages_.end()), messages_.end());
        return std::exchange(messages_, {});
    }

  private:
    static void collect(void* user, const char* message) {
        static_cast<DrawingMessages*>(user)->messages_.emplace_back(message);
    }
    std::vector<std::string> messages_;
    fz_error_cb* old_error_ = nullptr;
    void* old_error_user_ = nullptr;
    fz_warning_cb* old_warning_ = nullptr;
    void* old_warning_user_ = nullptr;
};

// Every page of `path` drawn in grey at a quarter of its size.
struct Drawn {
    std::vector<std::vector<unsigned char>> pages;
    std::vector<std::string> messages;
};
Drawn draw_all(const fs::path& path) {
    std::lock_guard<std::mutex> lock(document_mutex());
    Drawn drawn;
    fz_context* ctx = thread_context();
    std::unique_ptr<Document> doc = Document::open(path.string());
    DrawingMessages messages;
    for (int i = 0; i < doc->page_count(); ++i) {
        fz_page* page = fz_load_page(ctx, &doc->raw()->super, i);
        fz_pixmap* pix =
            fz_new_pixmap_from_page(ctx, page, fz_scale(0.25f, 0.25f), fz_device_gray(ctx), 0);
        std::vector<unsigned char> grey;
        for (int y = 0; y < pix->h; ++y)
            grey.insert(grey.end(), pix->samples + y * pix->stride,
                        pix->samples + y * pix->stride + pix->w);
        drawn.pages.push_back(std::move(grey));
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
    }
    drawn.messages = messages.take();
    return drawn;
}

// One page of 400 x 300 points with inline images across the cut at x = 200
// that MuPDF's content writer cannot write back as they are: one in an
// indexed colour space given in place, one in a separation colour space
// named in the resources. A rectangle wholly on the right makes the left
// slice a filtered copy.
void write_inline_images_pdf(const fs::path& path) {
    const std::string content =
        "q 400 0 0 100 0 0 cm BI /W 4 /H 2 /BPC 8 /CS [/I /RGB 1 <ff0000 0000ff>] /F /AHx ID\n"
        "0000010100000101> EI Q\n"
        "q 400 0 0 100 0 150 cm BI /W 2 /H 1 /BPC 8 /CS /Spot /F /AHx ID\nff80> EI Q\n"
        "0 0 1 rg 300 260 50 30 re f\n";
    fixtures::write_pdf_objects(
        path, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
               {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
               {3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R "
                "/Resources << /ColorSpace << /Spot [/Separation /Spot /DeviceRGB << "
                "/FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.6 0] /N 1 >>] >> >> >>"},
               {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                       "\nendstream"}});
}

// One page of 400 x 300 points whose resources serve objects without their
// own: a Type3 font whose glyph draws the page's form /Sq, and a soft mask
// whose group draws /Sq too. Each sits in its own part of the page.
void write_inheriting_pdf(const fs::path& path) {
    const std::string glyph = "100 0 d0 /Sq Do";
    const std::string group = "/Sq Do";
    const std::string square = "0 0 1 rg 0 0 100 100 re f";
    const std::string content =
        "BT /T3 1 Tf 80 0 0 80 20 180 Tm (a) Tj ET\n"
        "q /GS0 gs 0 0 1 rg 280 20 100 100 re f Q\n"
        "q 1 0 0 1 150 20 cm 0.5 0 0 0.5 0 0 cm /Sq Do Q\n";
    auto stream = [](const std::string& dict, const std::string& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream";
    };
    fixtures::write_pdf_objects(
        path,
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R "
          "/Resources << /Font << /T3 5 0 R >> /XObject << /Sq 7 0 R >> "
          "/ExtGState << /GS0 << /SMask << /S /Luminosity /G 8 0 R >> >> >> >> >>"},
         {4, stream("", content)},
         {5,
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
          "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
          "/LastChar 97 /Widths [100] >>"},
         {6, stream("", glyph)},
         {7, stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << >>", square)},
         {8, stream("/Type /XObject /Subtype /Form /BBox [0 0 400 300] "
                    "/Group << /S /Transparency /CS /DeviceGray >> /Matrix [1 0 0 1 280 20]",
                    "1 g 0 0 100 100 re f " + group)}});
}

// Files on which the true cut once lost what it keeps: resources inherited
// by forms without their own, images in colour spaces the cropper cannot
// write, inline images, images whose declared size is far beyond their
// data, broken images. Each is cut into a 3 x 2 grid with and without the
// true cut: the true cut must draw without a message the plain export does
// not give, and show everything the plain export shows.
TEST(StripOutside, KeepsEverythingThePlainCutShows) {
    struct Case {
        const char* file;
        bool filtered;  // every slice goes through the filter (no plain fallback)
    };
    const Case cases[] = {
        {"form_uses_page_resources.pdf", true},  // a form inheriting the page's resources
        {"pdfjs-bug1873345.pdf", true},          // forms inheriting an ExtGState
        {"pdfjs-issue1055r.pdf", true},          // a form inheriting an image
        {"pdfjs-issue6541.pdf", true},           // nested forms inheriting
        {"separation_image.pdf", true},          // kept whole: no cropped separation image
        {"lab_image.pdf", true},                 // the same for Lab
        {"junk_jpeg_20000.pdf", false},          // 20000 x 20000 declared in 4 bytes
        {"pdfjs-issue18042.pdf", false},         // 7300 x 7600 declared in a few bytes
        {"inline", true},                        // inline images in other colour spaces
        {"inheriting", true},                    // a Type3 glyph and a soft mask inheriting
    };
    fixtures::TempDir dir("strip-keeps");
    write_inline_images_pdf(dir.file("inline.pdf"));
    write_inheriting_pdf(dir.file("inheriting.pdf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = c.file;
        const fs::path input = name == "inline" || name == "inheriting"
                                   ? dir.file(name + ".pdf")
                                   : fs::path(CARVELLE_PDF_TEST_DATA) / c.file;
        std::size_t fallbacks = 0;
        for (const bool strip : {false, true}) {
            OutputDocument out;
            out.strip_outside(strip);
            {
                std::lock_guard<std::mutex> lock(document_mutex());
                std::unique_ptr<Document> source = Document::open(input.string());
                for (int page = 0; page < std::min(source->page_count(), 4); ++page) {
                    const Rect r = source->page_rect(page);
                    for (int row = 0; row < 2; ++row)
                        for (int col = 0; col < 3; ++col) {
                            const Rect region{r.x0 + r.width() * col / 3,
                                              r.y0 + r.height() * row / 2,
                                              r.x0 + r.width() * (col + 1) / 3,
                                              r.y0 + r.height() * (row + 1) / 2};
                            out.place(out.add_page(595, 842), Rect{0, 0, 595, 842}, *source, page,
                                      region, 0, true);
                        }
                }
                source.reset();
            }
            if (strip) fallbacks = out.plain_fallbacks().size();
            out.save(dir.file(strip ? "strip.pdf" : "plain.pdf").string());
        }
        if (c.filtered) {
            EXPECT_EQ(fallbacks, 0u);
        }
        const Drawn plain = draw_all(dir.file("plain.pdf"));
        const Drawn strip = draw_all(dir.file("strip.pdf"));
        for (const std::string& message : strip.messages)
            EXPECT_TRUE(std::find(plain.messages.begin(), plain.messages.end(), message) !=
                        plain.messages.end())
                << "only with the true cut: " << message;
        ASSERT_EQ(plain.pages.size(), strip.pages.size());
        for (std::size_t i = 0; i < plain.pages.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(plain.pages[i].size(), strip.pages[i].size());
            // Ink of the plain slice that the true cut's lacks (a cropped
            // image may differ by resampling at its edges only).
            std::size_t missing = 0;
            for (std::size_t p = 0; p < plain.pages[i].size(); ++p)
                if (strip.pages[i][p] > plain.pages[i][p] + 64) ++missing;
            EXPECT_LE(missing, plain.pages[i].size() / 100);
        }
    }
}

}  // namespace
}  // namespace carvelle::pdf

namespace carvelle::pdf {
namespace {

// The paths an output page draws, by colour (r, g, b as 0/1 digits, "S"
// before a stroked one's), whatever clips them.
struct PathCounter {
    fz_device super;
    std::vector<std::string>* seen;
};

std::string colour_name(const float* colour, fz_colorspace* cs, fz_context* ctx) {
    float rgb[3] = {0, 0, 0};
    fz_convert_color(ctx, cs, colour, fz_device_rgb(ctx), rgb, nullptr, fz_default_color_params);
    std::string name;
    for (float c : rgb) name.push_back(c > 0.5f ? '1' : '0');
    return name;
}

std::vector<std::string> painted_paths(const fs::path& path) {
    std::vector<std::string> seen;
    std::lock_guard<std::mutex> lock(document_mutex());
    fz_context* ctx = thread_context();
    std::unique_ptr<Document> back = Document::open(path.string());
    fz_page* page = fz_load_page(ctx, &back->raw()->super, 0);
    auto* dev = fz_new_derived_device(ctx, PathCounter);
    dev->seen = &seen;
    dev->super.fill_path = [](fz_context* c, fz_device* d, const fz_path*, int, fz_matrix,
                              fz_colorspace* cs, const float* colour, float, fz_color_params) {
        reinterpret_cast<PathCounter*>(d)->seen->push_back(colour_name(colour, cs, c));
    };
    dev->super.stroke_path = [](fz_context* c, fz_device* d, const fz_path*, const fz_stroke_state*,
                                fz_matrix, fz_colorspace* cs, const float* colour, float,
                                fz_color_params) {
        reinterpret_cast<PathCounter*>(d)->seen->push_back("S" + colour_name(colour, cs, c));
    };
    fz_run_page(ctx, page, &dev->super, fz_identity, nullptr);
    fz_close_device(ctx, &dev->super);
    fz_drop_device(ctx, &dev->super);
    fz_drop_page(ctx, page);
    std::sort(seen.begin(), seen.end());
    return seen;
}

// Paths wholly outside the region go; those crossing it, those whose
// stroke reaches into it and those that clip what is drawn inside stay.
TEST(StripOutside, PathsWhollyOutsideGoAndTheOthersStay) {
    fixtures::TempDir dir("strip-paths");
    write_fixture(dir.file("in.pdf"),
                  // Green inside the left half, red inside the right half.
                  "0 1 0 rg 20 20 50 50 re f\n"
                  "1 0 0 rg 300 20 50 50 re f\n"
                  // Blue across the cut, drawn as a curve.
                  "0 0 1 rg 150 120 m 250 120 l 250 170 250 170 150 170 c h f\n"
                  // A magenta line at x = 203: its points lie right of the
                  // cut, its stroke 10 points wide reaches over it.
                  "1 0 1 RG 10 w 0 M 203 200 m 203 280 l S\n"
                  // A clip wholly in the right half around a black fill of
                  // the whole page: without the clip, the left half would
                  // turn black.
                  "q 300 100 50 50 re W n 0 0 0 rg 0 0 400 300 re f Q\n");
    const auto plain = [&](const Rect& region, const char* name) {
        export_slice(dir.file("in.pdf"), region, false, dir.file(name));
        return painted_paths(dir.file(name));
    };
    const auto cut = [&](const Rect& region, const char* name) {
        export_slice(dir.file("in.pdf"), region, true, dir.file(name));
        return painted_paths(dir.file(name));
    };
    using Paths = std::vector<std::string>;
    // Without the true cut every path is there (the image counts for none).
    EXPECT_EQ(plain(kLeft, "plain.pdf"), (Paths{"000", "001", "010", "100", "S101"}));
    EXPECT_EQ(cut(kLeft, "left.pdf"), (Paths{"000", "001", "010", "S101"}));
    EXPECT_EQ(cut(kRight, "right.pdf"), (Paths{"000", "001", "100", "S101"}));
    // The top left, short of the line's stroke: only the black fill (under
    // its clip) reaches in.
    EXPECT_EQ(cut(Rect{0, 0, 190, 100}, "top-left.pdf"), (Paths{"000"}));
    EXPECT_EQ(cut(Rect{0, 0, 200, 100}, "top-left-edge.pdf"), (Paths{"000", "S101"}));

    // The clip around the black fill still keeps the left half clear.
    std::lock_guard<std::mutex> lock(document_mutex());
    std::unique_ptr<Document> back = Document::open(dir.file("left.pdf").string());
    const RgbImage image = back->render(0, Rect{0, 0, 595, 842}, 0.25);
    EXPECT_LT(fixtures::count_colour(image, fixtures::Colour{0, 0, 0}),
              static_cast<std::int64_t>(image.width) * image.height / 100);
}

}  // namespace
}  // namespace carvelle::pdf
