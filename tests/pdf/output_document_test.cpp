#include "pdf/output_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

extern "C" {
#include <mupdf/pdf.h>
}

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/document_lock.h"
#include "pdf/error.h"
#include "tests/support/fixtures.h"

namespace carvelle::pdf {
namespace {

using fixtures::Colour;
using fixtures::FixtureDoc;
using fixtures::FixturePage;
using fixtures::Mark;
using fixtures::TempDir;
using ::testing::HasSubstr;

constexpr double kA4W = 595;
constexpr double kA4H = 842;

std::string test_name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Runs `f` with the document lock held, as the export job does per page.
template <typename F>
auto locked(F&& f) {
    std::lock_guard<std::mutex> lock(document_mutex());
    return f();
}

// An open document that is closed under the lock.
struct Source {
    std::unique_ptr<Document> doc;
    explicit Source(const fixtures::fs::path& path)
        : doc(locked([&] { return Document::open(path.string()); })) {}
    ~Source() {
        locked([&] { doc.reset(); });
    }
    Document& operator*() { return *doc; }
    Document* operator->() { return doc.get(); }
};

struct PageImage {
    RgbImage image;
    Rect page;  // the output page's page rectangle
    double scale;

    // Pixel colour at a point of the output page given in page space.
    fixtures::Rgb at(double x, double y) const {
        return fixtures::pixel_at(image, std::min(static_cast<int>(x * scale), image.width - 1),
                                  std::min(static_cast<int>(y * scale), image.height - 1));
    }
};

std::vector<PageImage> render_all(const fixtures::fs::path& path, double scale) {
    Source out(path);
    return locked([&] {
        std::vector<PageImage> pages;
        for (int i = 0; i < out->page_count(); ++i)
            pages.push_back({out->render(i, out->crop_box(i), scale), out->page_rect(i), scale});
        return pages;
    });
}

// The decoded content stream of an output page and the object numbers of
// the forms its resources name.
struct PageContent {
    std::string content;
    std::vector<int> forms;
};

std::vector<PageContent> read_contents(const fixtures::fs::path& path) {
    Source out(path);
    return locked([&] {
        fz_context* ctx = thread_context();
        std::vector<PageContent> pages;
        for (int i = 0; i < out->page_count(); ++i) {
            pdf_obj* page = out->page_object(i);
            fz_buffer* buf = pdf_load_stream(ctx, pdf_dict_get(ctx, page, PDF_NAME(Contents)));
            unsigned char* data = nullptr;
            const size_t size = fz_buffer_storage(ctx, buf, &data);
            PageContent pc;
            pc.content.assign(reinterpret_cast<const char*>(data), size);
            fz_drop_buffer(ctx, buf);
            pdf_obj* xobjects =
                pdf_dict_getl(ctx, page, PDF_NAME(Resources), PDF_NAME(XObject), nullptr);
            for (int k = 0; k < pdf_dict_len(ctx, xobjects); ++k)
                pc.forms.push_back(pdf_to_num(ctx, pdf_dict_get_val(ctx, xobjects, k)));
            pages.push_back(pc);
        }
        return pages;
    });
}

// Where a placed region lies on a target page (page space of the output,
// which for a full-page target equals its PDF space turned upside down:
// symmetric, since the placement is centred).
struct Placed {
    Rect rect;
    double sx, sy;  // points of the output per point of the source, across and down
};

Placed expected_placement(double w, double h, int angle, bool keep, double tw, double th) {
    const bool quarter = ((angle % 180) + 180) % 180 == 90;
    const double vw = quarter ? h : w;
    const double vh = quarter ? w : h;
    double sx = tw / vw, sy = th / vh;
    if (keep) sx = sy = std::min(sx, sy);
    const double pw = vw * sx, ph = vh * sy;
    return {{(tw - pw) / 2, (th - ph) / 2, (tw + pw) / 2, (th + ph) / 2}, sx, sy};
}

enum Corner { kTopLeft, kTopRight, kBottomRight, kBottomLeft };

// Where the source's top-left corner goes after turning by `angle`
// (counter-clockwise positive): a clockwise quarter turn moves it one corner on.
Corner turned(Corner c, int angle) {
    const int quarters = ((-angle / 90) % 4 + 4) % 4;
    return static_cast<Corner>((c + quarters) % 4);
}

// A point `inset` inside the given corner of a rectangle.
std::pair<double, double> inside_corner(const Rect& r, Corner c, double ix, double iy) {
    switch (c) {
        case kTopLeft:
            return {r.x0 + ix, r.y0 + iy};
        case kTopRight:
            return {r.x1 - ix, r.y0 + iy};
        case kBottomRight:
            return {r.x1 - ix, r.y1 - iy};
        case kBottomLeft:
            return {r.x0 + ix, r.y1 - iy};
    }
    return {0, 0};
}

class OutputDocumentTest : public ::testing::Test {
  protected:
    TempDir dir_{test_name()};

    // Writes `fixture` as the test's source document and returns its path.
    fixtures::fs::path write_source(const FixtureDoc& fixture) {
        const auto path = dir_.file("source.pdf");
        fixtures::write_pdf(path, fixture);
        return path;
    }
};

// --- Pages -----------------------------------------------------------------

TEST_F(OutputDocumentTest, PagesHaveTheRequestedSizes) {
    const auto path = dir_.file("out.pdf");
    {
        OutputDocument out;
        EXPECT_EQ(out.page_count(), 0);
        EXPECT_EQ(out.add_page(kA4W, kA4H), 0);
        EXPECT_EQ(out.add_page(kA4H, kA4W), 1);
        EXPECT_EQ(out.add_page(100.5, 20.25), 2);
        EXPECT_EQ(out.page_count(), 3);
        EXPECT_THROW(out.add_page(0, 10), PdfError);
        EXPECT_THROW(out.add_page(10, -1), PdfError);
        out.save(path.string());
    }
    Source saved(path);
    locked([&] {
        ASSERT_EQ(saved->page_count(), 3);
        EXPECT_EQ(saved->page_rect(0), (Rect{0, 0, kA4W, kA4H}));
        EXPECT_EQ(saved->page_rect(1), (Rect{0, 0, kA4H, kA4W}));
        EXPECT_EQ(saved->page_rect(2), (Rect{0, 0, 100.5, 20.25}));
        EXPECT_EQ(saved->rotation(0), 0);
    });
}

TEST_F(OutputDocumentTest, EmptyDocumentSaves) {
    const auto path = dir_.file("empty.pdf");
    OutputDocument().save(path.string());
    Source saved(path);
    EXPECT_EQ(locked([&] { return saved->page_count(); }), 0);
}

// --- Placement geometry ----------------------------------------------------

// A 200 x 300 page (red square top-left, blue bottom-right, grey elsewhere)
// placed whole onto portrait A4 for every export angle, fitted and stretched.
// Also a page with /Rotate 90: placement works in page space and ignores it.
TEST_F(OutputDocumentTest, RegionLandsTurnedAndScaled) {
    const FixturePage page;
    FixturePage rotated = page;
    rotated.rotate = 90;
    Source source(write_source({.pages = {page, rotated}}));
    const Rect clip = locked([&] { return source->crop_box(0); });

    struct Case {
        int source_page;
        int angle;
        bool keep;
    };
    std::vector<Case> cases;
    for (int angle : {0, -90, -180, -270, -360, 90})
        for (bool keep : {true, false}) cases.push_back({0, angle, keep});
    cases.push_back({1, 0, true});

    const auto out_path = dir_.file("out.pdf");
    {
        OutputDocument out;
        for (const Case& c : cases) {
            const int target = out.add_page(kA4W, kA4H);
            locked([&] {
                out.place(target, {0, 0, kA4W, kA4H}, *source, c.source_page, clip, c.angle,
                          c.keep);
            });
        }
        out.save(out_path.string());
    }
    const double scale = 0.5;
    const auto pages = render_all(out_path, scale);
    ASSERT_EQ(pages.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message()
                     << "angle " << c.angle << " keep " << c.keep << " page " << c.source_page);
        const PageImage& shot = pages[i];
        const Placed placed = expected_placement(200, 300, c.angle, c.keep, kA4W, kA4H);
        // The mark is 40 points: sample at its centre, 20 points in from the corner.
        const bool quarter = ((c.angle % 180) + 180) % 180 == 90;
        const double ix = 20 * placed.sx, iy = 20 * placed.sy;
        const auto [rx, ry] = inside_corner(placed.rect, turned(kTopLeft, c.angle), ix, iy);
        const auto [bx, by] = inside_corner(placed.rect, turned(kBottomRight, c.angle), ix, iy);
        EXPECT_TRUE(fixtures::is_colour(shot.at(rx, ry), fixtures::kRed));
        EXPECT_TRUE(fixtures::is_colour(shot.at(bx, by), fixtures::kBlue));
        // The other two corners and the centre are grey.
        for (Corner other : {turned(kTopRight, c.angle), turned(kBottomLeft, c.angle)}) {
            const auto [gx, gy] = inside_corner(placed.rect, other, ix, iy);
            EXPECT_TRUE(fixtures::is_colour(shot.at(gx, gy), fixtures::kGrey));
        }
        // Fitted: white margins on the two sides the turned page leaves free.
        if (c.keep) {
            if (quarter) {
                EXPECT_GT(placed.rect.y0, 100);
                EXPECT_TRUE(
                    fixtures::is_colour(shot.at(kA4W / 2, placed.rect.y0 - 10), fixtures::kWhite));
                EXPECT_TRUE(
                    fixtures::is_colour(shot.at(kA4W / 2, placed.rect.y1 + 10), fixtures::kWhite));
                EXPECT_TRUE(
                    fixtures::is_colour(shot.at(kA4W / 2, placed.rect.y0 + 10), fixtures::kGrey));
            } else {
                EXPECT_GT(placed.rect.x0, 10);
                EXPECT_TRUE(
                    fixtures::is_colour(shot.at(placed.rect.x0 - 4, kA4H / 2), fixtures::kWhite));
                EXPECT_TRUE(
                    fixtures::is_colour(shot.at(placed.rect.x1 + 4, kA4H / 2), fixtures::kWhite));
            }
        } else {
            // Stretched: nothing of the page stays white.
            EXPECT_EQ(fixtures::count_colour(shot.image, fixtures::kWhite, 10), 0);
        }
    }
}

// A page cut into four quadrants of distinct colours: each slice shows its
// own quadrant and nothing of the others, on an offset MediaBox and CropBox
// with magenta outside the CropBox.
TEST_F(OutputDocumentTest, SlicesShowExactlyTheirRegion) {
    FixturePage page{.width = 300,
                     .height = 400,
                     .origin_x = 50,
                     .origin_y = 100,
                     .crop_box = Rect{80, 150, 320, 460},
                     .mark_size = 0};
    const Rect v = fixtures::visible_box(page);  // (80, 40, 320, 350) in page space
    const double mx = (v.x0 + v.x1) / 2, my = (v.y0 + v.y1) / 2;
    const Rect quadrants[4] = {
        {v.x0, v.y0, mx, my}, {mx, v.y0, v.x1, my}, {v.x0, my, mx, v.y1}, {mx, my, v.x1, v.y1}};
    const Colour colours[4] = {fixtures::kRed, fixtures::kGreen, fixtures::kBlue,
                               fixtures::kYellow};
    for (int q = 0; q < 4; ++q) page.marks.push_back(Mark{quadrants[q], colours[q]});
    Source source(write_source({.pages = {page}}));
    ASSERT_EQ(locked([&] { return source->crop_box(0); }), v);

    // Pages 0-3: each quadrant stretched over A4; 4-7: fitted, which leaves
    // margins where the neighbouring quadrants would show without the clip;
    // 8 and 9: the whole visible box turned clockwise, stretched and fitted.
    const auto out_path = dir_.file("out.pdf");
    {
        OutputDocument out;
        for (bool keep : {false, true})
            for (int q = 0; q < 4; ++q) {
                const int target = out.add_page(kA4W, kA4H);
                locked([&] {
                    out.place(target, {0, 0, kA4W, kA4H}, *source, 0, quadrants[q], 0, keep);
                });
            }
        for (bool keep : {false, true}) {
            const int target = out.add_page(kA4H, kA4W);
            locked([&] { out.place(target, {0, 0, kA4H, kA4W}, *source, 0, v, -90, keep); });
        }
        out.save(out_path.string());
    }
    const auto pages = render_all(out_path, 0.5);
    ASSERT_EQ(pages.size(), 10u);
    for (int i = 0; i < 8; ++i) {
        const int q = i % 4;
        const bool keep = i >= 4;
        SCOPED_TRACE(testing::Message() << "quadrant " << q << " keep " << keep);
        const RgbImage& image = pages[i].image;
        const std::int64_t all = std::int64_t{image.width} * image.height;
        for (int other = 0; other < 4; ++other) {
            if (other != q) {
                EXPECT_EQ(fixtures::count_colour(image, colours[other]), 0);
            }
        }
        EXPECT_EQ(fixtures::count_colour(image, fixtures::kMagenta), 0);
        if (!keep) {
            EXPECT_GE(fixtures::count_colour(image, colours[q]), all * 99 / 100);
            // The edges of the output page are covered too: no shift, no gap.
            for (auto [x, y] : {std::pair{1.0, 1.0},
                                {kA4W - 2.5, 1.0},
                                {1.0, kA4H - 2.5},
                                {kA4W - 2.5, kA4H - 2.5}}) {
                EXPECT_TRUE(fixtures::is_colour(pages[i].at(x, y), colours[q]));
            }
        } else {
            // 120 x 155 fitted by width: 595 x 768.6, margins of 36.7 above and below.
            EXPECT_NEAR(static_cast<double>(fixtures::count_colour(image, colours[q])) / all,
                        768.6 / kA4H, 0.01);
            EXPECT_TRUE(fixtures::is_colour(pages[i].at(kA4W / 2, 30), fixtures::kWhite));
            EXPECT_TRUE(fixtures::is_colour(pages[i].at(kA4W / 2, 42), colours[q]));
            EXPECT_TRUE(fixtures::is_colour(pages[i].at(kA4W / 2, kA4H - 30), fixtures::kWhite));
        }
    }
    // Turned clockwise: top-left (red) goes top-right, bottom-left (blue) top-left.
    for (int i = 8; i < 10; ++i) {
        SCOPED_TRACE(i);
        const PageImage& shot = pages[i];
        const double x0 = i == 8 ? 0 : (kA4H - 310 * 595.0 / 240) / 2;  // fitted: 768.5 wide
        EXPECT_EQ(fixtures::count_colour(shot.image, fixtures::kMagenta), 0);
        EXPECT_TRUE(fixtures::is_colour(shot.at(x0 + 2, 2), fixtures::kBlue));
        EXPECT_TRUE(fixtures::is_colour(shot.at(kA4H - x0 - 2.5, 2), fixtures::kRed));
        EXPECT_TRUE(fixtures::is_colour(shot.at(kA4H - x0 - 2.5, kA4W - 2), fixtures::kGreen));
        EXPECT_TRUE(fixtures::is_colour(shot.at(x0 + 2, kA4W - 2), fixtures::kYellow));
    }
}

// --- Shared forms and resources --------------------------------------------

TEST_F(OutputDocumentTest, SlicesOfOnePageShareOneForm) {
    // A page with a font and a lot of content, and a second page sharing the font.
    FixturePage page{.width = 400, .height = 400, .text = "Carvelle shares forms"};
    for (int i = 0; i < 800; ++i) {
        const double x = std::fmod(i * 37.77, 380), y = std::fmod(i * 53.31, 380);
        const double w = 3.1 + std::fmod(i * 0.37, 9);
        page.marks.push_back(Mark{{x, y, x + w, y + 9.75}, {std::fmod(i * 0.013, 1), 0.5, 0.9}});
    }
    Source source(write_source({.pages = {page, page}}));

    const auto write_slices = [&](const fixtures::fs::path& path, int pages, int slices) {
        OutputDocument out;
        if (slices == 0) out.add_page(kA4W, kA4H);
        for (int p = 0; p < pages; ++p)
            for (int s = 0; s < slices; ++s) {
                const int target = out.add_page(kA4W, kA4H);
                const Rect clip{0, s * 400.0 / slices, 400, (s + 1) * 400.0 / slices};
                locked([&] { out.place(target, {0, 0, kA4W, kA4H}, *source, p, clip, -90, true); });
            }
        out.save(path.string());
        return fixtures::fs::file_size(path);
    };
    const auto blank = dir_.file("blank.pdf");
    const auto blank_size = write_slices(blank, 1, 0);
    const auto one = dir_.file("one.pdf");
    const auto four = dir_.file("four.pdf");
    const auto both = dir_.file("both.pdf");
    const auto one_size = write_slices(one, 1, 1);
    const auto four_size = write_slices(four, 1, 4);
    write_slices(both, 2, 4);

    // Three more slices cost a few hundred bytes each, not three more copies.
    const auto form_cost = one_size - blank_size;
    ASSERT_GT(form_cost, 8000u);
    EXPECT_LT(four_size - one_size, form_cost / 2)
        << "blank " << blank_size << " one " << one_size << " four " << four_size;

    const auto pages = read_contents(both);
    ASSERT_EQ(pages.size(), 8u);
    std::set<int> forms;
    for (size_t i = 0; i < pages.size(); ++i) {
        ASSERT_EQ(pages[i].forms.size(), 1u);
        forms.insert(pages[i].forms[0]);
        if (i % 4 != 0) {
            EXPECT_EQ(pages[i].forms[0], pages[i - i % 4].forms[0]);
        }
    }
    EXPECT_EQ(forms.size(), 2u);  // one form per source page

    // One graft map for the export: both forms name the same font object.
    Source saved(both);
    locked([&] {
        fz_context* ctx = thread_context();
        std::set<int> fonts;
        for (int num : forms) {
            pdf_obj* form = pdf_new_indirect(ctx, saved->raw(), num, 0);
            pdf_obj* font = pdf_dict_gets(
                ctx, pdf_dict_getl(ctx, form, PDF_NAME(Resources), PDF_NAME(Font), nullptr), "F1");
            EXPECT_TRUE(pdf_is_dict(ctx, font));
            fonts.insert(pdf_to_num(ctx, font));
            EXPECT_EQ(
                pdf_to_real(ctx, pdf_array_get(ctx, pdf_dict_get(ctx, form, PDF_NAME(BBox)), 2)),
                400);
            pdf_drop_obj(ctx, form);
        }
        EXPECT_EQ(fonts.size(), 1u);
    });
}

// Pages made of one content stream, one set of resources and one MediaBox
// (as merge tools write repeated pages) share one form; a different box
// makes a different form. Thousands of pages in one flat Kids array export
// with each page where it belongs.
TEST_F(OutputDocumentTest, PagesOfTheSameContentShareOneForm) {
    constexpr int kPages = 3000;
    for (const bool same_size : {true, false}) {
        SCOPED_TRACE(same_size ? "same size" : "sizes differ");
        const auto source_path = dir_.file("tree.pdf");
        fixtures::write_page_tree_pdf(source_path, {.pages = kPages, .same_size = same_size});
        Source source(source_path);
        const auto path = dir_.file("out.pdf");
        {
            OutputDocument out;
            for (int p = 0; p < kPages; ++p) {
                const int target = out.add_page(200, 200);
                locked([&] {
                    out.place(target, {0, 0, 200, 200}, *source, p, source->crop_box(p), 0, false);
                });
            }
            out.save(path.string());
        }
        const auto pages = read_contents(path);
        ASSERT_EQ(pages.size(), static_cast<std::size_t>(kPages));
        std::set<int> forms;
        for (const PageContent& page : pages) forms.insert(page.forms.at(0));
        EXPECT_EQ(forms.size(), same_size ? 1u : static_cast<std::size_t>(kPages));
        // The last page's left 50 points, stretched from its full width.
        Source saved(path);
        const RgbImage last = locked([&] {
            return saved->render(kPages - 1, {0, 0, 200, 200}, 1);
        });
        const double red_width = 200.0 * 50 / (same_size ? 100 : 100 + kPages - 1);
        EXPECT_TRUE(fixtures::is_colour(
            fixtures::pixel_at(last, static_cast<int>(red_width) - 1, 100), fixtures::kRed));
        EXPECT_FALSE(fixtures::is_colour(
            fixtures::pixel_at(last, static_cast<int>(red_width) + 2, 100), fixtures::kRed));
    }
}

// The source page's content can be a deflated stream (copied as it is), an
// array of plain streams (joined) or an encrypted stream (decrypted on copy).
TEST_F(OutputDocumentTest, EveryKindOfSourceContentIsCarriedOver) {
    const FixturePage page{.text = "text"};
    FixturePage split = page;
    split.split_contents = true;
    struct Case {
        const char* name;
        FixtureDoc fixture;
        bool encrypted;
    };
    const Case cases[] = {
        {"deflated", {.pages = {page}, .compress = true}, false},
        {"plain", {.pages = {page}, .compress = false}, false},
        {"array of streams", {.pages = {split}, .compress = false}, false},
        {"deflated array", {.pages = {split}, .compress = true}, false},
        {"encrypted", {.pages = {page}, .compress = true}, true},
        {"encrypted plain", {.pages = {split}, .compress = false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source_path = dir_.file("source.pdf");
        if (c.encrypted)
            fixtures::write_encrypted_pdf(source_path, c.fixture, "", "owner");
        else
            fixtures::write_pdf(source_path, c.fixture);
        const auto out_path = dir_.file("out.pdf");
        {
            Source source(source_path);
            OutputDocument out;
            const int target = out.add_page(200, 300);
            locked([&] {
                out.place(target, {0, 0, 200, 300}, *source, 0, {0, 0, 200, 300}, 0, true);
            });
            out.save(out_path.string());
        }
        const auto pages = render_all(out_path, 1.0);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(fixtures::is_colour(pages[0].at(10, 10), fixtures::kRed));
        EXPECT_TRUE(fixtures::is_colour(pages[0].at(190, 290), fixtures::kBlue));
        EXPECT_TRUE(fixtures::is_colour(pages[0].at(100, 200), fixtures::kGrey));
        // The text is there: some dark pixels.
        EXPECT_GT(fixtures::count_colour(pages[0].image, {0, 0, 0}, 100), 20);
    }
}

// --- Content stream numbers ------------------------------------------------

TEST_F(OutputDocumentTest, NumbersAreWrittenWithoutExponentOrComma) {
    Source source(write_source({.pages = {FixturePage{}}}));
    const auto out_path = dir_.file("out.pdf");
    {
        OutputDocument out;
        const int target = out.add_page(kA4W, kA4H);
        locked([&] {
            // Tiny and huge values that printf's %g would write as 1e-07 and 1.2e+07.
            out.place(target, {1e-7, 0, 12345678.5, kA4H}, *source, 0,
                      {0.0000001, 0.5, 199.99999, 123.456789}, -270, true);
            out.place(target, {0, 0, kA4W, kA4H}, *source, 0, {3e-9, 1e-12, 0.3, 0.2}, -90, false);
        });
        out.save(out_path.string());
    }
    const auto pages = read_contents(out_path);
    ASSERT_EQ(pages.size(), 1u);
    const std::string& content = pages[0].content;
    EXPECT_EQ(content.find(','), std::string::npos) << content;
    const std::regex slice(R"(q( \S+){6} cm( \S+){4} re W n /Fm\d+ Do Q)");
    EXPECT_EQ(std::distance(std::sregex_iterator(content.begin(), content.end(), slice),
                            std::sregex_iterator()),
              2)
        << content;
    const std::regex number(R"(-?(\d+(\.\d+)?|\.\d+))");
    std::istringstream tokens(content);
    std::string token;
    int numbers = 0;
    while (tokens >> token) {
        const unsigned char first = static_cast<unsigned char>(token[0]);
        if (std::isdigit(first) || first == '-' || first == '.') {
            ++numbers;
            EXPECT_TRUE(std::regex_match(token, number)) << token;
        }
    }
    EXPECT_EQ(numbers, 2 * 10);
}

// --- Saving ----------------------------------------------------------------

TEST_F(OutputDocumentTest, SaveReplacesTargetAndLeavesNoTemporaryFile) {
    const auto path = dir_.file("out.pdf");
    fixtures::write_random_bytes(path, 100, 1);
    OutputDocument out;
    out.add_page(kA4W, kA4H);
    out.save(path.string());
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"out.pdf"});
    Source saved(path);
    EXPECT_EQ(locked([&] { return saved->page_count(); }), 1);
}

TEST_F(OutputDocumentTest, FailedSaveKeepsTargetAndLeavesNothingBehind) {
    OutputDocument out;
    out.add_page(kA4W, kA4H);

    // Missing folder: nothing can be created.
    EXPECT_THROW(out.save(dir_.file("missing/out.pdf").string()), PdfError);
    EXPECT_TRUE(dir_.entries().empty());

    // The target is a folder: refused before anything is written.
    const auto folder = dir_.file("taken.pdf");
    fixtures::fs::create_directory(folder);
    fixtures::write_empty_file(folder / "inside");
    try {
        out.save(folder.string());
        FAIL() << "saved over a folder";
    } catch (const PdfError& e) {
        EXPECT_THAT(e.what(), HasSubstr("taken.pdf"));
    }
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"taken.pdf"});
    EXPECT_TRUE(fixtures::fs::exists(folder / "inside"));

#ifdef __linux__
    // A write error part-way (file size limit): the old target stays intact.
    const auto target = dir_.file("old.pdf");
    fixtures::write_random_bytes(target, 64, 3);
    const auto before = fixtures::read_bytes(target);
    for (int i = 0; i < 50; ++i) out.add_page(kA4W, kA4H);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        out.save(target.string());
    } catch (const PdfError& e) {
        threw = true;
        EXPECT_THAT(e.what(), HasSubstr("cannot write"));
    }
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(fixtures::read_bytes(target), before);
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"old.pdf", "taken.pdf"}));
#endif
}

#ifdef __linux__
TEST_F(OutputDocumentTest, SaveRefusesToReplaceWhatIsNotARegularFile) {
    OutputDocument out;
    out.add_page(kA4W, kA4H);
    const auto pipe = dir_.file("pipe.pdf");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    try {
        out.save(pipe.string());
        FAIL() << "saved over a pipe";
    } catch (const PdfError& e) {
        EXPECT_THAT(e.what(), HasSubstr("not a regular file"));
    }
    EXPECT_TRUE(fixtures::fs::is_fifo(pipe));
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"pipe.pdf"});
}
#endif

// --- Failures --------------------------------------------------------------

TEST_F(OutputDocumentTest, PlacementFailuresLeaveTheBlankPage) {
    Source source(write_source({.pages = {FixturePage{}}}));
    const auto out_path = dir_.file("out.pdf");
    {
        OutputDocument out;
        const Rect all{0, 0, kA4W, kA4H};
        const Rect clip{0, 0, 200, 300};
        out.add_page(kA4W, kA4H);
        out.fail_next_placement("injected");
        try {
            locked([&] { out.place(0, all, *source, 0, clip, 0, true); });
            FAIL() << "the injected failure did not happen";
        } catch (const PdfError& e) {
            EXPECT_STREQ(e.what(), "injected");
        }
        locked([&] {
            EXPECT_THROW(out.place(0, all, *source, 3, clip, 0, true), PdfError);  // no such page
            EXPECT_THROW(out.place(5, all, *source, 0, clip, 0, true), PdfError);  // no target
            EXPECT_THROW(out.place(0, all, *source, 0, {5, 5, 5, 50}, 0, true), PdfError);
            EXPECT_THROW(out.place(0, {0, 0, 0, 10}, *source, 0, clip, 0, true), PdfError);
        });
        // The injected failure happens once; the next page is placed normally.
        out.add_page(kA4W, kA4H);
        locked([&] { out.place(1, all, *source, 0, clip, 0, true); });
        EXPECT_EQ(out.page_count(), 2);
        out.save(out_path.string());
    }
    const auto pages = render_all(out_path, 0.25);
    ASSERT_EQ(pages.size(), 2u);
    const auto& blank = pages[0].image;
    EXPECT_EQ(fixtures::count_colour(blank, fixtures::kWhite, 0),
              std::int64_t{blank.width} * blank.height);
    EXPECT_GT(fixtures::count_colour(pages[1].image, fixtures::kRed), 100);
}

// The export may outlive the open document (the user opens another file):
// the graft map keeps the source alive until the output is dropped.
TEST_F(OutputDocumentTest, OutputOutlivesItsSource) {
    const auto source_path = write_source({.pages = {FixturePage{.text = "kept"}}});
    const auto out_path = dir_.file("out.pdf");
    {
        OutputDocument out;
        {
            Source source(source_path);
            out.add_page(200, 300);
            locked([&] { out.place(0, {0, 0, 200, 300}, *source, 0, {0, 0, 200, 300}, 0, true); });
        }
        out.save(out_path.string());
    }
    const auto pages = render_all(out_path, 1.0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(fixtures::is_colour(pages[0].at(10, 10), fixtures::kRed));
}

// A few kilobytes of doubly deflated content decode to megabytes. Past the
// decode limit the slice fails instead of filling memory.
TEST_F(OutputDocumentTest, DecodedContentIsBounded) {
    const auto source_path = dir_.file("nested.pdf");
    fixtures::write_nested_deflate_pdf(source_path, 4 << 20);
    Source source(source_path);
    const Rect all{0, 0, kA4W, kA4H};
    const Rect clip{0, 0, 200, 300};

    OutputDocument limited;
    limited.limit_decoded_content(1 << 20);
    limited.add_page(kA4W, kA4H);
    try {
        locked([&] { limited.place(0, all, *source, 0, clip, 0, true); });
        FAIL() << "decoded past the limit";
    } catch (const PdfError& e) {
        EXPECT_THAT(e.what(), HasSubstr("larger than 1 MB"));
    }

    OutputDocument roomy;  // the default limit takes the same page
    roomy.add_page(kA4W, kA4H);
    EXPECT_NO_THROW(locked([&] { roomy.place(0, all, *source, 0, clip, 0, true); }));
}

// The decoded content of `page`'s /Contents (a stream or an array of them).
std::string decoded_content(fz_context* ctx, pdf_document* doc, pdf_obj* page) {
    fz_stream* stream =
        pdf_open_contents_stream(ctx, doc, pdf_dict_get(ctx, page, PDF_NAME(Contents)));
    fz_buffer* buf = fz_read_all(ctx, stream, 1024);
    fz_drop_stream(ctx, stream);
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, buf, &data);
    std::string text(reinterpret_cast<const char*>(data), size);
    fz_drop_buffer(ctx, buf);
    return text;
}

// A long export (thousands of pages and forms, many more objects than one
// block of object numbers holds, copied fonts in between) keeps every page
// as a short one does: each output page draws its own source page's form,
// the same way as the first pages do, and each form holds its source page's
// content and font. The file opens without repair.
TEST_F(OutputDocumentTest, EveryPageOfALongExportKeepsItsOwnContent) {
    constexpr int kPages = 2500;
    FixtureDoc fixture;
    fixture.compress = false;  // decoded forms, deflated at the save
    for (int i = 0; i < kPages; ++i) {
        FixturePage page = fixtures::page_of(200, 300);
        page.background = false;
        page.mark_size = 0;
        page.text = "source page " + std::to_string(i);
        fixture.pages.push_back(page);
    }
    Source source(write_source(fixture));
    const auto path = dir_.file("long.pdf");
    {
        OutputDocument out;
        for (int p = 0; p < kPages; ++p)
            for (const Rect& clip : {Rect{0, 0, 200, 150}, Rect{0, 150, 200, 300}})
                locked([&] {
                    out.place(out.add_page(kA4W, kA4H), Rect{0, 0, kA4W, kA4H}, *source, p, clip, 0,
                              true);
                });
        out.save(path.string());
    }

    std::vector<std::string> source_contents;
    locked([&] {
        for (int p = 0; p < kPages; ++p)
            source_contents.push_back(
                decoded_content(thread_context(), source->raw(), source->page_object(p)));
    });
    const std::regex form_name("/Fm[0-9]+ ");
    const auto pages = read_contents(path);
    ASSERT_EQ(pages.size(), 2u * kPages);
    Source saved(path);
    locked([&] {
        fz_context* ctx = thread_context();
        EXPECT_FALSE(pdf_was_repaired(ctx, saved->raw()));
        std::set<int> forms;
        for (int k = 0; k < 2 * kPages; ++k) {
            SCOPED_TRACE("output page " + std::to_string(k));
            ASSERT_EQ(pages[k].forms.size(), 1u);
            EXPECT_EQ(std::regex_replace(pages[k].content, form_name, "/Fm "),
                      std::regex_replace(pages[k % 2].content, form_name, "/Fm "));
            if (k % 2 == 1) {
                EXPECT_EQ(pages[k].forms[0], pages[k - 1].forms[0]);
                continue;
            }
            forms.insert(pages[k].forms[0]);
            pdf_obj* form = pdf_new_indirect(ctx, saved->raw(), pages[k].forms[0], 0);
            fz_buffer* buf = pdf_load_stream(ctx, form);
            unsigned char* data = nullptr;
            const size_t size = fz_buffer_storage(ctx, buf, &data);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size),
                      source_contents[static_cast<std::size_t>(k / 2)]);
            fz_drop_buffer(ctx, buf);
            pdf_obj* fonts = pdf_dict_getl(ctx, form, PDF_NAME(Resources), PDF_NAME(Font), nullptr);
            ASSERT_EQ(pdf_dict_len(ctx, fonts), 1);
            EXPECT_STREQ(
                pdf_dict_get_name(ctx, pdf_dict_get_val(ctx, fonts, 0), PDF_NAME(BaseFont)),
                "Helvetica");
            pdf_drop_obj(ctx, form);
        }
        EXPECT_EQ(forms.size(), static_cast<std::size_t>(kPages));
    });
}

// Every stream the output holds until the save is kept at its size: an
// export of many pages of one line each otherwise held tens of kilobytes of
// unused room per page (gigabytes for a long document).
TEST_F(OutputDocumentTest, StreamsHeldUntilTheSaveHaveNoSpareRoom) {
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "deflated source" : "plain source");
        FixtureDoc fixture = fixtures::doc_of({fixtures::page_of(200, 300)});
        fixture.pages[0].text = "one line";
        fixture.compress = compress;
        Source source(write_source(fixture));
        OutputDocument out;
        for (const Rect& clip : {Rect{0, 0, 200, 150}, Rect{0, 150, 200, 300}})
            locked([&] {
                out.place(out.add_page(kA4W, kA4H), Rect{0, 0, kA4W, kA4H}, *source, 0, clip, 0,
                          true);
            });
        fz_context* ctx = thread_context();
        int streams = 0;
        for (int num = 1; num < pdf_xref_len(ctx, out.raw()); ++num) {
            pdf_xref_entry* entry = pdf_get_xref_entry(ctx, out.raw(), num);
            if (entry == nullptr || entry->stm_buf == nullptr) continue;
            ++streams;
            EXPECT_LE(entry->stm_buf->cap, entry->stm_buf->len + 1024) << "object " << num;
        }
        EXPECT_EQ(streams, 3);  // the form and the two pages' contents
    }
}

// The first Type3 font of `doc`: the number of its glyph procedures and
// of the entries of its /Differences array.
std::pair<int, int> type3_glyphs(fz_context* ctx, pdf_document* doc) {
    for (int num = 1; num < pdf_xref_len(ctx, doc); ++num) {
        pdf_obj* obj = pdf_load_object(ctx, doc, num);
        std::pair<int, int> found{-1, -1};
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Type3)))
            found = {pdf_dict_len(ctx, pdf_dict_get(ctx, obj, PDF_NAME(CharProcs))),
                     pdf_array_len(ctx, pdf_dict_getp(ctx, obj, "Encoding/Differences"))};
        pdf_drop_obj(ctx, obj);
        if (found.first >= 0) return found;
    }
    return {-1, -1};
}

// Files MuPDF's writer once refused or wrote broken: an image whose
// /DecodeParms is an empty array beside two filters ("index out of bounds"
// with compression on), and a Type3 font with a glyph whose name is empty
// (written as "/15 0 R", which reads as another name and a stray number).
TEST(OutputDocumentWriter, SavesWhatTheLibrarysWriterTripsOver) {
    TempDir dir("writer-oddities");
    for (const char* file : {"pdfjs-xobject-image.pdf", "pdfjs-issue5896.pdf"}) {
        SCOPED_TRACE(file);
        const std::string input = std::string(CARVELLE_PDF_TEST_DATA) + "/" + file;
        const std::string output = dir.file("out.pdf").string();
        std::pair<int, int> source_glyphs;
        {
            OutputDocument out;
            {
                std::lock_guard<std::mutex> lock(document_mutex());
                std::unique_ptr<Document> source = Document::open(input);
                source_glyphs = type3_glyphs(thread_context(), source->raw());
                const Rect r = source->page_rect(0);
                out.place(out.add_page(kA4W, kA4H), Rect{0, 0, kA4W, kA4H}, *source, 0,
                          Rect{r.x0, r.y0, r.x1, (r.y0 + r.y1) / 2}, 0, true);
                source.reset();
            }
            try {
                out.save(output);
            } catch (const PdfError& error) {
                ADD_FAILURE() << "not saved: " << error.what();
                continue;
            }
        }
        std::lock_guard<std::mutex> lock(document_mutex());
        fz_context* ctx = thread_context();
        std::unique_ptr<Document> back = Document::open(output);
        EXPECT_FALSE(pdf_was_repaired(ctx, back->raw()));
        // Every glyph procedure, and every entry of the glyph names, as many
        // as in the source.
        EXPECT_EQ(type3_glyphs(ctx, back->raw()), source_glyphs);
    }
}

// What the save does to each kind of stream, read back from the file: the
// data always decodes to what was stored; text that deflates well is
// deflated; a stream deflating would not shorten is kept plain; hex is
// decoded (and a filter array of one becomes a name); a 1-bit image becomes
// CCITT G4; XML metadata stays readable.
TEST(OutputDocumentWriter, StreamsAreCompressedOnlyWherePaying) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "0 0 m 10 " + std::to_string(i % 7) + " l S\n";
    const std::string short_text = "q 1 0 0 1 0 0 cm /Fm1 Do Q\n";
    const auto hex = [](const std::string& bytes) {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (const unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out + ">";
    };
    std::string bitmap(8 * 64, '\0');
    for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<char>(i % 5 ? 0 : 0xF0);
    struct Case {
        const char* name;
        const char* dict;  // the stream's dictionary, without /Length
        std::string stored;
        std::string decoded;
        const char* filter;  // after the save; "" for none
    };
    const Case cases[] = {
        {"text", "<<>>", text, text, "FlateDecode"},
        {"short text", "<<>>", short_text, short_text, ""},
        {"hex", "<</Filter/ASCIIHexDecode>>", hex(text), text, "FlateDecode"},
        {"hex of short text", "<</Filter[/ASCIIHexDecode]>>", hex(short_text), short_text, ""},
        {"bitmap", "<</Subtype/Image/Width 64/Height 64/BitsPerComponent 1/ColorSpace/DeviceGray>>",
         bitmap, bitmap, "CCITTFaxDecode"},
        {"metadata", "<</Type/Metadata/Subtype/XML>>", text, text, ""},
    };
    TempDir dir("writer-streams");
    const std::string path = dir.file("streams.pdf").string();
    std::vector<int> numbers;
    {
        OutputDocument out;
        out.add_page(kA4W, kA4H);
        fz_context* ctx = thread_context();
        pdf_document* doc = out.raw();
        for (const Case& c : cases) {
            fz_stream* text_stream =
                fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(c.dict), strlen(c.dict));
            pdf_lexbuf lexbuf;
            pdf_lexbuf_init(ctx, &lexbuf, PDF_LEXBUF_SMALL);
            pdf_obj* dict = pdf_parse_stm_obj(ctx, doc, text_stream, &lexbuf);
            pdf_lexbuf_fin(ctx, &lexbuf);
            fz_drop_stream(ctx, text_stream);
            fz_buffer* buf = fz_new_buffer_from_copied_data(
                ctx, reinterpret_cast<const unsigned char*>(c.stored.data()), c.stored.size());
            pdf_obj* ref = pdf_add_stream(ctx, doc, buf, dict, 1);
            numbers.push_back(pdf_to_num(ctx, ref));
            pdf_drop_obj(ctx, ref);
            fz_drop_buffer(ctx, buf);
            pdf_drop_obj(ctx, dict);
        }
        out.save(path);
    }
    std::lock_guard<std::mutex> lock(document_mutex());
    fz_context* ctx = thread_context();
    std::unique_ptr<Document> back = Document::open(path);
    EXPECT_FALSE(pdf_was_repaired(ctx, back->raw()));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        pdf_obj* obj = pdf_load_object(ctx, back->raw(), numbers[i]);
        pdf_obj* filter = pdf_dict_get(ctx, obj, PDF_NAME(Filter));
        EXPECT_STREQ(filter == nullptr ? "" : pdf_to_name(ctx, filter), c.filter);
        fz_buffer* buf = pdf_load_stream_number(ctx, back->raw(), numbers[i]);
        unsigned char* data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buf, &data);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), c.decoded);
        fz_drop_buffer(ctx, buf);
        pdf_drop_obj(ctx, obj);
    }
}

}  // namespace
}  // namespace carvelle::pdf
