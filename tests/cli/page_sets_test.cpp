// carvelle-split with page sets: --on, --whole, --pages, --skip P:S, layout
// files, and the refusals of page lists and files that cannot be used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "cli/detect_layout.h"
#include "layout/layout_file.h"
#include "tests/cli/child_process.h"
#include "tests/support/fixtures.h"
#include "tests/support/read_back.h"

namespace carvelle {
namespace {

using fixtures::doc_of;
using fixtures::page_of;

namespace fs = std::filesystem;
using testing_support::ChildResult;
using testing_support::lines_of;
using testing_support::PageSize;
using testing_support::ReadBack;

// Four portrait pages of widths 200, 220, 240 and 260 points, all 400 tall:
// with each slice at its own size, the output's page sizes tell which cut
// each source page got.
class PageSets : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::write_pdf(dir.file("in.pdf"), doc_of({page_of(200, 400), page_of(220, 400),
                                                        page_of(240, 400), page_of(260, 400)}));
    }

    ChildResult run(std::vector<std::string> args) {
        for (std::string& a : args) {
            if (a == "IN") a = dir.file("in.pdf").string();
            if (a == "OUT") a = dir.file("out.pdf").string();
            if (a.rfind("DIR/", 0) == 0) a = dir.file(a.substr(4)).string();
        }
        return testing_support::run_child(CARVELLE_SPLIT_PATH, args, scratch.path());
    }

    // The output's page sizes, rounded to a tenth of a point.
    std::vector<PageSize> sizes() {
        std::vector<PageSize> rounded;
        for (const PageSize& s : ReadBack(dir.file("out.pdf")).page_sizes())
            rounded.push_back({std::round(s.width * 10) / 10, std::round(s.height * 10) / 10});
        return rounded;
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir.file(name), std::ios::binary) << text;
    }

    fixtures::TempDir dir{"page-sets"};
    fixtures::TempDir scratch{"page-sets-streams"};
};

// Regions at their own size, none filtered out for being narrow.
const std::vector<std::string> kSourceSize = {"--quiet", "--paper", "source", "--no-filter"};

TEST_F(PageSets, EachPageIsCutByTheSetItFollows) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<PageSize> sizes;
    };
    const Case cases[] = {
        {"odd and even, covers whole",
         {"--vertical", "0.5", "--on", "even", "--vertical", "0.25", "--on", "1,last", "--whole"},
         {{200, 400}, {55, 400}, {165, 400}, {120, 400}, {120, 400}, {260, 400}}},
        {"a whole default with a range cut",
         {"--whole", "--on", "2-3", "--horizontal", "0.5"},
         {{200, 400}, {220, 200}, {220, 200}, {240, 200}, {240, 200}, {260, 400}}},
        {"the first page's default with sets, a later set winning",
         {"--on", "odd", "--whole", "--on", "3", "--vertical", "0.5"},
         {{200, 400}, {220, 200}, {220, 200}, {120, 400}, {120, 400}, {260, 200}, {260, 200}}},
        {"a grid on one page",
         {"--vertical", "0.5", "--on", "4-", "--horizontal", "0.5", "--vertical", "0.5"},
         {{100, 400},
          {100, 400},
          {110, 400},
          {110, 400},
          {120, 400},
          {120, 400},
          {130, 200},
          {130, 200},
          {130, 200},
          {130, 200}}},
        {"some pages only",
         {"--vertical", "0.5", "--pages", "4,2"},
         {{110, 400}, {110, 400}, {130, 400}, {130, 400}}},
        {"pages with sets",
         {"--on", "2-", "--whole", "--pages", "1,last"},
         {{200, 200}, {200, 200}, {260, 400}}},
        {"a region by page and number",
         {"--vertical", "0.5", "--on", "1", "--whole", "--skip", "2:1,4:2"},
         {{200, 400}, {110, 400}, {120, 400}, {120, 400}, {130, 400}}},
        {"an index counts each page's own regions",
         {"--vertical", "0.5", "--on", "1", "--whole", "--skip", "0,3"},
         {{110, 400}, {110, 400}, {120, 400}, {130, 400}, {130, 400}}},
        {"the index formula without sets",
         {"--vertical", "0.5", "--skip", "1,6"},
         {{100, 400}, {110, 400}, {110, 400}, {120, 400}, {120, 400}, {130, 400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = kSourceSize;
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"IN", "OUT"});
        const ChildResult r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(sizes(), c.sizes);
        fs::remove(dir.file("out.pdf"));
    }
}

TEST_F(PageSets, ASavedLayoutLaysTheSameCuts) {
    const std::vector<std::string> laid = {"--vertical", "0.5",  "--on",   "even",   "--vertical",
                                           "0.25",       "--on", "1,last", "--whole"};
    // Saved without an export: only the layout file is written.
    std::vector<std::string> save = {"--quiet", "--save-layout", "DIR/book.json"};
    save.insert(save.end(), laid.begin(), laid.end());
    save.push_back("IN");
    ChildResult r = run(save);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"book.json", "in.pdf"}));

    const layout::LayoutFileRead read = layout::read_layout_file(dir.file("book.json"));
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.layout.sets.size(), 2U);
    EXPECT_EQ(read.layout.sets[0].pages.to_text(), "even");
    EXPECT_EQ(read.layout.sets[1].layout, layout::CutLayout::whole_page());

    std::vector<std::string> by_hand = kSourceSize;
    by_hand.insert(by_hand.end(), laid.begin(), laid.end());
    by_hand.insert(by_hand.end(), {"IN", "OUT"});
    ASSERT_EQ(run(by_hand).exit_code, 0);
    const std::vector<PageSize> expected = sizes();
    fs::remove(dir.file("out.pdf"));

    std::vector<std::string> from_file = kSourceSize;
    from_file.insert(from_file.end(), {"--layout", "DIR/book.json", "IN", "OUT"});
    r = run(from_file);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sizes(), expected);

    // Saved beside an export, the first page's default included.
    r = run({"--quiet", "--on", "2", "--whole", "--save-layout", "DIR/second.json", "IN", "OUT"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const layout::LayoutFileRead second = layout::read_layout_file(dir.file("second.json"));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.layout.base.lines_h, std::vector<double>{0.5});
}

TEST_F(PageSets, ALayoutForALongerDocumentAppliesByPageNumbers) {
    write("long.json",
          "{\"format\":\"carvelle-layout\",\"version\":1,\"default\":{\"vertical\":[0.5]},"
          "\"sets\":[{\"pages\":\"3\",\"whole\":true},{\"pages\":\"9-\",\"whole\":true},"
          "{\"pages\":\"30,40\",\"whole\":true}]}");
    std::vector<std::string> args = {"--paper",       "source", "--no-filter", "--layout",
                                     "DIR/long.json", "IN",     "OUT"};
    const ChildResult r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1U) << r.err;
    EXPECT_NE(lines[0].find("2 page set(s)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("9-, 30,40"), std::string::npos) << lines[0];
    EXPECT_EQ(
        sizes(),
        (std::vector<PageSize>{
            {100, 400}, {100, 400}, {110, 400}, {110, 400}, {240, 400}, {130, 400}, {130, 400}}));
}

// What --detect prints for a layout with sets reads back, through
// carvelle-split's options, as the same cut on every page.
TEST_F(PageSets, DetectedOptionsLayTheLayoutTheyDescribe) {
    auto vertical = [](std::vector<double> lines) {
        layout::CutLayout cut;
        cut.direction = layout::Axis::Vertical;
        cut.lines_v = std::move(lines);
        return cut;
    };
    layout::CutLayout grid;
    grid.lines_h = {0.5};
    grid.lines_v = {0.3};
    grid.grid = true;
    const layout::CutLayout whole = layout::CutLayout::whole_page();
    const layout::CutLayout a = vertical({0.45});
    const layout::CutLayout b = vertical({0.55});
    struct Case {
        layout::CutLayout common;
        std::vector<layout::CutLayout> pages;
        std::string options;
    };
    const Case cases[] = {
        {a, {whole, b, a, b}, "--vertical 0.45 --on even --vertical 0.55 --on 1 --whole"},
        {a, {whole, b, a, whole}, "--vertical 0.45 --on 1,last --whole --on 2 --vertical 0.55"},
        {a, {a, a, a, a}, "--vertical 0.45"},
        {grid, {grid, b, grid, grid}, "--horizontal 0.5 --vertical 0.3 --on 2 --vertical 0.55"},
        {whole, {whole, a, a, whole}, "--whole --on 2-3 --vertical 0.45"},
    };
    for (const Case& c : cases) {
        const layout::DocumentLayout laid = layout::layout_from_pages(c.common, c.pages);
        const std::string options = cli::layout_options(laid);
        SCOPED_TRACE(options);
        EXPECT_EQ(options, c.options);

        std::vector<std::string> args = {"--quiet", "--save-layout", "DIR/detected.json"};
        std::size_t start = 0;
        while (start < options.size()) {
            const std::size_t space = options.find(' ', start);
            args.push_back(options.substr(start, space - start));
            start = space == std::string::npos ? options.size() : space + 1;
        }
        args.push_back("IN");
        const ChildResult r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const layout::LayoutFileRead read = layout::read_layout_file(dir.file("detected.json"));
        ASSERT_TRUE(read.ok());
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(read.layout.layout_of_page(p, 4).grid_points().xs,
                      c.pages[static_cast<std::size_t>(p)].grid_points().xs);
            EXPECT_EQ(read.layout.layout_of_page(p, 4).grid_points().ys,
                      c.pages[static_cast<std::size_t>(p)].grid_points().ys);
        }
    }
}

struct Refusal {
    std::vector<std::string> args;
    std::string reason;  // part of the one-line reason
};

class PageSetsUsage : public PageSets, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PageSetsUsage, ExitsWithTwoAndWritesNothing) {
    write("bad.json", "{\"format\": \"carvelle-layout\", \"version\": 1, \"default\": ");
    write("deep.json", std::string(100000, '['));
    write("latin1.json", "{\"format\": \"carvelle-layout\xe9\"}");
    write("other.json", "{\"name\": \"not a layout\"}");
    write("pages.json",
          "{\"format\":\"carvelle-layout\",\"version\":1,\"default\":{},"
          "\"sets\":[{\"pages\":\"odd\"},{\"pages\":\"4-2\"}]}");
    write("newer.json", "{\"format\":\"carvelle-layout\",\"version\":3,\"default\":{}}");
    const std::vector<std::string> before = dir.entries();

    std::vector<std::string> args = GetParam().args;
    // Without IN among them, the input and output are added; NOFILES: neither.
    const auto no_files = std::find(args.begin(), args.end(), "NOFILES");
    if (no_files != args.end())
        args.erase(no_files);
    else if (std::find(args.begin(), args.end(), "IN") == args.end())
        args.insert(args.end(), {"IN", "OUT"});
    const ChildResult r = run(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_NE(lines[0].find(GetParam().reason), std::string::npos) << lines[0];
    EXPECT_LT(lines[0].size(), 300u);
    EXPECT_EQ(dir.entries(), before);
}

std::string many_pages() {
    std::string list;
    for (int p = 1; p <= 20000; ++p) list += std::to_string(p) + ",";
    return list + "last";
}

INSTANTIATE_TEST_SUITE_P(
    Cli, PageSetsUsage,
    ::testing::Values(
        Refusal{{"--on", "0", "--whole"}, "--on 0: '0': pages are numbered from 1"},
        Refusal{{"--on", "3-1", "--whole"}, "'3-1' ends before it starts"},
        Refusal{{"--on", "", "--whole"}, "--on: empty page list"},
        Refusal{{"--on", "1,,2", "--whole"}, "'' is not a page"},
        Refusal{{"--on", "first", "--whole"}, "'first' is not a page"},
        Refusal{{"--on", "1-99999999999", "--whole"}, "'1-99999999999' is too large"},
        Refusal{{"--on", "5", "--whole"}, "page 5 is past the end (the document has 4 page(s))"},
        Refusal{{"--on", "2-", "--whole", "--on", "1-1000000000", "--whole"},
                "page 1000000000 is past the end"},
        Refusal{{"--on", many_pages(), "--whole"}, "page 20000 is past the end"},
        Refusal{{"--on", "1"}, "--on 1: no layout for these pages"},
        Refusal{{"--on", "1", "--on", "2", "--whole"}, "--on 1: no layout for these pages"},
        Refusal{{"--on", "1", "--whole", "--vertical", "0.5"}, "--whole cannot be combined"},
        Refusal{{"--whole", "--horizontal", "0.5"}, "--whole cannot be combined"},
        Refusal{{"--on", "1", "--vertical", "1.5"}, "strictly between 0 and 1"},
        Refusal{{"--auto", "--on", "1", "--whole"}, "--auto cannot be combined"},
        Refusal{{"--pages", "7"}, "--pages 7: page 7 is past the end"},
        Refusal{{"--pages", "odd,x"}, "'x' is not a page"},
        Refusal{{"--page", "1", "--pages", "2"}, "give --page or --pages, not both"},
        Refusal{{"--skip", "5:1"}, "--skip 5:1: the document has 4 page(s)"},
        Refusal{{"--skip", "1:3"}, "--skip 1:3: page 1 has 2 region(s)"},
        Refusal{{"--on", "1", "--whole", "--skip", "1:2"}, "page 1 has 1 region(s)"},
        Refusal{{"--skip", "1:0"}, "must be at least 1"},
        Refusal{{"--skip", "0:1"}, "must be at least 1"},
        Refusal{{"--skip", "2:x"}, "not an integer: 'x'"},
        Refusal{{"--layout", "DIR/none.json"}, "cannot read the file"},
        Refusal{{"--layout", "DIR/bad.json"}, "not valid JSON"},
        Refusal{{"--layout", "DIR/deep.json"}, "nested too deeply"},
        Refusal{{"--layout", "DIR/latin1.json"}, "not UTF-8 (at byte 27)"},
        Refusal{{"--layout", "DIR/other.json"}, "not a carvelle layout (at format)"},
        Refusal{{"--layout", "DIR/pages.json"}, "the page list '4-2' cannot be read (at sets[1]"},
        Refusal{{"--layout", "DIR/newer.json"}, "a layout of version 3, newer than"},
        Refusal{{"--layout", "DIR/none.json", "--vertical", "0.5"}, "--layout cannot be combined"},
        Refusal{{"--save-layout", "IN", "IN"}, "written over the input"},
        Refusal{{"--save-layout", "DIR/x.json", "NOFILES"}, "missing input file"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace carvelle
