// carvelle-split --detect and --auto: the gutters of multi-up sheets as cut
// lines, printed or used for the export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/child_process.h"
#include "tests/support/multi_up_fixture.h"
#include "tests/support/read_back.h"

namespace carvelle {
namespace {

using testing_support::ChildResult;

// Runs the real carvelle-split program on small generated sheets and checks its exit status, its
// streams and the pages it writes. SetUp puts the input documents into `dir` before each test;
// `run` turns bare file names into paths there and starts the child, whose streams are captured
// under `scratch`. `values_of` turns a printed option line back into numbers, so that detected
// positions can be compared with a tolerance. The export test goes the other way and passes the
// printed line back as arguments.
class SplitDetect : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two portrait 2 x 2 sheets and one plain landscape page.
        fixtures::write_pdf(
            dir.file("grid.pdf"),
            fixtures::multi_up_doc(
                {.width = 595, .height = 842, .vertical = {0.52}, .horizontal = {0.45}}, 2));
        fixtures::write_pdf(dir.file("plain.pdf"), fixtures::multi_up_doc({}, 1));
    }

    ChildResult run(std::vector<std::string> args) {
        // An argument counts as a file name when it has a dot and starts with neither '-' nor '0':
        // "grid.pdf" becomes a path in `dir`, while "0.5" and "--auto" stay as they are. A cut
        // position must therefore be written with its leading zero, and a file name must not start
        // with one.
        for (std::string& a : args)
            if (a.find('.') != std::string::npos && a[0] != '-' && a[0] != '0')
                a = dir.file(a).string();
        return testing_support::run_child(CARVELLE_SPLIT_PATH, args, scratch.path());
    }

    fixtures::TempDir dir{"detect"};
    fixtures::TempDir scratch{"detect-streams"};
};

// The value list of `option` in a line of options ("--vertical 0.52").
std::vector<double> values_of(const std::string& line, const std::string& option) {
    std::istringstream words(line);
    std::string word, list;
    // If the option is absent, `list` stays empty and the result is an empty vector, so callers
    // check the size before they index.
    while (words >> word)
        if (word == option) words >> list;
    std::vector<double> values;
    std::istringstream items(list);
    // Splits at commas: "0.3,0.6" gives 0.3 and 0.6.
    for (std::string item; std::getline(items, item, ',');)
        values.push_back(std::atof(item.c_str()));
    return values;
}

TEST_F(SplitDetect, DetectPrintsTheOptionsThatLayTheGutters) {
    const ChildResult grid = run({"--detect", "grid.pdf"});
    ASSERT_EQ(grid.exit_code, 0) << grid.err;
    const std::vector<std::string> lines = testing_support::lines_of(grid.out);
    ASSERT_EQ(lines.size(), 1u) << grid.out;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("--horizontal ", 0), 0u) << lines[0];
    const std::vector<double> h = values_of(lines[0], "--horizontal");
    const std::vector<double> v = values_of(lines[0], "--vertical");
    ASSERT_EQ(h.size(), 1u);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(h[0], 0.45, 0.01);
    EXPECT_NEAR(v[0], 0.52, 0.01);

    const ChildResult plain = run({"--detect", "plain.pdf"});
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(plain.out, "nothing found\n");
}

TEST_F(SplitDetect, AutoExportsTheDetectedLayout) {
    const ChildResult detected = run({"--detect", "grid.pdf"});
    ASSERT_EQ(detected.exit_code, 0);
    // --auto writes what the printed options write: four regions a page.
    ChildResult automatic = run({"--auto", "grid.pdf", "auto.pdf"});
    ASSERT_EQ(automatic.exit_code, 0) << automatic.err;
    std::vector<std::string> args;
    // at(0) throws when nothing was printed, which fails the test instead of reading past the end.
    std::istringstream words(testing_support::lines_of(detected.out).at(0));
    for (std::string word; words >> word;) args.push_back(word);
    args.insert(args.end(), {"grid.pdf", "explicit.pdf"});
    ASSERT_EQ(run(args).exit_code, 0);
    testing_support::ReadBack auto_pdf(dir.file("auto.pdf"));
    testing_support::ReadBack explicit_pdf(dir.file("explicit.pdf"));
    // Two sheets of 2 x 2 regions give 8 pages.
    EXPECT_EQ(auto_pdf.page_count(), 8);
    // The count alone would also match cuts in the wrong places; the sizes depend on where the
    // cuts lie.
    EXPECT_EQ(auto_pdf.page_sizes(), explicit_pdf.page_sizes());

    // Nothing found: the default layout (one vertical line on a landscape page).
    automatic = run({"--auto", "plain.pdf", "plain-out.pdf"});
    ASSERT_EQ(automatic.exit_code, 0) << automatic.err;
    EXPECT_NE(automatic.err.find("no gutters found"), std::string::npos);
    EXPECT_EQ(testing_support::ReadBack(dir.file("plain-out.pdf")).page_count(), 2);
}

// A book whose pages differ: a cover, spreads whose gutter drifts from 40 %
// to 60 %, a back cover. Every page is looked at: --detect prints page sets
// (the covers whole, each spread at its own gutter), and exporting with the
// printed options gives what --auto gives: every source page one output page.
TEST_F(SplitDetect, ADriftingBookGetsPageSetsThatDetectPrintsAndAutoLays) {
    fixtures::FixtureDoc book;
    book.pages.push_back(fixtures::multi_up_page({.width = 421, .height = 595}));
    for (int i = 0; i < 16; ++i)
        book.pages.push_back(fixtures::multi_up_page({.vertical = {0.40 + 0.20 * i / 15}}));
    book.pages.push_back(fixtures::multi_up_page({.width = 421, .height = 595}));
    fixtures::write_pdf(dir.file("book.pdf"), book);

    const ChildResult detected = run({"--detect", "book.pdf"});
    ASSERT_EQ(detected.exit_code, 0) << detected.err;
    const std::string line = testing_support::lines_of(detected.out).at(0);
    EXPECT_NE(line.find("--on 1,last --whole"), std::string::npos) << line;
    EXPECT_NE(line.find("--on "), std::string::npos) << line;

    ASSERT_EQ(run({"--auto", "book.pdf", "auto.pdf"}).exit_code, 0);
    std::vector<std::string> args;
    std::istringstream words(line);
    for (std::string word; words >> word;) args.push_back(word);
    args.insert(args.end(), {"book.pdf", "explicit.pdf"});
    ASSERT_EQ(run(args).exit_code, 0);
    testing_support::ReadBack auto_pdf(dir.file("auto.pdf"));
    EXPECT_EQ(auto_pdf.page_count(), 2 + 2 * 16);
    EXPECT_EQ(auto_pdf.page_sizes(),
              testing_support::ReadBack(dir.file("explicit.pdf")).page_sizes());
}

// A damaged file whose first page, once drawn, makes MuPDF repair it into a
// page tree without pages; copying its pages as they are works. Detection
// draws pages: it must neither change what is exported nor fail the export.
TEST_F(SplitDetect, AutoNeverBreaksAnExportThatWorksWithoutIt) {
    const std::string input = std::string(CARVELLE_PDF_TEST_DATA) +
                              "/fuzz-leak-cc0dadc1c48fe50b01231269dc79b850b7193a05.pdf";
    const ChildResult plain = run({input, dir.file("plain-out.pdf").string()});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    const ChildResult detected = run({"--auto", input, dir.file("auto-out.pdf").string()});
    EXPECT_EQ(detected.exit_code, 0) << detected.err;
    EXPECT_NE(detected.err.find("using the default layout"), std::string::npos) << detected.err;
    EXPECT_EQ(testing_support::ReadBack(dir.file("auto-out.pdf")).page_sizes(),
              testing_support::ReadBack(dir.file("plain-out.pdf")).page_sizes());
    EXPECT_EQ(run({"--detect", input}).exit_code, 0);
    // The trim draws the pages to measure their content: on a copy of its
    // own, so the export still copies them as they are.
    const ChildResult trimmed = run({"--trim", input, dir.file("trim-out.pdf").string()});
    EXPECT_EQ(trimmed.exit_code, 0) << trimmed.err;
    EXPECT_EQ(testing_support::ReadBack(dir.file("trim-out.pdf")).page_count(),
              testing_support::ReadBack(dir.file("plain-out.pdf")).page_count());
}

TEST_F(SplitDetect, WrongUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // Each reason is matched as a substring, so a shortened message is enough.
    const Case cases[] = {
        {{"--auto", "--vertical", "0.5", "grid.pdf", "out.pdf"},
         "--auto cannot be combined with --horizontal or --vertical"},
        {{"--horizontal", "0.3", "--auto", "grid.pdf", "out.pdf"}, "--auto cannot be combined"},
        {{"--detect", "--vertical", "0.5", "grid.pdf"}, "--detect cannot be combined"},
        {{"--detect", "--auto", "grid.pdf"}, "--detect cannot be combined with --auto"},
        {{"--detect", "grid.pdf", "out.pdf"}, "unexpected argument"},
        {{"--detect"}, "missing input file"},
        {{"--auto", "grid.pdf"}, "missing input or output file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // `run` rewrites its own copy, so the trace shows the arguments as listed above.
        const ChildResult result = run(c.args);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty());
    }
    // A file that cannot be opened is a failure, not a usage error.
    EXPECT_EQ(run({"--detect", "missing.pdf"}).exit_code, 1);
}

}  // namespace
}  // namespace carvelle
