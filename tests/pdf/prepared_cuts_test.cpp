// True cuts made on workers and rebuilt in the output in page order: the
// pages come out in order, each with its own slices' content, fonts and
// other resources shared by the pages are still copied once, pictures
// cropped on a worker are drawn where they belong, and a form filtered on a
// worker for one page and reused for a later one resolves. Every output is
// also drawn against the same export cut on the exporting thread alone.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/document_lock.h"
#include "pdf/output_document.h"
#include "pdf/prepared_cuts.h"
#include "tests/support/fixtures.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/navigation_fixture.h"

namespace carvelle::pdf {
namespace {

namespace fs = std::filesystem;

constexpr int kPages = 9;
const Rect kLeft{0, 0, 200, 300};
const Rect kRight{200, 0, 400, 300};

// kPages pages of 400 x 300 points, each with its number in words on both
// halves (LEFTn, RIGHTn), one font, one JPEG over the bottom 100 points (red
// left of the middle, blue right of it) and one form drawing a word on each
// half (HEADLEFT, HEADRIGHT), all three shared by every page.
void write_pages(const fs::path& path, const std::string& word = "") {
    const std::vector<unsigned char> jpeg = fixtures::two_colour_jpeg(200, 100, 100);
    const std::string head = "BT /F1 12 Tf 20 280 Td (HEADLEFT) Tj 300 0 Td (HEADRIGHT) Tj ET";
    std::vector<std::pair<int, std::string>> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {4,
         "<< /Type /XObject /Subtype /Image /Width 200 /Height 100 /ColorSpace /DeviceRGB "
         "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
             std::to_string(jpeg.size()) + " >>\nstream\n" + std::string(jpeg.begin(), jpeg.end()) +
             "\nendstream"},
        {5,
         "<< /Type /XObject /Subtype /Form /BBox [0 0 400 300] /Resources << /Font << /F1 3 0 "
         "R >> >> /Length " +
             std::to_string(head.size()) + " >>\nstream\n" + head + "\nendstream"}};
    std::string kids;
    for (int i = 0; i < kPages; ++i) {
        const int page = 10 + 2 * i;
        const std::string content =
            "q 400 0 0 100 0 0 cm /Im1 Do Q /Head Do BT /F1 12 Tf 20 200 "
            "Td (" +
            word + "LEFT" + std::to_string(i) + ") Tj 280 0 Td (RIGHT" + std::to_string(i) +
            ") Tj ET";
        objects.push_back(
            {page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents " +
                       std::to_string(page + 1) +
                       " 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R "
                       "/Head 5 0 R >> >> >>"});
        objects.push_back({page + 1, "<< /Length " + std::to_string(content.size()) +
                                         " >>\nstream\n" + content + "\nendstream"});
        kids += std::to_string(page) + " 0 R ";
    }
    objects.push_back(
        {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>"});
    fixtures::write_pdf_objects(path, objects);
}

// Every page of `input` cut by `regions`, each onto an A4 page, with the
// true cut: filtered by `workers` workers (1: on this thread).
void export_cut(const fs::path& input, const std::vector<Rect>& regions, int workers,
                const fs::path& output) {
    OutputDocument out;
    out.strip_outside(true);
    {
        std::lock_guard<std::mutex> lock(document_mutex());
        std::unique_ptr<Document> source = Document::open(input.string());
        std::unique_ptr<PreparedCuts> cuts;
        if (workers > 1) {
            cuts = PreparedCuts::start(*source, workers, kMaxDecodedContent);
            ASSERT_NE(cuts, nullptr);
            for (int page = 0; page < source->page_count(); ++page)
                cuts->request(*source, page, regions);
            out.use_prepared_cuts(cuts.get());
        }
        for (int page = 0; page < source->page_count(); ++page)
            for (const Rect& region : regions)
                out.place(out.add_page(595, 842), Rect{0, 0, 595, 842}, *source, page, region, 0,
                          true);
        EXPECT_TRUE(out.plain_fallbacks().empty());
        // Each slice's cut came from a worker.
        if (cuts) EXPECT_EQ(cuts->used(), source->page_count() * static_cast<int>(regions.size()));
        out.use_prepared_cuts(nullptr);
        cuts.reset();
        source.reset();
    }
    out.save(output.string());
}

// The words of every page, in reading order, joined by spaces.
std::vector<std::string> page_words(const fs::path& path) {
    std::lock_guard<std::mutex> lock(document_mutex());
    fz_context* ctx = thread_context();
    std::unique_ptr<Document> doc = Document::open(path.string());
    std::vector<std::string> pages;
    for (int i = 0; i < doc->page_count(); ++i) {
        fz_page* page = fz_load_page(ctx, &doc->raw()->super, i);
        fz_stext_page* text = fz_new_stext_page_from_page(ctx, page, nullptr);
        std::string words;
        for (fz_stext_block* b = text->first_block; b; b = b->next) {
            if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
            for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
                if (!words.empty()) words += ' ';
                for (fz_stext_char* c = l->first_char; c; c = c->next)
                    words.push_back(static_cast<char>(c->c));
            }
        }
        pages.push_back(words);
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, page);
    }
    return pages;
}

// How many font objects the file holds, and the widths of its images.
struct Census {
    int fonts = 0;
    std::vector<int> image_widths;
};
Census census(const fs::path& path) {
    std::lock_guard<std::mutex> lock(document_mutex());
    fz_context* ctx = thread_context();
    std::unique_ptr<Document> doc = Document::open(path.string());
    Census counted;
    for (int num = 1; num < pdf_xref_len(ctx, doc->raw()); ++num) {
        pdf_obj* obj = pdf_load_object(ctx, doc->raw(), num);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), PDF_NAME(Font)))
            ++counted.fonts;
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Image)))
            counted.image_widths.push_back(pdf_dict_get_int(ctx, obj, PDF_NAME(Width)));
        pdf_drop_obj(ctx, obj);
    }
    return counted;
}

// Every page drawn in grey at a quarter of its size.
std::vector<std::vector<unsigned char>> drawn_pages(const fs::path& path) {
    std::lock_guard<std::mutex> lock(document_mutex());
    fz_context* ctx = thread_context();
    std::unique_ptr<Document> doc = Document::open(path.string());
    std::vector<std::vector<unsigned char>> pages;
    for (int i = 0; i < doc->page_count(); ++i) {
        fz_page* page = fz_load_page(ctx, &doc->raw()->super, i);
        fz_pixmap* pix =
            fz_new_pixmap_from_page(ctx, page, fz_scale(0.25f, 0.25f), fz_device_gray(ctx), 0);
        std::vector<unsigned char> grey;
        for (int y = 0; y < pix->h; ++y)
            grey.insert(grey.end(), pix->samples + y * pix->stride,
                        pix->samples + y * pix->stride + pix->w);
        pages.push_back(std::move(grey));
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
    }
    return pages;
}

TEST(PreparedCuts, PagesComeInOrderWithTheirOwnSlicesAndSharedResourcesOnce) {
    fixtures::TempDir dir("prepared-cuts");
    write_pages(dir.file("in.pdf"));
    for (const int workers : {2, 3, 5}) {
        SCOPED_TRACE(workers);
        export_cut(dir.file("in.pdf"), {kLeft, kRight}, workers, dir.file("cut.pdf"));
        std::vector<std::string> expected;
        for (int i = 0; i < kPages; ++i) {
            expected.push_back("HEADLEFT LEFT" + std::to_string(i));
            expected.push_back("HEADRIGHT RIGHT" + std::to_string(i));
        }
        EXPECT_EQ(page_words(dir.file("cut.pdf")), expected);
        const Census counted = census(dir.file("cut.pdf"));
        EXPECT_EQ(counted.fonts, 1);
        // Each page's picture cropped at the block grid for each half.
        ASSERT_EQ(counted.image_widths.size(), 2u * kPages);
        for (const int width : counted.image_widths) EXPECT_TRUE(width == 112 || width == 104);

        // The cropped pictures drawn in their place: red on the left
        // halves, blue on the right ones.
        std::lock_guard<std::mutex> lock(document_mutex());
        std::unique_ptr<Document> back = Document::open(dir.file("cut.pdf").string());
        const double s = 842.0 / 300, x0 = (595 - 200 * s) / 2;
        const Rect picture{x0 + 10, 842 - 90 * s, x0 + 190 * s, 842 - 10 * s};
        for (int page = 0; page < back->page_count(); ++page) {
            const RgbImage image = back->render(page, picture, 0.5);
            EXPECT_EQ(
                fixtures::count_colour(image, page % 2 == 0 ? fixtures::kRed : fixtures::kBlue),
                static_cast<std::int64_t>(image.width) * image.height)
                << page;
        }
    }
}

// Real files (forms inheriting resources, nested forms, images in other
// colour spaces) and the fixture cut into a 3 x 2 grid: on workers, every
// page is drawn exactly as when cut on this thread.
TEST(PreparedCuts, DrawsEveryPageAsTheCutOnOneThread) {
    fixtures::TempDir dir("prepared-cuts-same");
    write_pages(dir.file("pages.pdf"));
    const std::vector<fs::path> inputs = {
        dir.file("pages.pdf"),
        fs::path(CARVELLE_PDF_TEST_DATA) / "form_uses_page_resources.pdf",
        fs::path(CARVELLE_PDF_TEST_DATA) / "pdfjs-bug1873345.pdf",
        fs::path(CARVELLE_PDF_TEST_DATA) / "pdfjs-issue6541.pdf",
        fs::path(CARVELLE_PDF_TEST_DATA) / "pdfjs-xobject-image.pdf",
        fs::path(CARVELLE_PDF_TEST_DATA) / "separation_image.pdf",
    };
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        std::vector<Rect> grid;
        {
            std::lock_guard<std::mutex> lock(document_mutex());
            const Rect r = Document::open(input.string())->page_rect(0);
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 3; ++col)
                    grid.push_back(Rect{r.x0 + r.width() * col / 3, r.y0 + r.height() * row / 2,
                                        r.x0 + r.width() * (col + 1) / 3,
                                        r.y0 + r.height() * (row + 1) / 2});
        }
        export_cut(input, grid, 1, dir.file("one.pdf"));
        export_cut(input, grid, 3, dir.file("workers.pdf"));
        EXPECT_EQ(drawn_pages(dir.file("workers.pdf")), drawn_pages(dir.file("one.pdf")));
        EXPECT_EQ(census(dir.file("workers.pdf")).fonts, census(dir.file("one.pdf")).fonts);
    }
}

// A file replaced on disk after it was opened here: the workers' opening
// reads other pages, none of their cuts is used, and the output still shows
// the file as it was opened.
TEST(PreparedCuts, AFileReplacedSinceOpeningIsCutHere) {
    fixtures::TempDir dir("prepared-cuts-replaced");
    write_pages(dir.file("in.pdf"));
    // The same objects, numbered alike, with other words.
    write_pages(dir.file("other.pdf"), "NOT");
    OutputDocument out;
    out.strip_outside(true);
    {
        std::lock_guard<std::mutex> lock(document_mutex());
        std::unique_ptr<Document> source = Document::open(dir.file("in.pdf").string());
        fs::rename(dir.file("other.pdf"), dir.file("in.pdf"));
        std::unique_ptr<PreparedCuts> cuts = PreparedCuts::start(*source, 3, kMaxDecodedContent);
        ASSERT_NE(cuts, nullptr);
        for (int page = 0; page < kPages; ++page) cuts->request(*source, page, {kLeft, kRight});
        out.use_prepared_cuts(cuts.get());
        for (int page = 0; page < kPages; ++page)
            for (const Rect& region : {kLeft, kRight})
                out.place(out.add_page(595, 842), Rect{0, 0, 595, 842}, *source, page, region, 0,
                          true);
        EXPECT_EQ(cuts->used(), 0);
        out.use_prepared_cuts(nullptr);
        cuts.reset();
        source.reset();
    }
    out.save(dir.file("cut.pdf").string());
    const std::vector<std::string> words = page_words(dir.file("cut.pdf"));
    ASSERT_EQ(words.size(), 2u * kPages);
    EXPECT_EQ(words[0], "HEADLEFT LEFT0");
    EXPECT_EQ(words.back(), "HEADRIGHT RIGHT" + std::to_string(kPages - 1));
}

}  // namespace
}  // namespace carvelle::pdf
