// The export core: output page sizes, where the content lands, shared page
// content, placement failures, sound saving, opening and the same-file test.
#include "exporting/export_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "exporting/export_plan.h"
#include "layout/document_layout.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "pdf/output_document.h"
#include "tests/support/fixtures.h"
#include "tests/support/navigation_fixture.h"
#include "tests/support/read_back.h"

namespace carvelle::exporting {
namespace {

using fixtures::doc_of;

namespace fs = std::filesystem;
using fixtures::Colour;
using fixtures::FixtureDoc;
using fixtures::FixturePage;
using testing_support::kLandscapeA4;
using testing_support::kPortraitA4;
using testing_support::PageSize;
using testing_support::pixel_at_fraction;
using testing_support::ReadBack;

// A fixture file opened the way the application opens it.
class Source {
  public:
    // Delegates to the private constructor so that the slot, its owner and the page count all come
    // from a single opening of the file.
    explicit Source(const fs::path& path) : Source(open_for_export(path.string())) {}

    std::shared_ptr<pdf::DocumentSlot> session;
    // Refers to the object owned by session. Members are initialised in the order they are
    // declared, so session has to stay above this one.
    pdf::DocumentSlot& slot;
    int page_count = 0;

  private:
    // The session is moved out of the argument first, which is why slot is bound to the member and
    // not to opened.session, empty by then.
    explicit Source(OpenedDocument opened)
        : session(std::move(opened.session)), slot(*session), page_count(opened.page_count) {}
};

// The part of a job that the table tests vary. Left as it is, it describes an uncut page, one
// region per page, turned automatically, fitted in proportion and filtered by ratio.
struct Choices {
    std::vector<double> lines_h;
    std::vector<double> lines_v;
    bool auto_rotate = true;
    bool force_fit = false;
    bool filter = true;
    // One flag per region, counted through the document page by page. Regions past the end of the
    // list are exported, so an empty list switches nothing off.
    layout::RegionStatus status;
};

// Choices built by name: cut(h, v) with the defaults, then variations.
Choices cut(std::vector<double> lines_h = {}, std::vector<double> lines_v = {}) {
    Choices c;
    c.lines_h = std::move(lines_h);
    c.lines_v = std::move(lines_v);
    return c;
}
// This helper and the ones after it take the choices by value and hand back the changed copy, so
// they nest in a table row, as in fixed(cut({0.5})), without touching a shared object.
Choices fixed(Choices c) {
    c.auto_rotate = false;
    return c;
}
Choices stretched(Choices c) {
    c.force_fit = true;
    return c;
}
Choices unfiltered(Choices c) {
    c.filter = false;
    return c;
}
Choices choosing(Choices c, layout::RegionStatus status) {
    c.status = std::move(status);
    return c;
}

ExportJob job_for(const Source& source, const Choices& c, const fs::path& output) {
    ExportJob job;
    for (int p = 0; p < source.page_count; ++p) job.pages.push_back(p);
    job.settings.grid = layout::get_grid_points(c.lines_h, c.lines_v);
    job.settings.region_status = c.status;
    job.settings.options.auto_rotate = c.auto_rotate;
    job.settings.options.force_fit = c.force_fit;
    job.settings.options.filter_by_ratio = c.filter;
    job.output_path = output.string();
    return job;
}

// Exports `source` with the choices into `output`; returns the slice total.
int export_to(Source& source, const Choices& c, const fs::path& output,
              const ExportCallbacks& callbacks = {}) {
    // A new output document for each call keeps the pages of one export out of the next. Tests
    // that inspect placements or inject a failure make their own and call run_export directly.
    pdf::OutputDocument out;
    return run_export(source.slot, job_for(source, c, output), out, callbacks);
}

// A page without corner marks.
FixturePage page(double width, double height, std::optional<int> rotate = std::nullopt) {
    // Without the corner squares the page is one even grey area, so a search for grey finds the
    // whole slice and nothing else is drawn on it.
    FixturePage p = fixtures::page_of(width, height, rotate);
    p.mark_size = 0;
    return p;
}

// ---------------------------------------------------------------------------
// Output page sizes: orientation rules, filters and region choices.

struct SizeCase {
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // hold only letters, digits and underscores.
    const char* name;
    FixturePage page;
    Choices choices;
    std::vector<PageSize> expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to live in the namespace of
// SizeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

// Cuts are made in page space and the region is turned afterwards. Halving a 200 x 300 page gives
// 200 x 150 regions: automatic rotation puts them on landscape paper, while fixed keeps the
// portrait of the page. With a stored turn of 90 the same halves are seen as 150 x 200, so
// automatic gives portrait, and fixed follows the page as displayed, which is landscape. Squares
// go on portrait paper.
class OutputPageSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OutputPageSizes, MatchTheOrientationRules) {
    const SizeCase& c = GetParam();
    fixtures::TempDir dir("export-sizes");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({c.page}));
    Source source(dir.file("in.pdf"));

    const int total = export_to(source, c.choices, dir.file("out.pdf"));

    ReadBack out(dir.file("out.pdf"));
    EXPECT_EQ(out.page_sizes(), c.expected);
    // No placement fails in these cases, so the returned slice total and the number of pages in
    // the file must agree. Regions that are filtered or switched off count in neither.
    EXPECT_EQ(total, static_cast<int>(c.expected.size()));
}

// Short names that keep each row of the table below on one line: portrait and landscape A4.
const PageSize P = kPortraitA4;
const PageSize L = kLandscapeA4;

INSTANTIATE_TEST_SUITE_P(
    Export, OutputPageSizes,
    ::testing::Values(
        SizeCase{"portrait_whole", page(200, 300), {}, {P}},
        SizeCase{"landscape_whole", page(300, 200), {}, {L}},
        SizeCase{"portrait_halves_auto", page(200, 300), cut({0.5}), {L, L}},
        SizeCase{"portrait_halves_fixed", page(200, 300), fixed(cut({0.5})), {P, P}},
        SizeCase{"landscape_halves_fixed", page(300, 200), fixed(cut({}, {0.5})), {L, L}},
        SizeCase{"r90_a4_auto", page(595, 842, 90), {}, {L}},
        SizeCase{"r90_a4_fixed", page(595, 842, 90), fixed(cut()), {L}},
        SizeCase{"r90_halves_auto", page(200, 300, 90), cut({0.5}), {P, P}},
        SizeCase{"r90_halves_fixed", page(200, 300, 90), fixed(cut({0.5})), {L, L}},
        SizeCase{"r180_halves_auto", page(200, 300, 180), cut({0.5}), {L, L}},
        SizeCase{"r270_whole_fixed", page(200, 300, 270), fixed(cut()), {L}},
        SizeCase{"square_whole_auto", page(300, 300), {}, {P}},
        SizeCase{"square_halves_fixed", page(300, 300), fixed(cut({0.5})), {P, P}},
        SizeCase{"square_r90_halves_auto", page(300, 300, 90), cut({0.5}), {P, P}},
        SizeCase{"grid_quarters", page(200, 300), cut({0.5}, {0.5}), {P, P, P, P}},
        SizeCase{"ratio_10_placed", page(1000, 1000), cut({0.1}), {L, L}},
        SizeCase{"ratio_10_01_skipped", page(1001, 1000), cut({0.1}), {L}},
        SizeCase{"ratio_10_01_unfiltered", page(1001, 1000), unfiltered(cut({0.1})), {L, L}},
        SizeCase{"one_point_sliver_skipped", page(200, 300), unfiltered(cut({}, {0.005})), {P}},
        SizeCase{
            "one_and_a_half_point_placed", page(200, 300), unfiltered(cut({}, {0.0075})), {P, P}},
        SizeCase{"one_and_a_half_point_filtered", page(200, 300), cut({}, {0.0075}), {P}},
        SizeCase{"region_switched_off", page(200, 300), choosing(cut({0.5}), {false}), {L}},
        SizeCase{"region_beyond_choices", page(200, 300), choosing(cut({0.5}), {true}), {L, L}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Where the content lands: the fixture page has a red square in its top-left
// and a blue one in its bottom-right corner (page space) over grey. Samples are
// taken at the expected centres of the squares, as fractions of the output page.

struct Spot {
    // Index of the output page, counted from 0 over all slices, so the second half of a single
    // source page is page 1.
    int page = 0;
    // Measured from the top-left corner of the output page as displayed, independent of the
    // resolution it is rendered at.
    double fx = 0, fy = 0;
    Colour colour;
};

// Spots name only the places that tell one outcome from another. The number of output pages is not
// checked here, as the size tests do that.
struct PlacementCase {
    const char* name;
    FixturePage page;
    Choices choices;
    std::vector<Spot> spots;
};

// The 60 point squares have their centres 30 points from the page edges, at (30, 30) and (170,
// 270) from the top left. The expected fractions in the table are worked out from these numbers,
// so changing the size means working them out again.
FixturePage marked(std::optional<int> rotate = std::nullopt) {
    FixturePage p = fixtures::page_of(200, 300, rotate);
    p.mark_size = 60;
    return p;
}

// The same visible 200 x 300 box inside a larger MediaBox with an offset
// origin, with and without a CropBox.
FixturePage offset_crop() {
    FixturePage p = marked();
    p.width = 300;
    p.height = 400;
    p.origin_x = 50;
    p.origin_y = 80;
    // 200 x 300 points, 50 in from each side of a MediaBox that runs from (50, 80) to (350, 480).
    // The spots expected are those of the upright page, so both the offset origin and the hidden
    // border have to drop out of the placement.
    p.crop_box = fixtures::Rect{100, 130, 300, 430};
    return p;
}

FixturePage offset_media() {
    // A negative x origin and a large y origin, without a CropBox: content coordinates taken as
    // starting at 0 would put the slice far off the page.
    FixturePage p = marked();
    p.origin_x = -120;
    p.origin_y = 500;
    return p;
}

const Colour kRed = fixtures::kRed;
const Colour kBlue = fixtures::kBlue;
const Colour kGrey = fixtures::kGrey;
const Colour kWhite = fixtures::kWhite;

// Same purpose as the printer for SizeCase: a failure shows the name of the case.
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

// With red and blue in opposite corners, each of the four quarter turns puts red in a different
// corner. A wrong turn therefore misses both spots instead of passing by symmetry.
class ContentPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ContentPlacement, ShowsTheRegionAsThePageIsMeantToBeSeen) {
    const PlacementCase& c = GetParam();
    fixtures::TempDir dir("export-placement");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({c.page}));
    Source source(dir.file("in.pdf"));
    export_to(source, c.choices, dir.file("out.pdf"));

    ReadBack out(dir.file("out.pdf"));
    for (const Spot& spot : c.spots) {
        // Rendered anew for every spot, since spots of one case may lie on different output pages.
        const pdf::RgbImage image = out.render(spot.page);
        const fixtures::Rgb got = pixel_at_fraction(image, spot.fx, spot.fy);
        EXPECT_TRUE(fixtures::is_colour(got, spot.colour))
            << "page " << spot.page << " at (" << spot.fx << ", " << spot.fy << "): got " << got.r
            << "," << got.g << "," << got.b;
    }
    // Nothing from outside the visible box (magenta) reaches the output.
    for (int i = 0; i < out.page_count(); ++i)
        EXPECT_EQ(fixtures::count_colour(out.render(i), fixtures::kMagenta), 0) << "page " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Export, ContentPlacement,
    ::testing::Values(
        // Kept proportions: white margins left and right of the portrait page.
        PlacementCase{"upright",
                      marked(),
                      {},
                      {{0, 0.17, 0.10, kRed}, {0, 0.83, 0.90, kBlue}, {0, 0.01, 0.5, kWhite}}},
        PlacementCase{"stretched",
                      marked(),
                      stretched(cut()),
                      {{0, 0.15, 0.10, kRed}, {0, 0.85, 0.90, kBlue}, {0, 0.01, 0.5, kGrey}}},
        // Turned clockwise by the stored rotation.
        PlacementCase{"r90", marked(90), {}, {{0, 0.90, 0.17, kRed}, {0, 0.10, 0.83, kBlue}}},
        PlacementCase{"r180", marked(180), {}, {{0, 0.83, 0.90, kRed}, {0, 0.17, 0.10, kBlue}}},
        PlacementCase{"r270", marked(270), {}, {{0, 0.10, 0.83, kRed}, {0, 0.90, 0.17, kBlue}}},
        // Landscape halves upright on landscape pages.
        PlacementCase{
            "halves_auto", marked(), cut({0.5}), {{0, 0.17, 0.20, kRed}, {1, 0.83, 0.80, kBlue}}},
        // Landscape halves on portrait pages: a further quarter turn clockwise.
        PlacementCase{"halves_fixed",
                      marked(),
                      fixed(cut({0.5})),
                      {{0, 0.80, 0.17, kRed}, {1, 0.20, 0.83, kBlue}}},
        // A full turn: the halves are shown as they lie in page space.
        PlacementCase{"r270_halves_fixed",
                      marked(270),
                      fixed(cut({0.5})),
                      {{0, 0.17, 0.20, kRed}, {1, 0.83, 0.80, kBlue}}},
        PlacementCase{
            "offset_crop_box", offset_crop(), {}, {{0, 0.17, 0.10, kRed}, {0, 0.83, 0.90, kBlue}}},
        PlacementCase{"offset_crop_box_halves",
                      offset_crop(),
                      cut({0.5}),
                      {{0, 0.17, 0.20, kRed}, {1, 0.83, 0.80, kBlue}}},
        PlacementCase{"offset_media_box",
                      offset_media(),
                      {},
                      {{0, 0.17, 0.10, kRed}, {0, 0.83, 0.90, kBlue}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The content of one source page is stored once, whatever the slice count.

TEST(SharedPageContent, FourSlicesCostLittleMoreThanOne) {
    // The size test needs a page whose content outweighs the fixed cost of a PDF and of each extra
    // page; otherwise four copies of the content might still pass.
    FixturePage heavy = page(400, 600);
    // Many small marks at scattered places: a content stream that compresses
    // poorly and dominates the file size.
    std::uint32_t state = 12345;
    // A linear congruential generator with a fixed start, so each run builds the same file.
    // Unsigned overflow wraps by definition, and the shift drops the low bits, which repeat after
    // short periods.
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 4000; ++i) {
        // At most 389.99 across and, on the next line, 589.99 down. With the mark's own 3.7 x 2.3
        // points each one stays inside the 400 x 600 page.
        const double x = next() % 39000 / 100.0;
        const double y = next() % 59000 / 100.0;
        heavy.marks.push_back({{x, y, x + 3.7, y + 2.3}, Colour{(next() % 100) / 100.0, 0.2, 0.5}});
    }
    fixtures::TempDir dir("export-shared");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({heavy}));
    Source source(dir.file("in.pdf"));

    Choices whole;
    // Turned off for both exports so that the slice counts, 1 and 4, depend on the cuts alone.
    whole.filter = false;
    Choices quarters = whole;
    quarters.lines_h = {0.5};
    quarters.lines_v = {0.5};
    ASSERT_EQ(export_to(source, whole, dir.file("one.pdf")), 1);
    ASSERT_EQ(export_to(source, quarters, dir.file("four.pdf")), 4);

    const auto one = fs::file_size(dir.file("one.pdf"));
    const auto four = fs::file_size(dir.file("four.pdf"));
    // Makes sure the comparison below means something: with little content, overhead would decide
    // the ratio. A separate copy of the content per slice would bring the second file near four
    // times the first, far over the bound of one and a half.
    EXPECT_GT(one, 20'000u) << "the fixture should be content-heavy";
    EXPECT_LT(four, one * 3 / 2) << "one: " << one << " bytes, four: " << four << " bytes";
}

// ---------------------------------------------------------------------------
// Placement failures: reported to the caller, blank page kept, not counted.

TEST(PlacementFailure, WithinAPageKeepsTheBlankPageAndGoesOn) {
    fixtures::TempDir dir("export-fail-slice");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({marked()}));
    Source source(dir.file("in.pdf"));
    Choices thirds;
    // Two lines give three regions of 200 x 100 points, all within the ratio limit, so exactly one
    // failure and two placements are expected.
    thirds.lines_h = {1.0 / 3, 2.0 / 3};
    // Only the settings are used. The output path stays empty because this test goes below
    // run_export and saves the document itself.
    const ExportSettings settings = job_for(source, thirds, {}).settings;

    pdf::OutputDocument out;
    // Arms a single failure: the next placement fails and those after it work again. Here that is
    // the top third.
    out.fail_next_placement("injected failure");
    std::vector<std::string> failures;
    ::testing::internal::CaptureStdout();
    // export_single_page needs the open source document, which the slot lends for the length of
    // the callback. The callback's result, the number of slices placed, is passed through as the
    // return value.
    const int placed = source.slot.with_open_document([&](pdf::Document& document) {
        SliceReports reports;
        reports.placement_failed = [&](const std::exception& e) { failures.push_back(e.what()); };
        return export_single_page(document, 0, out, settings, reports);
    });
    // Ends the capture before the first expectation, so that messages from failing checks are not
    // swallowed with the output under test.
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(placed, 2);
    // Three pages for two placements: the page is added before its content is placed and stays
    // when that fails, so later slices keep their positions.
    EXPECT_EQ(out.page_count(), 3);
    EXPECT_EQ(failures, std::vector<std::string>{"injected failure"});
    EXPECT_EQ(printed, "") << "the export core prints nothing";
    out.save(dir.file("out.pdf").string());
    ReadBack back(dir.file("out.pdf"));
    // The failed slice is the first page. The two after it must show grey, which proves that the
    // failure did not carry over to them.
    EXPECT_TRUE(testing_support::all_white(back.render(0)));
    EXPECT_GT(fixtures::count_colour(back.render(1), kGrey), 0);
    EXPECT_GT(fixtures::count_colour(back.render(2), kGrey), 0);
}

TEST(PlacementFailure, InTheMiddleOfTheJobLeavesOneBlankPage) {
    fixtures::TempDir dir("export-fail-middle");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({marked(), marked(), marked()}));
    Source source(dir.file("in.pdf"));

    pdf::OutputDocument out;
    std::vector<int> totals;
    ExportCallbacks callbacks;
    callbacks.page_done = [&](int step, int, int, int total) {
        totals.push_back(total);
        // page_done runs after a page is finished and before the next is begun, so arming the
        // failure at step 0 hits the second page. The callback holds a reference to out, which
        // must outlive the export.
        if (step == 0) out.fail_next_placement("second page failed");
    };
    std::vector<std::string> failures;
    callbacks.slices.placement_failed = [&](const std::exception& e) {
        failures.push_back(e.what());
    };
    ::testing::internal::CaptureStdout();
    // Default choices leave each page uncut, so the three pages make three slices and one failure
    // leaves a total of 2.
    const int total =
        run_export(source.slot, job_for(source, {}, dir.file("out.pdf")), out, callbacks);
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(total, 2);
    // The total is cumulative and does not move for the failed page, yet its step is still
    // reported.
    EXPECT_EQ(totals, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(failures, std::vector<std::string>{"second page failed"});
    EXPECT_EQ(printed, "") << "the export core prints nothing";
    ReadBack back(dir.file("out.pdf"));
    ASSERT_EQ(back.page_count(), 3);
    EXPECT_FALSE(testing_support::all_white(back.render(0)));
    EXPECT_TRUE(testing_support::all_white(back.render(1)));
    EXPECT_FALSE(testing_support::all_white(back.render(2)));
}

// Nothing placed at all, because every region is switched off or because
// every placement failed: no file, an old file untouched. Only the first is
// nothing to export; the second says that the placements failed, how many
// and why.
TEST(PlacementFailure, NothingToExportWritesNoFile) {
    fixtures::TempDir dir("export-nothing");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({marked()}));
    // Random bytes are not a PDF, so any write to the old file, even a partial one, would change
    // what is compared at the end.
    fixtures::write_random_bytes(dir.file("old.pdf"), 1000, 7);
    const auto before = fixtures::read_bytes(dir.file("old.pdf"));
    Source source(dir.file("in.pdf"));
    // Both ways of ending with nothing placed are tried against a new and an existing target,
    // since each has to stop before the file is written.
    for (const bool switched_off : {true, false}) {
        for (const char* name : {"new.pdf", "old.pdf"}) {
            ExportJob job = job_for(source, {}, dir.file(name));  // one region per page
            pdf::OutputDocument out;
            if (switched_off)
                job.settings.region_status = {false};
            else
                out.fail_next_placement("the only region failed");
            try {
                run_export(source.slot, job, out);
                ADD_FAILURE() << "an export without regions succeeded";
            } catch (const pdf::PdfError& error) {
                if (switched_off) {
                    // Switching the region off is a choice, not a failure, so it gets its own
                    // error kind for callers to tell the two apart.
                    EXPECT_EQ(error.kind(), pdf::ErrorKind::NothingToExport) << error.what();
                } else {
                    EXPECT_EQ(error.kind(), pdf::ErrorKind::NothingPlaced);
                    // The message gives the number of regions tried and, in brackets, the text of
                    // the placement error. It is compared in full, so rewording it breaks this
                    // test.
                    EXPECT_EQ(std::string(error.what()),
                              "none of the 1 region(s) could be placed (the only region failed)");
                }
            }
        }
    }
    // The whole folder listing is compared, so a temporary file left behind would be noticed as
    // well as a new.pdf.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf", "old.pdf"}));
    EXPECT_EQ(fixtures::read_bytes(dir.file("old.pdf")), before);
}

// ---------------------------------------------------------------------------
// Pages that cannot be loaded: left out like regions that fail to place.

// Three pages counted, only the first in the page tree. Whatever the order,
// the unreadable pages are reported, the others exported and the file
// written.
TEST(PageFailure, AnUnreadablePageIsReportedAndTheExportGoesOn) {
    fixtures::TempDir dir("export-page-failure");
    fixtures::write_overcounted_pdf(dir.file("in.pdf"), 3);
    Source source(dir.file("in.pdf"));
    // The page count comes from the file's own claim and not from the pages that can be found, so
    // the job really asks for two pages that fail on loading.
    ASSERT_EQ(source.page_count, 3);
    // The first order begins with an unreadable page, so a failure must not end the job before
    // anything has been placed. The second has the failures come after a good page.
    for (const std::vector<int>& order : {std::vector<int>{1, 0, 2}, std::vector<int>{0, 1, 2}}) {
        SCOPED_TRACE(::testing::PrintToString(order));
        ExportJob job = job_for(source, cut({0.5}), dir.file("out.pdf"));
        job.pages = order;
        std::vector<int> failed;
        std::vector<std::vector<int>> progress;
        ExportCallbacks callbacks;
        callbacks.slices.page_failed = [&](int page, const std::exception& error) {
            failed.push_back(page);
            EXPECT_NE(std::string(error.what()).find("page"), std::string::npos) << error.what();
        };
        // A page that cannot be loaded must go to page_failed alone. Reporting it as a failed
        // placement too would count the same loss twice.
        callbacks.slices.placement_failed = [](const std::exception& error) {
            ADD_FAILURE() << "a placement failed: " << error.what();
        };
        callbacks.page_done = [&](int step, int, int page, int total) {
            progress.push_back({step, page, total});
        };
        pdf::OutputDocument out;
        ::testing::internal::CaptureStdout();
        const int total = run_export(source.slot, job, out, callbacks);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "the export core prints nothing";

        // Page 0 cut in half gives both slices; pages 1 and 2 add nothing.
        EXPECT_EQ(total, 2);
        EXPECT_EQ(out.page_count(), 2) << "an unreadable page leaves no blank page";
        std::vector<int> expected_failed;
        for (int page : order)
            if (page != 0) expected_failed.push_back(page);
        EXPECT_EQ(failed, expected_failed);
        ASSERT_EQ(progress.size(), 3u) << "every step is reported, the failed ones too";
        // Step 2 is the last of three, and both orders end with page 2, which fails. Its report
        // still carries the total reached so far.
        EXPECT_EQ(progress.back(), (std::vector<int>{2, order.back(), 2}));
        ReadBack back(dir.file("out.pdf"));
        ASSERT_EQ(back.page_count(), 2);
        EXPECT_FALSE(testing_support::all_white(back.render(1)));
    }
}

// A run holds its first and last page, both included, so a single page 12 becomes {12, 12}. Pages
// are sorted and repeats dropped before neighbours are joined: 9, 3, 5, 4, 4 becomes 3 to 5 and 9.
// A gap of one page, as between 1 and 3, starts a new run.
TEST(PageFailure, PagesAreListedAsRuns) {
    struct Case {
        std::vector<int> pages;
        std::vector<PageRun> runs;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{12}, {{12, 12}}},
        {{3, 4, 5, 9}, {{3, 5}, {9, 9}}},
        {{9, 3, 5, 4, 4}, {{3, 5}, {9, 9}}},  // unsorted, with a repeat
        {{1, 3, 5}, {{1, 1}, {3, 3}, {5, 5}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_runs(c.pages), c.runs) << ::testing::PrintToString(c.pages);
    }
}

// ---------------------------------------------------------------------------
// The job loop: progress in page order, the writing notice before the file.

TEST(ExportJob, ReportsEachPageThenWritesTheFile) {
    fixtures::TempDir dir("export-progress");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({marked(), marked(), marked()}));
    Source source(dir.file("in.pdf"));
    Choices halves;
    halves.lines_h = {0.5};
    ExportJob job = job_for(source, halves, dir.file("out.pdf"));
    // Out of order and with page 1 missing, so that the position in the job (step) and the source
    // page reported beside it cannot be mixed up unnoticed.
    job.pages = {2, 0};

    std::vector<std::vector<int>> calls;
    // Starts as true so that the check below fails if the writing callback is never called.
    bool file_existed_when_writing = true;
    ExportCallbacks callbacks;
    callbacks.page_done = [&](int step, int steps, int page, int total) {
        calls.push_back({step, steps, page, total});
    };
    callbacks.writing = [&] {
        file_existed_when_writing = fs::exists(dir.file("out.pdf"));
        // A one-element entry in the same list as the page reports, which fixes the notice's
        // place: after the last page and given once.
        calls.push_back({-1});
    };
    pdf::OutputDocument out;
    EXPECT_EQ(run_export(source.slot, job, out, callbacks), 4);

    // Read as step, steps, page, total. Page 2 comes first with its two halves, then page 0 brings
    // the total to 4.
    EXPECT_EQ(calls, (std::vector<std::vector<int>>{{0, 2, 2, 2}, {1, 2, 0, 4}, {-1}}));
    EXPECT_FALSE(file_existed_when_writing);
    EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_count(), 4);
}

// Links and the outline come along with the slices; the benchmark's switch
// leaves them out.
TEST(ExportJob, CarriesLinksAndOutlineUnlessSwitchedOff) {
    fixtures::TempDir dir("export");
    fixtures::write_navigation_pdf(dir.file("in.pdf"));
    Source source(dir.file("in.pdf"));
    for (const bool carried : {true, false}) {
        // Both rounds write to the same name, so the second export replaces the first and is then
        // read back on its own.
        ExportJob job = job_for(source, cut({0.5}), dir.file("out.pdf"));
        job.settings.transfer_navigation = carried;
        pdf::OutputDocument out;
        // Three source pages cut in half. The slice count is the same with and without navigation,
        // so the switch affects only links and outline.
        EXPECT_EQ(run_export(source.slot, job, out), 6);
        const fixtures::ReadNavigation nav = fixtures::read_navigation(dir.file("out.pdf"));
        EXPECT_EQ(nav.has_outline, carried);
        EXPECT_EQ(nav.outline.size(), carried ? 5u : 0u);
        std::size_t links = 0;
        for (const auto& page : nav.links) links += page.size();
        // Page 1's six links: one crosses the cut (two copies).
        EXPECT_EQ(links, carried ? 7u : 0u);
    }
}

// The step is counted from 0 and taken as finished, so the share is (step + 1) / steps: step 0 of
// 3 gives a third, and the last step gives exactly 100.
TEST(ExportJob, ProgressIsTheShareOfStepsDone) {
    EXPECT_DOUBLE_EQ(progress_percent(0, 3), 100.0 / 3);
    EXPECT_DOUBLE_EQ(progress_percent(1, 3), 200.0 / 3);
    EXPECT_DOUBLE_EQ(progress_percent(2, 3), 100.0);
    EXPECT_DOUBLE_EQ(progress_percent(0, 1), 100.0);
}

// ---------------------------------------------------------------------------
// Sound saving: a failed export leaves no file behind and an old file as it was.

// A job whose only page cannot be loaded writes nothing, and says that no
// page could be read: the old file stays as it was.
TEST(SoundSaving, AJobOfUnreadablePagesLeavesTheExistingFileUntouched) {
    fixtures::TempDir dir("export-sound-page");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({marked()}));
    fixtures::write_random_bytes(dir.file("out.pdf"), 1000, 7);
    const auto before = fixtures::read_bytes(dir.file("out.pdf"));
    Source source(dir.file("in.pdf"));
    ExportJob job = job_for(source, {}, dir.file("out.pdf"));
    job.pages = {5};  // the page does not exist

    pdf::OutputDocument out;
    try {
        run_export(source.slot, job, out);
        ADD_FAILURE() << "an export of a missing page succeeded";
    } catch (const pdf::PdfError& error) {
        EXPECT_EQ(error.kind(), pdf::ErrorKind::NothingPlaced) << error.what();
        // rfind with position 0 matches only at the start of the string. The reason in brackets
        // comes from loading the page, and its wording is left open.
        EXPECT_EQ(std::string(error.what()).rfind("none of the 1 page(s) could be read (", 0), 0u)
            << error.what();
    }
    EXPECT_EQ(fixtures::read_bytes(dir.file("out.pdf")), before);
    // Checks for temporary files too: the list must hold just the source and the old output.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf", "out.pdf"}));
}

TEST(SoundSaving, AFailedSaveLeavesNothingBehind) {
    fixtures::TempDir dir("export-sound-save");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({marked()}));
    fs::create_directory(dir.file("taken.pdf"));  // cannot be replaced by a file
    Source source(dir.file("in.pdf"));

    // Two ways for the save to fail after all pages have been placed: the folder does not exist,
    // or the name belongs to a directory.
    for (const fs::path& target : {dir.file("missing") / "out.pdf", dir.file("taken.pdf")}) {
        pdf::OutputDocument out;
        try {
            run_export(source.slot, job_for(source, {}, target), out);
            ADD_FAILURE() << "saving to " << target << " succeeded";
        } catch (const pdf::PdfError& error) {
            // The kind of error is left open, as the two targets fail for different reasons. What
            // is fixed is that the caller gets a PdfError with some text to show.
            EXPECT_STRNE(error.what(), "") << target;
        }
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf", "taken.pdf"}));
    // Guards against saving into the directory when it cannot be replaced.
    EXPECT_TRUE(fs::is_empty(dir.file("taken.pdf")));
}

TEST(SoundSaving, ASuccessfulExportReplacesTheExistingFile) {
    fixtures::TempDir dir("export-sound-replace");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({marked(), marked()}));
    fixtures::write_random_bytes(dir.file("out.pdf"), 1000, 7);
    Source source(dir.file("in.pdf"));

    EXPECT_EQ(export_to(source, {}, dir.file("out.pdf")), 2);
    // The old bytes were no PDF, so opening the file and finding two pages shows that it was
    // replaced as a whole.
    EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_count(), 2);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf", "out.pdf"}));
}

// ---------------------------------------------------------------------------
// Opening as the application does.

TEST(OpenForExport, RecordsEveryRotationAndClearsItOnFirstUse) {
    fixtures::TempDir dir("export-open");
    // Four ways to state a rotation: direct, left to inheritance, negative, and an explicit 0.
    // With 180 inherited they must be stored as 90, 180, 270 and 0: -90 is brought into the range
    // 0 to 270, and the explicit 0 overrides the inherited value.
    FixtureDoc fixture = doc_of({marked(90), marked(), marked(-90), marked(0)});
    fixture.inherited_rotate = 180;
    fixtures::write_pdf(dir.file("in.pdf"), fixture);

    OpenedDocument opened = open_for_export(dir.file("in.pdf").string());
    EXPECT_EQ(opened.page_count, 4);
    // The first page is stored turned by 90, yet its width is given as 200: the crop size is that
    // of the unturned page.
    EXPECT_DOUBLE_EQ(opened.first_crop_width, 200);
    EXPECT_DOUBLE_EQ(opened.first_crop_height, 300);
    // Pages used out of order, some of them first by a render or a box
    // read: each keeps the turn the file stores, however it was first used.
    opened.session->with_open_document([](pdf::Document& document) {
        // Makes page 3 be used first by a render, and page 1 by a box read on the next line,
        // before anyone asks for its rotation.
        document.render(3, {0, 0, 10, 10}, 1.0);
        document.crop_box(1);
        const int stored[] = {90, 180, 270, 0};
        // Page 2 comes twice: after its turn has been cleared in the open document, the stored
        // value must still be 270 and not the cleared 0.
        for (int p : {2, 3, 1, 0, 2}) {
            EXPECT_EQ(document.stored_rotation(p), stored[p]) << p;
            EXPECT_EQ(document.rotation(p), 0) << p;
        }
    });
}

TEST(OpenForExport, RefusesWhatTheApplicationRefusesSayingWhy) {
    fixtures::TempDir dir("export-open-bad");
    fixtures::write_random_bytes(dir.file("noise.pdf"), 3000, 1);
    // Has a user password and is opened below without one, so the refusal must ask for a password
    // and not call the file damaged.
    fixtures::write_encrypted_pdf(dir.file("locked.pdf"), doc_of({marked()}), "user", "owner");
    fixtures::write_pdf(dir.file("no-pages.pdf"), FixtureDoc{});
    // Each reason has a kind of its own, and the kind is what is compared; the message only helps
    // when a case fails.
    const std::pair<const char*, pdf::ErrorKind> cases[] = {
        {"missing.pdf", pdf::ErrorKind::Io},
        {"noise.pdf", pdf::ErrorKind::NotPdf},
        {"locked.pdf", pdf::ErrorKind::PasswordRequired},
        {"no-pages.pdf", pdf::ErrorKind::NoPages},
    };
    for (const auto& [name, kind] : cases) {
        try {
            open_for_export(dir.file(name).string());
            ADD_FAILURE() << name << " opened";
        } catch (const pdf::PdfError& error) {
            EXPECT_EQ(error.kind(), kind) << name << ": " << error.what();
        }
    }
}

// ---------------------------------------------------------------------------
// The same-file test behind the overwrite refusal.

class SameFile : public ::testing::Test {
  protected:
    // a.pdf and c.pdf are built alike but are separate files, so equal content must not count as
    // the same file. The hard link and the symbolic link are second names for a.pdf, which a
    // comparison of paths alone would miss. The folder sub has to exist for paths that go through
    // it and back up.
    void SetUp() override {
        fixtures::write_pdf(dir.file("a.pdf"), doc_of({marked()}));
        fixtures::write_pdf(dir.file("c.pdf"), doc_of({marked()}));
        fs::create_directory(dir.file("sub"));
        fs::create_hard_link(dir.file("a.pdf"), dir.file("hard.pdf"));
        fs::create_symlink(dir.file("a.pdf"), dir.file("soft.pdf"));
    }
    // GoogleTest builds the fixture anew for each test, so every test gets its own folder and
    // files.
    fixtures::TempDir dir{"export-same-file"};
};

TEST_F(SameFile, NamesOfOneFileAreRecognised) {
    const fs::path a = dir.file("a.pdf");
    const std::string d = dir.path().string();
    struct Case {
        std::string other;
        bool same;
    };
    const std::vector<Case> cases = {
        {d + "/a.pdf", true},
        {d + "/sub/../a.pdf", true},
        {d + "/./a.pdf", true},
        {d + "//a.pdf", true},
        {d + "/sub/./../sub/../a.pdf", true},
        {d + "/hard.pdf", true},
        {d + "/soft.pdf", true},
        {d + "/b.pdf", false},  // another name in the same folder, not existing
        {d + "/c.pdf", false},  // another existing file
        {d + "/sub/a.pdf", false},
    };
    for (const Case& c : cases) {
        // Asked in both directions: the answer must not depend on which of the two names is the
        // missing one or the link.
        EXPECT_EQ(names_same_file(c.other, a), c.same) << c.other;
        EXPECT_EQ(names_same_file(a, c.other), c.same) << c.other;
    }
}

TEST_F(SameFile, RelativeNamesResolveAgainstTheWorkingDirectory) {
    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole process. Both answers are therefore stored first
    // and the old directory restored before anything is checked, so other tests and the removal of
    // the temporary folder are not affected.
    fs::current_path(dir.file("sub"));
    const bool same = names_same_file("../a.pdf", dir.file("a.pdf"));
    // From within sub this means sub/a.pdf, which does not exist, although its file name equals
    // that of the other path.
    const bool other = names_same_file("a.pdf", dir.file("a.pdf"));
    fs::current_path(previous);
    EXPECT_TRUE(same);
    EXPECT_FALSE(other);
}

TEST_F(SameFile, AMissingFileIsTheSameOnlyByName) {
    const std::string d = dir.path().string();
    // With neither file on disk there is no identity to ask the file system for, so the names are
    // compared once their dot segments are resolved.
    EXPECT_TRUE(names_same_file(d + "/gone.pdf", d + "/sub/../gone.pdf"));
#ifndef _WIN32
    // Names that differ only in case are different files here. Windows usually treats them as one,
    // so the check is not compiled there.
    EXPECT_FALSE(names_same_file(d + "/gone.pdf", d + "/Gone.pdf"));
#endif
}

// ---------------------------------------------------------------------------
// Paper, margin and reading order.

namespace paper_order {

// The box of `colour` on a page rendered at one pixel per point, in points
// from the top-left corner.
layout::Rect colour_box(const pdf::RgbImage& image, Colour colour) {
    // Starts inside out so that the first matching pixel sets all four sides. If the colour is
    // absent the box stays at these extremes and each comparison with a real position fails.
    layout::Rect box{1e9, 1e9, -1e9, -1e9};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (fixtures::is_colour(fixtures::pixel_at(image, x, y), colour)) {
                box.x0 = std::min<double>(box.x0, x);
                box.y0 = std::min<double>(box.y0, y);
                // The right and bottom edges are those of the pixel's far side: a last coloured
                // column 199 gives an edge at 200, the width in points.
                box.x1 = std::max<double>(box.x1, x + 1);
                box.y1 = std::max<double>(box.y1, y + 1);
            }
    return box;
}

constexpr double kMm = layout::kPointsPerMm;

TEST(PaperAndMargin, SetThePageAndTheSlicesPlaceOnIt) {
    // A grey 200 x 300 page, uncut: the grey box is where the slice landed.
    struct Case {
        const char* name;
        Paper paper;
        double margin_mm;
        bool stretch;
        PageSize page;
        layout::Rect grey;
    };
    const double m10 = 10 * kMm, m20 = 20 * kMm;
    // 20 mm is 56.69 points, so the width left is 481.61. The page is 2 : 3, which makes the slice
    // 722.42 high, less than the 728.61 between the top and bottom margins, so the width decides
    // and the slice is centred vertically.
    const double a4_m20_w = 595 - 2 * m20;  // fitted to the width
    const double a4_m20_h = a4_m20_w * 1.5;
    // Boxes follow from the smaller scale and centring. Letter: 792 / 300 = 2.64, so 528 points
    // wide, with (612 - 528) / 2 = 42 on each side. A 100 x 150 mm page has the proportions of the
    // source and is filled. Source paper keeps the slice at its own size and puts the margin
    // around it.
    const Case cases[] = {
        {"A4", {}, 0, false, {595, 842}, {(595 - 561.33) / 2, 0, (595 + 561.33) / 2, 842}},
        {"Letter", {PaperKind::Letter}, 0, false, {612, 792}, {42, 0, 570, 792}},
        {"A5",
         {PaperKind::A5},
         0,
         false,
         {420, 595},
         {(420 - 396.67) / 2, 0, (420 + 396.67) / 2, 595}},
        {"custom 100x150 mm",
         {PaperKind::Custom, 100, 150},
         0,
         false,
         {100 * kMm, 150 * kMm},
         {0, 0, 100 * kMm, 150 * kMm}},
        {"A4 margin 20 mm",
         {},
         20,
         false,
         {595, 842},
         {m20, (842 - a4_m20_h) / 2, 595 - m20, (842 + a4_m20_h) / 2}},
        {"A4 stretched margin 10 mm", {}, 10, true, {595, 842}, {m10, m10, 595 - m10, 842 - m10}},
        {"source", {PaperKind::Source}, 0, false, {200, 300}, {0, 0, 200, 300}},
        {"source margin 10 mm",
         {PaperKind::Source},
         10,
         false,
         {200 + 2 * m10, 300 + 2 * m10},
         {m10, m10, 200 + m10, 300 + m10}},
    };
    fixtures::TempDir dir("export-paper");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({page(200, 300)}));
    Source source(dir.file("in.pdf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportJob job = job_for(source, c.stretch ? stretched(cut()) : cut(), dir.file("out.pdf"));
        job.settings.options.paper = c.paper;
        job.settings.options.margin_mm = c.margin_mm;
        pdf::OutputDocument out;
        ASSERT_EQ(run_export(source.slot, job, out), 1);
        ReadBack back(dir.file("out.pdf"));
        const auto sizes = back.page_sizes();
        ASSERT_EQ(sizes.size(), 1u);
        // Page sizes may differ by rounding to whole points. The box checks below allow more,
        // because edges are measured in whole pixels and soft edge pixels may not count as grey.
        EXPECT_NEAR(sizes[0].width, c.page.width, 0.5);
        EXPECT_NEAR(sizes[0].height, c.page.height, 0.5);
        const layout::Rect grey = colour_box(back.render(0, 1.0), kGrey);
        EXPECT_NEAR(grey.x0, c.grey.x0, 1.5);
        EXPECT_NEAR(grey.y0, c.grey.y0, 1.5);
        EXPECT_NEAR(grey.x1, c.grey.x1, 1.5);
        EXPECT_NEAR(grey.y1, c.grey.y1, 1.5);
    }
}

TEST(Overlap, EachHalfShowsItsNeighboursStripOfTheOverlapsWidth) {
    // A grey 400 x 300 page with a green band 40 points wide on each side of
    // the cut at x = 200, cut in two at their own size with 10 mm overlap:
    // each half is 200 + 28.35 points wide and shows 28.35 points of the
    // other half's band; the outer edges do not grow.
    FixturePage p = page(400, 300);
    p.marks = {{{160, 0, 240, 300}, fixtures::kGreen}};
    fixtures::TempDir dir("export-overlap");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({p}));
    Source source(dir.file("in.pdf"));
    ExportJob job = job_for(source, cut({}, {0.5}), dir.file("out.pdf"));
    // At their own size the slices are not scaled, so one point in the output is one point in the
    // source and the strip can be measured directly.
    job.settings.options.paper = {PaperKind::Source};
    job.settings.options.overlap_mm = 10;
    pdf::OutputDocument out;
    ASSERT_EQ(run_export(source.slot, job, out), 2);
    ReadBack back(dir.file("out.pdf"));
    const auto sizes = back.page_sizes();
    ASSERT_EQ(sizes.size(), 2u);
    const double reach = 10 * kMm;
    for (const PageSize& size : sizes) {
        // Each half grows only on the side of the cut. If both sides grew, the width would be 200
        // + 56.7.
        EXPECT_NEAR(size.width, 200 + reach, 0.5);
        EXPECT_NEAR(size.height, 300, 0.5);
    }
    const layout::Rect left_green = colour_box(back.render(0, 1.0), fixtures::kGreen);
    EXPECT_NEAR(left_green.x0, 160, 1.5);
    // The left half now ends at 228.35, still inside the band that runs to 240, so green reaches
    // the edge of its page.
    EXPECT_NEAR(left_green.x1, 200 + reach, 1.5);
    const layout::Rect right_green = colour_box(back.render(1, 1.0), fixtures::kGreen);
    EXPECT_NEAR(right_green.x0, 0, 1.5);
    // The right half begins at 200 - 28.35 = 171.65, inside the band, so green starts at 0 and
    // ends where the band does: 240 - 171.65 = 68.35.
    EXPECT_NEAR(right_green.x1, reach + 40, 1.5);
}

TEST(Trim, EachSliceTakesItsContentAndAnEmptyOneIsLeftOut) {
    // A white 400 x 300 page cut in a 2 x 2 grid: a green mark in the
    // top-left quarter, a blue one across the vertical cut in the bottom
    // row, nothing in the top-right quarter.
    FixturePage p = page(400, 300);
    // The grey background would count as content and fill each quarter, leaving nothing to trim.
    p.background = false;
    p.marks = {{{40, 30, 120, 90}, fixtures::kGreen}, {{150, 200, 250, 260}, fixtures::kBlue}};
    fixtures::TempDir dir("export-trim");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({p}));
    Source source(dir.file("in.pdf"));
    ExportJob job = job_for(source, cut({0.5}, {0.5}), dir.file("out.pdf"));
    job.settings.options.trim = true;
    // Makes the page as large as the trimmed slice, so the content box can be read from the page
    // size.
    job.settings.options.paper = {PaperKind::Source};
    ExportCallbacks callbacks;
    std::vector<std::pair<int, int>> left_out;
    // Called with the source page and how many of its regions were dropped; keeping the pairs also
    // shows how often it was called.
    callbacks.slices.left_out = [&](int page, int count) { left_out.emplace_back(page, count); };
    pdf::OutputDocument out;
    ASSERT_EQ(run_export(source.slot, job, out, callbacks), 3);
    EXPECT_EQ(left_out, (std::vector<std::pair<int, int>>{{0, 1}}));
    // At their own size the pages are the content boxes: the green mark,
    // then the blue one's two parts on either side of the cut.
    ReadBack back(dir.file("out.pdf"));
    const auto sizes = back.page_sizes();
    ASSERT_EQ(sizes.size(), 3u);
    // The green mark is 80 x 60. The blue one runs from 150 to 250 and is divided at x = 200 into
    // two parts of 50 x 60, each trimmed on its own.
    const PageSize expected[] = {{80, 60}, {50, 60}, {50, 60}};
    const Colour colours[] = {fixtures::kGreen, fixtures::kBlue, fixtures::kBlue};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(sizes[i].width, expected[i].width, 0.5);
        EXPECT_NEAR(sizes[i].height, expected[i].height, 0.5);
        // The mark fills its page.
        const layout::Rect box = colour_box(back.render(i, 1.0), colours[i]);
        EXPECT_NEAR(box.x0, 0, 1.5);
        EXPECT_NEAR(box.y0, 0, 1.5);
        EXPECT_NEAR(box.x1, expected[i].width, 1.5);
        EXPECT_NEAR(box.y1, expected[i].height, 1.5);
    }
    // Untrimmed, the same job gives all four quarters and leaves none out.
    job.settings.options.trim = false;
    // The callback is used again for the second run and would add to the old list. An empty list
    // afterwards also shows that a page losing nothing is not reported with a count of 0.
    left_out.clear();
    pdf::OutputDocument plain;
    EXPECT_EQ(run_export(source.slot, job, plain, callbacks), 4);
    EXPECT_TRUE(left_out.empty());
}

TEST(Trim, DestinationsInTheTrimmedMarginLandOnTheirSlice) {
    // One 200 x 300 page cut at half height (PDF y = 150), a black box in
    // each half; the outline's target lies in the lower half's blank above
    // its box (PDF y 110, the box ends at 100), which the trim cuts away.
    const std::string content = "0 g 20 200 160 80 re f 20 20 160 80 re f";
    fixtures::TempDir dir("export-trim-links");
    // Written object by object because the test depends on exact numbers: the outline target's
    // height against the boxes in the content stream.
    fixtures::write_pdf_objects(
        dir.file("in.pdf"),
        {{1, "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R >>"},
         {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                 "\nendstream"},
         {5, "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>"},
         {6, "<< /Title (Low) /Parent 5 0 R /Dest [3 0 R /XYZ 0 110 null] >>"}});
    Source source(dir.file("in.pdf"));
    ExportJob job = job_for(source, cut({0.5}), dir.file("out.pdf"));
    // Trimming leaves y 20 to 100 of the lower half, which does not contain the target at 110. The
    // target can be found only through the region as it was cut, from 0 to 150.
    job.settings.options.trim = true;
    pdf::OutputDocument out;
    ASSERT_EQ(run_export(source.slot, job, out), 2);
    const fixtures::ReadNavigation nav = fixtures::read_navigation(dir.file("out.pdf"));
    ASSERT_EQ(nav.outline.size(), 1u);
    EXPECT_EQ(nav.outline[0].dest.page, 1);  // the lower half's page
}

TEST(Trim, ThinRegionsAndEmptyOnesAreCountedTogether) {
    // Cut at 0.02 the first column is a sliver the filter leaves out; the
    // right of the page is empty and trimmed away: two regions left out.
    FixturePage p = page(400, 300);
    p.background = false;
    p.marks = {{{40, 30, 120, 90}, fixtures::kGreen}};
    fixtures::TempDir dir("export-trim-count");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({p}));
    Source source(dir.file("in.pdf"));
    // On a 400 point wide page the columns are 8, 192 and 200 points wide. The first has a ratio
    // of 300 / 8 = 37.5, over the limit of 10; the second holds the mark; the third is blank.
    ExportJob job = job_for(source, cut({}, {0.02, 0.5}), dir.file("out.pdf"));
    job.settings.options.trim = true;
    ExportCallbacks callbacks;
    int left_out = 0;
    // Adds up the counts, so the test does not depend on whether the two reasons come in one
    // report or in two.
    callbacks.slices.left_out = [&](int, int count) { left_out += count; };
    pdf::OutputDocument out;
    EXPECT_EQ(run_export(source.slot, job, out, callbacks), 1);
    EXPECT_EQ(left_out, 2);
    // A job with nothing but empty slices writes nothing.
    job.settings.region_status = {true, false, true};
    // With the column that holds the mark switched off, only the sliver and the blank one are
    // still asked for. Neither gives a page, so the export has to throw.
    pdf::OutputDocument none;
    EXPECT_THROW(run_export(source.slot, job, none, callbacks), pdf::PdfError);
}

// (source page, left half?) of each output page, read from the placements.
std::vector<std::pair<int, bool>> halves_placed(const pdf::OutputDocument& out) {
    std::vector<std::pair<int, bool>> halves;
    // The left half of the 400 point pages begins at 0 and the right one at 200, so any bound
    // between them tells the two apart; 1 leaves room for rounding.
    for (const pdf::SlicePlacement& p : out.placements())
        halves.emplace_back(p.source_page, p.clip.x0 < 1);
    return halves;
}

TEST(ReadingOrder, PutsTheHalvesInTheOrderAsked) {
    struct Case {
        const char* name;
        ReadingOrder order;
        int pages;
        std::vector<std::pair<int, bool>> expected;
    };
    // In the booklet the first source page carries reading pages 8 and 1, so reading begins with
    // its right half. It goes on through the document taking left and right halves in turn, {1,
    // left}, {2, right}, {3, left}, then back over the other halves until it ends at the left half
    // of the first page.
    const Case cases[] = {
        {"ltr", ReadingOrder::LeftToRight, 2, {{0, true}, {0, false}, {1, true}, {1, false}}},
        {"rtl", ReadingOrder::RightToLeft, 2, {{0, false}, {0, true}, {1, false}, {1, true}}},
        // Spreads [8|1] [2|7] [6|3] [4|5].
        {"booklet",
         ReadingOrder::Booklet,
         4,
         {{0, false},
          {1, true},
          {2, false},
          {3, true},
          {3, false},
          {2, true},
          {1, false},
          {0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir("export-order");
        fixtures::write_pdf(dir.file("in.pdf"),
                            doc_of(std::vector<FixturePage>(c.pages, page(400, 300))));
        Source source(dir.file("in.pdf"));
        ExportJob job = job_for(source, cut({}, {0.5}), dir.file("out.pdf"));
        job.settings.options.order = c.order;
        pdf::OutputDocument out;
        EXPECT_EQ(run_export(source.slot, job, out), static_cast<int>(c.expected.size()));
        // Compares the order in which slices were placed, which is the order of the output pages.
        EXPECT_EQ(halves_placed(out), c.expected);
        EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_count(), static_cast<int>(c.expected.size()));
    }
}

TEST(ReadingOrder, BookletRefusesWhatItCannotOrder) {
    struct Case {
        const char* name;
        int pages;
        Choices choices;
        pdf::ErrorKind kind;
    };
    // A booklet needs a number of halves divisible by 4, counted after the region choices: 3 pages
    // give 6, and 4 pages with one half switched off give 7. The cut must also be a single
    // vertical one; other layouts are refused as such even when the number of regions would fit.
    const Case cases[] = {
        {"6 halves", 3, cut({}, {0.5}), pdf::ErrorKind::BookletHalves},
        {"7 halves after the choices", 4, choosing(cut({}, {0.5}), {true, false}),
         pdf::ErrorKind::BookletHalves},
        {"a horizontal cut", 4, cut({0.5}, {}), pdf::ErrorKind::BookletLayout},
        {"a grid", 4, cut({0.5}, {0.5}), pdf::ErrorKind::BookletLayout},
        {"two vertical cuts", 4, cut({}, {0.3, 0.6}), pdf::ErrorKind::BookletLayout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir("export-booklet-refused");
        fixtures::write_pdf(dir.file("in.pdf"),
                            doc_of(std::vector<FixturePage>(c.pages, page(400, 300))));
        Source source(dir.file("in.pdf"));
        ExportJob job = job_for(source, c.choices, dir.file("out.pdf"));
        job.settings.options.order = ReadingOrder::Booklet;
        pdf::OutputDocument out;
        try {
            run_export(source.slot, job, out);
            ADD_FAILURE() << "a booklet that cannot be ordered was written";
        } catch (const pdf::PdfError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
        // The refusal has to come before the first slice is placed, so neither the output document
        // nor the folder shows any trace of the job.
        EXPECT_EQ(out.placements().size(), 0u);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf"}));
    }
}

TEST(ReadingOrder, LinksAndOutlineFollowTheirSlices) {
    {
        // One landscape page, its left half linking to its right half: the
        // link stays on the left half and points to the right one, wherever
        // the order puts them.
        fixtures::TempDir dir("export-order-links");
        fixtures::write_one_link_pdf(dir.file("in.pdf"));
        Source source(dir.file("in.pdf"));
        // The halves change places between the two rounds: from left to right the left half is
        // output page 0, from right to left it is page 1. Link and target are both looked up
        // through these numbers.
        for (const auto& [order, left_page, right_page] :
             {std::tuple{ReadingOrder::LeftToRight, 0, 1},
              std::tuple{ReadingOrder::RightToLeft, 1, 0}}) {
            SCOPED_TRACE(left_page);
            ExportJob job = job_for(source, cut({}, {0.5}), dir.file("out.pdf"));
            job.settings.options.order = order;
            pdf::OutputDocument out;
            ASSERT_EQ(run_export(source.slot, job, out), 2);
            const fixtures::ReadNavigation nav = fixtures::read_navigation(dir.file("out.pdf"));
            ASSERT_EQ(nav.links.size(), 2u);
            ASSERT_EQ(nav.links[static_cast<std::size_t>(left_page)].size(), 1u);
            EXPECT_TRUE(nav.links[static_cast<std::size_t>(right_page)].empty());
            // The target is renumbered with the order. A number worked out from the position in
            // the source would point the link at its own page in the second round.
            EXPECT_EQ(nav.links[static_cast<std::size_t>(left_page)][0].dest.page, right_page);
        }
    }
    // Booklet of the first two pages of the navigation fixture cut at the
    // spine (the third page's halves switched off): [4|1] [2|3] comes out as
    // page 1 right, page 2 left, page 2 right, page 1 left.
    fixtures::TempDir dir("export-booklet-links");
    fixtures::write_navigation_pdf(dir.file("in.pdf"));
    Source source(dir.file("in.pdf"));
    ExportJob job =
        job_for(source, choosing(cut({}, {0.5}), {true, true, true, true, false, false}),
                dir.file("out.pdf"));
    job.settings.options.order = ReadingOrder::Booklet;
    pdf::OutputDocument out;
    // Six flags cover three pages of two halves. The last two are off, which leaves the 4 halves
    // that a booklet can use.
    ASSERT_EQ(run_export(source.slot, job, out), 4);
    const fixtures::ReadNavigation nav = fixtures::read_navigation(dir.file("out.pdf"));
    std::map<std::string, fixtures::ReadOutlineEntry> entries;
    // Looked up by title so that the checks do not depend on how the outline is nested or ordered.
    for (const auto& entry : nav.outline) entries[entry.title] = entry;
    // Page 1 at x 0: its left half, the booklet's last page.
    ASSERT_TRUE(entries["Chapter 1"].has_dest);
    EXPECT_EQ(entries["Chapter 1"].dest.page, 3);
    // Page 2 at x 10: its left half, the booklet's second page.
    ASSERT_TRUE(entries["Section 2.1"].has_dest);
    EXPECT_EQ(entries["Section 2.1"].dest.page, 1);
    // Page 3 was not exported.
    EXPECT_FALSE(entries["Chapter 2"].has_dest);
    // Page 1's link to page 2 at x 50 lies on page 1's left half.
    bool found = false;
    // Output page 3 is page 1's left half. The target's x of 50 lies left of the cut, so the link
    // must lead to page 2's left half, which is output page 1.
    for (const auto& link : nav.links[3])
        if (link.dest.page == 1) found = true;
    EXPECT_TRUE(found) << "the link to page 2's left half";
}

}  // namespace paper_order

// ---------------------------------------------------------------------------
// Page sets: each page is cut by the layout it follows, with its own choices.

namespace page_sets {

layout::CutLayout vertical_cut(std::vector<double> lines) {
    // Direction and lines go together: a vertical layout takes its cuts from lines_v, given as
    // fractions of the page width.
    layout::CutLayout cut;
    cut.direction = layout::Axis::Vertical;
    cut.lines_v = std::move(lines);
    return cut;
}

layout::PageSelection pages(const char* text) {
    // The text counts pages from 1, so "2" selects index 1. Only the selection is kept and a
    // parsing problem would go unnoticed, so the text has to be well formed.
    return layout::parse_page_selection(text).selection;
}

// (source page, clip's left edge, clip's right edge) of each placement.
std::vector<std::tuple<int, int, int>> clips_placed(const pdf::OutputDocument& out) {
    // Clip edges are floating-point numbers, so they are rounded to whole points to allow exact
    // comparison of the lists.
    std::vector<std::tuple<int, int, int>> clips;
    for (const pdf::SlicePlacement& p : out.placements())
        clips.emplace_back(p.source_page, static_cast<int>(std::lround(p.clip.x0)),
                           static_cast<int>(std::lround(p.clip.x1)));
    return clips;
}

TEST(PageSets, EachPageIsCutByItsLayoutAndKeepsItsChoices) {
    fixtures::TempDir dir("export-page-sets");
    fixtures::write_pdf(dir.file("in.pdf"), doc_of(std::vector<FixturePage>(4, page(400, 300))));
    Source source(dir.file("in.pdf"));

    // Halves by default, page 2 whole, page 4 in thirds; region 1 of page 3
    // (document-wide index 3: 2 + 1 regions come before it) is off.
    layout::DocumentLayout laid;
    // The base applies to pages that no set claims, here pages 1 and 3.
    laid.base = vertical_cut({0.5});
    laid.sets = {layout::PageSet{pages("2"), layout::CutLayout::whole_page()},
                 layout::PageSet{pages("last"), vertical_cut({0.25, 0.75})}};
    ExportRequest request;
    request.page_layout = laid;
    request.page_count = source.page_count;
    // The first two flags belong to page 1, the third to the uncut page 2 and the fourth to the
    // left half of page 3. The list ends there, so page 3's right half and page 4 are exported.
    request.region_status = {true, true, true, false};
    request.output_path = dir.file("out.pdf").string();
    const ExportJob job = build_export_job(request);
    // Filled up to all 8 regions of the document, each page adding as many as its own layout has.
    EXPECT_EQ(job.settings.region_status.size(), 2u + 1 + 2 + 3);

    pdf::OutputDocument out;
    EXPECT_EQ(run_export(source.slot, job, out), 7);
    // Source pages count from 0 here. Page 4 is 400 points wide, so its cuts at 0.25 and 0.75 fall
    // at 100 and 300; page 3 appears with its right half only.
    EXPECT_EQ(clips_placed(out), (std::vector<std::tuple<int, int, int>>{{0, 0, 200},
                                                                         {0, 200, 400},
                                                                         {1, 0, 400},
                                                                         {2, 200, 400},
                                                                         {3, 0, 100},
                                                                         {3, 100, 300},
                                                                         {3, 300, 400}}));

    // Only some pages, in the order given.
    request.pages = {3, 1};
    // The choices are still counted over the whole document although two pages are exported. Page
    // index 3 gives three slices and index 1 gives one, in the order asked for.
    const ExportJob some = build_export_job(request);
    pdf::OutputDocument out_some;
    EXPECT_EQ(run_export(source.slot, some, out_some), 4);
    EXPECT_EQ(clips_placed(out_some), (std::vector<std::tuple<int, int, int>>{
                                          {3, 0, 100}, {3, 100, 300}, {3, 300, 400}, {1, 0, 400}}));
}

TEST(PageSets, BookletNeedsOneVerticalCutOnEveryPage) {
    struct Case {
        const char* name;
        std::vector<layout::PageSet> sets;
        // Empty where the booklet is accepted; otherwise the kind of error expected.
        std::optional<pdf::ErrorKind> refused;
    };
    // The cut may lie at a different place on each page, as 0.4 beside 0.5 shows. What counts is
    // that every page has exactly one, so a single whole page or one page with two cuts refuses
    // the entire booklet.
    const Case cases[] = {
        {"the same cut by a set", {layout::PageSet{pages("odd"), vertical_cut({0.4})}}, {}},
        {"a whole cover",
         {layout::PageSet{pages("1"), layout::CutLayout::whole_page()}},
         pdf::ErrorKind::BookletLayout},
        {"two cuts on one page",
         {layout::PageSet{pages("3"), vertical_cut({0.3, 0.6})}},
         pdf::ErrorKind::BookletLayout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir("export-page-sets-booklet");
        fixtures::write_pdf(dir.file("in.pdf"),
                            doc_of(std::vector<FixturePage>(4, page(400, 300))));
        Source source(dir.file("in.pdf"));
        ExportRequest request;
        request.page_layout.base = vertical_cut({0.5});
        request.page_layout.sets = c.sets;
        request.page_count = source.page_count;
        request.options.order = ReadingOrder::Booklet;
        request.output_path = dir.file("out.pdf").string();
        pdf::OutputDocument out;
        try {
            // Four pages of two halves. Building the job lies inside the try as well, so a refusal
            // would be handled alike wherever it was thrown.
            EXPECT_EQ(run_export(source.slot, build_export_job(request), out), 8);
            // Reached only when the export went through, which is wrong for a case that names an
            // error.
            EXPECT_FALSE(c.refused);
        } catch (const pdf::PdfError& error) {
            ASSERT_TRUE(c.refused) << error.what();
            EXPECT_EQ(error.kind(), *c.refused);
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf"}));
        }
    }
}

}  // namespace page_sets

}  // namespace
}  // namespace carvelle::exporting

namespace carvelle::exporting {
namespace {

// The true cut and trim with their pages filtered and measured on workers
// and without: the same pages in the same order, drawn alike, and the same
// reports in the same order (the unreadable pages of an overcounted file
// included, and with trim the empty slices left out).
TEST(HeavyModesOnWorkers, GiveTheExportOfOneThread) {
    fixtures::TempDir dir("export-heavy-modes-workers");
    // The text runs over both sides of the vertical cut and the page has no grey behind it, so the
    // true cut has words to divide and the trim has blank space to remove.
    FixturePage text_page = marked();
    text_page.text = "WORDS ON THE LEFT AND RIGHT";
    text_page.background = false;
    fixtures::write_pdf(dir.file("pages.pdf"),
                        doc_of({marked(), text_page, marked(90), text_page, marked()}));
    fixtures::write_overcounted_pdf(dir.file("overcounted.pdf"), 3);
    struct Case {
        const char* file;
        std::vector<int> pages;
    };
    // Neither list is in document order, so pages finished by workers must be put back into the
    // order of the job and not that of the file. The second list starts with an unreadable page.
    const Case cases[] = {{"pages.pdf", {3, 0, 4, 1, 2}}, {"overcounted.pdf", {1, 0, 2}}};
    // Pairs of true cut and trim: each alone, then both together.
    const std::pair<bool, bool> modes[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& [strip, trim] : modes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (strip ? " true cut" : "") + (trim ? " trim" : ""));
            Source source(dir.file(c.file));
            std::vector<std::vector<pdf::RgbImage>> drawn;
            // One list per run, index 0 for a single worker and 1 for three.
            std::vector<std::vector<int>> reports[2];
            for (const int workers : {1, 3}) {
                const int run = workers == 1 ? 0 : 1;
                // A file name for each worker count, so that one run's output does not replace the
                // other's.
                const std::string name = "out" + std::to_string(workers) + ".pdf";
                ExportJob job = job_for(source, cut({0.5}, {0.5}), dir.file(name));
                job.pages = c.pages;
                job.settings.options.strip_outside = strip;
                job.settings.options.trim = trim;
                job.cut_workers = workers;
                ExportCallbacks callbacks;
                callbacks.slices.page_failed = [&](int page, const std::exception&) {
                    // Failures, progress and left-out regions share one list so that their order
                    // relative to each other is compared too. The leading -1 and -2 mark the kind,
                    // as steps are never negative.
                    reports[run].push_back({-1, page});
                };
                callbacks.page_done = [&](int step, int, int page, int total) {
                    reports[run].push_back({step, page, total});
                };
                callbacks.slices.left_out = [&](int page, int count) {
                    reports[run].push_back({-2, page, count});
                };
                pdf::OutputDocument out;
                run_export(source.slot, job, out, callbacks);
                // Checked in both runs, so equal results cannot come from pages that ended up in
                // this list.
                EXPECT_TRUE(out.plain_fallbacks().empty());
                ReadBack back(dir.file(name));
                drawn.emplace_back();
                for (int page = 0; page < back.page_count(); ++page)
                    drawn.back().push_back(back.render(page));
            }
            // Compared after both runs have ended. The single worker's reports serve as the
            // reference.
            EXPECT_EQ(reports[1], reports[0]);
            // An assertion, because the loop below indexes both lists by the length of the first.
            ASSERT_EQ(drawn[1].size(), drawn[0].size());
            for (std::size_t page = 0; page < drawn[0].size(); ++page)
                EXPECT_TRUE(drawn[1][page].samples == drawn[0][page].samples) << page;
        }
}

}  // namespace
}  // namespace carvelle::exporting
