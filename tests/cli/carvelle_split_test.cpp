// carvelle-split as a user runs it: usage errors, refusals, failures, the
// options' effect on the output, and the progress display.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/child_process.h"
#include "tests/support/fixtures.h"
#include "tests/support/read_back.h"

namespace carvelle {
namespace {

using fixtures::doc_of;
using fixtures::page_of;

namespace fs = std::filesystem;
using testing_support::ChildResult;
using testing_support::kLandscapeA4;
using testing_support::kPortraitA4;
using testing_support::lines_of;
using testing_support::PageSize;
using testing_support::ReadBack;

// Sizes of output pages on the default paper, kept short for the tables of expected pages below.
const PageSize P = kPortraitA4;
const PageSize L = kLandscapeA4;

// A folder with a three-page portrait input ("in.pdf"); "IN" and "OUT" in
// argument lists stand for the input and for "out.pdf" in that folder.
class Split : public ::testing::Test {
  protected:
    // Three pages of 200 x 300 with the default single cut give six regions, numbered 0 to 5
    // through the whole document. The --page and --skip cases below depend on these counts.
    void SetUp() override {
        fixtures::write_pdf(dir.file("in.pdf"),
                            doc_of({page_of(200, 300), page_of(200, 300), page_of(200, 300)}));
    }

    // Only an argument that is exactly "IN" or "OUT" is replaced, so full paths and option values
    // pass through as they are. `terminal` makes the child see its standard error as a terminal,
    // which is what turns the progress display on.
    ChildResult run(std::vector<std::string> args, bool terminal = false) {
        for (std::string& a : args) {
            if (a == "IN") a = dir.file("in.pdf").string();
            if (a == "OUT") a = dir.file("out.pdf").string();
        }
        testing_support::ChildOptions options;
        options.stderr_is_terminal = terminal;
        return testing_support::run_child(CARVELLE_SPLIT_PATH, args, scratch.path(), options);
    }

    fixtures::TempDir dir{"split"};
    // Kept apart from dir, whose entries the tests compare as a whole to catch stray files.
    fixtures::TempDir scratch{"split-streams"};
};

// ---------------------------------------------------------------------------

struct UsageCase {
    // The complete argument list, with IN and OUT written out, so that a case can leave them out
    // or put an option after them.
    std::vector<std::string> args;
    std::string reason;  // part of the one-line reason
};

// Building on Split gives each case its own folder with a new in.pdf.
class SplitUsage : public Split, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(SplitUsage, ExitsWithTwoAndWritesNothing) {
    const UsageCase& c = GetParam();
    const ChildResult r = run(c.args);

    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    // A usage error is two lines: the reason, then the pointer to --help. Failures while running,
    // tested further down, print the reason alone.
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("carvelle-split: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Try 'carvelle-split --help'.");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.pdf"});
}

// Several cases sit right at a limit. The input has 3 pages and regions 0 to 5, so --page 4 and
// --skip 6 are the first values out of range. A margin of 105 mm on both sides uses up the 210 mm
// width of A4, and 2 * 75 = 150 mm is more than the 148 mm of A5. 1e999 is too large for a double
// and is reported as not a number. Test names are built from the index, because gtest allows no
// punctuation in them.
INSTANTIATE_TEST_SUITE_P(
    Cli, SplitUsage,
    ::testing::Values(UsageCase{{}, "missing input or output file"},
                      UsageCase{{"IN"}, "missing input or output file"},
                      UsageCase{{"IN", "OUT", "extra.pdf"}, "unexpected argument 'extra.pdf'"},
                      UsageCase{{"--bogus", "IN", "OUT"}, "unknown option --bogus"},
                      UsageCase{{"--horizontal", "1.5", "IN", "OUT"}, "strictly between 0 and 1"},
                      UsageCase{{"--horizontal", "0", "IN", "OUT"}, "strictly between 0 and 1"},
                      UsageCase{{"--vertical", "0.5,", "IN", "OUT"}, "not a number"},
                      UsageCase{{"--vertical=abc", "IN", "OUT"}, "not a number: 'abc'"},
                      UsageCase{{"IN", "OUT", "--horizontal"}, "--horizontal needs a value"},
                      UsageCase{{"--page", "0", "IN", "OUT"}, "must be at least 1"},
                      UsageCase{{"--page", "two", "IN", "OUT"}, "not an integer"},
                      UsageCase{{"--skip", "1,-1", "IN", "OUT"}, "must be at least 0"},
                      UsageCase{{"--quiet=yes", "IN", "OUT"}, "--quiet takes no value"},
                      UsageCase{{"--page", "4", "IN", "OUT"}, "the document has 3 page(s)"},
                      UsageCase{{"--skip", "6", "IN", "OUT"}, "the document has 6 region(s)"},
                      // Paper, margin and order.
                      UsageCase{{"--paper", "a6", "IN", "OUT"}, "--paper: unknown paper 'a6'"},
                      UsageCase{{"--paper", "x297", "IN", "OUT"}, "unknown paper"},
                      UsageCase{{"--paper", "210x", "IN", "OUT"}, "not a number: ''"},
                      UsageCase{{"--paper", "210x29y", "IN", "OUT"}, "not a number: '29y'"},
                      UsageCase{{"--paper", "5x297", "IN", "OUT"}, "at least 10 mm"},
                      UsageCase{{"--paper", "210x5001", "IN", "OUT"}, "at most 5000 mm"},
                      UsageCase{{"--margin", "-3", "IN", "OUT"},
                                "--margin: -3 must not be negative"},
                      UsageCase{{"--margin", "1e999", "IN", "OUT"}, "--margin: not a number"},
                      UsageCase{{"--margin", "105", "IN", "OUT"}, "leave no room on the paper"},
                      UsageCase{{"--paper=a5", "--margin=75", "IN", "OUT"}, "leave no room"},
                      UsageCase{{"--order", "RTL", "IN", "OUT"}, "--order: unknown order 'RTL'"},
                      UsageCase{{"--order", "booklets", "IN", "OUT"}, "unknown order"},
                      // Overlap and trim.
                      UsageCase{{"--overlap", "-2", "IN", "OUT"},
                                "--overlap: -2 must not be negative"},
                      UsageCase{{"--overlap", "5mm", "IN", "OUT"}, "--overlap: not a number"},
                      UsageCase{{"--overlap=6000", "IN", "OUT"}, "--overlap: must be at most"},
                      UsageCase{{"--trim=yes", "IN", "OUT"}, "--trim takes no value"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Split, RefusesToWriteOverItsInput) {
    // The folder has to exist for the path through sub/.. to lead back to in.pdf.
    fs::create_directory(dir.file("sub"));
    const std::string d = dir.path().string();
    const auto before = fixtures::read_bytes(dir.file("in.pdf"));
    // Four spellings of one file. Comparing the paths as plain text would miss the last three and
    // let the input be overwritten.
    for (const std::string& output :
         {d + "/in.pdf", d + "/sub/../in.pdf", d + "/./in.pdf", d + "//in.pdf"}) {
        const ChildResult r = run({"IN", output});
        EXPECT_EQ(r.exit_code, 2) << output;
        EXPECT_NE(r.err.find("the output file is the input file"), std::string::npos) << r.err;
    }
    // The exit code alone would not show that the input was left untouched, so its bytes are
    // compared with those read before the runs.
    EXPECT_EQ(fixtures::read_bytes(dir.file("in.pdf")), before);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf", "sub"}));
}

// ---------------------------------------------------------------------------

TEST_F(Split, FailuresExitWithOneAndLeaveNoFile) {
    fixtures::write_random_bytes(dir.file("noise.pdf"), 3000, 3);
    fixtures::write_encrypted_pdf(dir.file("locked.pdf"), doc_of({page_of(200, 300)}), "pw",
                                  "owner");
    // A folder that has the output's name: the program can neither write to it nor may it remove
    // it.
    fs::create_directory(dir.file("taken.pdf"));
    const std::string d = dir.path().string();
    struct Case {
        std::string input, output;
    };
    // Three inputs that cannot be opened (missing, not a PDF, locked without a password given),
    // then two outputs that cannot be written. Each pair has one bad side only, so the failure can
    // come from nowhere else.
    for (const Case& c : std::vector<Case>{{d + "/missing.pdf", "OUT"},
                                           {d + "/noise.pdf", "OUT"},
                                           {d + "/locked.pdf", "OUT"},
                                           {"IN", d + "/no-such-folder/out.pdf"},
                                           {"IN", d + "/taken.pdf"}}) {
        const ChildResult r = run({c.input, c.output});
        EXPECT_EQ(r.exit_code, 1) << c.input << " -> " << c.output;
        const std::vector<std::string> lines = lines_of(r.err);
        // A single line, without the --help pointer: the command was well formed and the work
        // failed.
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("carvelle-split: ", 0), 0u) << lines[0];
        // Some reason must follow the prefix; its wording is left open here.
        EXPECT_GT(lines[0].size(), std::string("carvelle-split: ").size());
    }
    // The list is exact, so a partly written output or a leftover temporary file would show up.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"in.pdf", "locked.pdf", "noise.pdf", "taken.pdf"}));
    EXPECT_TRUE(fs::is_empty(dir.file("taken.pdf")));
}

// An encrypted input: the password opens it from the command line or from
// the first line of a file; a missing or wrong one is one line, exit 1 and
// no output.
TEST_F(Split, PasswordFromTheCommandLineOrAFile) {
    // Replaces the three-page input with a single locked page, which is why a success below gives
    // two output pages. The user password and the owner password are both expected to open it. The
    // space in the user password checks that it is taken whole.
    fixtures::write_encrypted_pdf(dir.file("in.pdf"), doc_of({page_of(200, 300)}), "s3cret pw",
                                  "owner");
    const std::string pw_file = dir.file("pw.txt").string();
    const std::string bad_file = dir.file("bad.txt").string();
    {
        // The first line ends in CR LF and another line follows, so the reader must drop both end
        // characters and ignore the rest. Binary mode keeps those bytes as written on every
        // platform. The temporary streams close at the end of their statements, so the files are
        // complete before the child runs.
        std::ofstream(pw_file, std::ios::binary) << "s3cret pw\r\nsecond line\n";
        std::ofstream(bad_file, std::ios::binary) << "nope\n";
    }
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        // Left empty for the successes, which must print nothing.
        std::string line;  // part of the one line on standard error
    } cases[] = {
        {{"--password", "s3cret pw"}, 0, ""},
        {{"--password=owner"}, 0, ""},
        {{"--password-file", pw_file}, 0, ""},
        {{},
         1,
         "the document is encrypted and needs a password (give it with --password or "
         "--password-file)"},
        {{"--password", "s3cret"}, 1, "wrong password: the document cannot be opened"},
        {{"--password-file", bad_file}, 1, "wrong password: the document cannot be opened"},
        {{"--password-file", dir.file("none.txt").string()}, 1, "cannot read the password file"},
        {{"--password", "a", "--password-file", pw_file}, 2, "not both"},
    };
    // The refusals include "s3cret", the beginning of the right password, so a partial match must
    // not open the document. Giving both password options is a usage error with exit 2, while a
    // wrong, missing or unreadable password exits with 1.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"IN", "OUT"});
        const ChildResult r = run(args);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.exit_code, c.exit_code);
        if (c.exit_code == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_sizes(), (std::vector<PageSize>{L, L}));
            // Removed so that the later cases, which expect no out.pdf, do not find the one from
            // this run.
            fs::remove(dir.file("out.pdf"));
            continue;
        }
        EXPECT_NE(lines_of(r.err)[0].find(c.line), std::string::npos);
        // The usage error with exit 2 has the --help pointer as a second line, so the count is
        // checked for failures only.
        if (c.exit_code == 1) {
            EXPECT_EQ(lines_of(r.err).size(), 1u);
        }
        // The password itself is never echoed.
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir.file("out.pdf")));
    }
}

TEST_F(Split, NothingToExportExitsWithOneAndWritesNothing) {
    // Each number is in range, so this passes the usage checks, unlike --skip 6. That nothing is
    // left only shows once all six regions are skipped, hence exit 1 and not 2.
    const ChildResult r = run({"--skip", "0,1,2,3,4,5", "IN", "OUT"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(lines_of(r.err), (std::vector<std::string>{"carvelle-split: no region to export"}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.pdf"});
}

TEST_F(Split, HelpAndVersion) {
    const ChildResult help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // Help that was asked for goes to standard output and counts as success. Only the first line
    // is compared, so the option list can change freely.
    EXPECT_EQ(help.out.rfind("Usage: carvelle-split [options] INPUT.pdf OUTPUT.pdf\n", 0), 0u);
    EXPECT_EQ(help.err, "");

    const ChildResult version = run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string("carvelle-split ") + CARVELLE_VERSION + "\n");
}

// ---------------------------------------------------------------------------

struct OptionCase {
    std::vector<std::string> args;
    // One entry per output page, in output order, so the comparison checks the number of pages as
    // well as their sizes.
    std::vector<PageSize> expected;
};

class SplitOptions : public Split, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(SplitOptions, ShapeTheOutput) {
    const OptionCase& c = GetParam();
    std::vector<std::string> args = c.args;
    args.push_back("IN");
    args.push_back("OUT");
    const ChildResult r = run(args);

    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The child's standard error is not a terminal here, so even the cases without --quiet must
    // stay silent.
    EXPECT_EQ(r.err, "");  // no progress when standard error is not a terminal
    EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_sizes(), c.expected);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf", "out.pdf"}));
}

// Halves of 200 x 150 are landscape and turn the paper; --no-auto-rotate keeps it upright. Region
// numbers run through the whole document: page 3 owns 4 and 5, so skipping 4 leaves one. A line at
// 0.05 cuts strips 10 wide, which are dropped unless --no-filter is given: 3 pages against 6. With
// --paper source the page takes the region's size, and a margin of 25.4 mm adds 72 points per
// side: 200 + 144 = 344 by 150 + 144 = 294. Paper names ignore case, while --order refuses "RTL".
INSTANTIATE_TEST_SUITE_P(
    Cli, SplitOptions,
    ::testing::Values(
        // The portrait first page chooses one horizontal line at the middle.
        OptionCase{{}, std::vector<PageSize>(6, L)}, OptionCase{{"--page", "2"}, {L, L}},
        OptionCase{{"--no-auto-rotate"}, std::vector<PageSize>(6, P)},
        OptionCase{{"--vertical", "0.5"}, std::vector<PageSize>(6, P)},
        OptionCase{{"--horizontal=0.5", "--vertical", "0.5"}, std::vector<PageSize>(12, P)},
        OptionCase{{"--skip", "1,4"}, std::vector<PageSize>(4, L)},
        OptionCase{{"--page", "3", "--skip", "4"}, {L}},
        OptionCase{{"--vertical", "0.05"}, std::vector<PageSize>(3, P)},
        OptionCase{{"--vertical", "0.05", "--no-filter"}, std::vector<PageSize>(6, P)},
        OptionCase{{"--horizontal", "0.25, 0.75", "--quiet"}, std::vector<PageSize>(9, L)},
        OptionCase{{"--strip-outside"}, std::vector<PageSize>(6, L)},
        OptionCase{{"--paper", "letter"}, std::vector<PageSize>(6, {792, 612})},
        OptionCase{{"--paper", "LEGAL", "--no-auto-rotate"}, std::vector<PageSize>(6, {612, 1008})},
        OptionCase{{"--paper", "a3", "--margin", "20"}, std::vector<PageSize>(6, {1191, 842})},
        OptionCase{{"--paper=source", "--vertical", "0.5"}, std::vector<PageSize>(6, {100, 300})},
        OptionCase{{"--paper", "source", "--margin", "25.4", "--page", "1"},
                   {{344, 294}, {344, 294}}},
        OptionCase{{"--order", "rtl"}, std::vector<PageSize>(6, L)}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Split, BookletThatCannotBeOrderedExitsWithOneAndWritesNothing) {
    // Three spreads give six halves: not a multiple of 4. A grid is no booklet.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--order", "booklet", "--vertical", "0.5", "IN", "OUT"},
          std::vector<std::string>{"--order", "booklet", "--vertical", "0.5", "--horizontal", "0.5",
                                   "IN", "OUT"}}) {
        const ChildResult r = run(args);
        // Exit 1 and not 2: the options are valid in themselves, but the regions they produce
        // cannot be arranged as a booklet.
        EXPECT_EQ(r.exit_code, 1);
        const std::vector<std::string> lines = lines_of(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find("booklet order needs"), std::string::npos) << lines[0];
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.pdf"});
    }
}

TEST_F(Split, ALandscapeFirstPageChoosesAVerticalLine) {
    // The second page is portrait on purpose. The vertical line makes it two halves of 100 x 300,
    // which land on portrait paper; a line chosen for that page alone would be horizontal and give
    // landscape ones. Four portrait pages therefore show that the first page decides for the whole
    // document.
    fixtures::write_pdf(dir.file("in.pdf"), doc_of({page_of(300, 200), page_of(200, 300)}));
    ASSERT_EQ(run({"IN", "OUT"}).exit_code, 0);
    EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_sizes(), (std::vector<PageSize>{P, P, P, P}));
}

TEST_F(Split, ForceFitFillsThePage) {
    // The same page is exported twice, with --force-fit as the only difference, so the two
    // pictures can be compared at one point.
    ASSERT_EQ(run({"--page", "1", "IN", "OUT"}).exit_code, 0);
    ASSERT_EQ(run({"--page", "1", "--force-fit", "IN", dir.file("fit.pdf").string()}).exit_code, 0);
    // Scaled to the 595 point height of landscape A4, a half is about 793 wide on a page of 842.
    // That leaves some 24 points, nearly 3 % of the width, on each side, so a sample at 1 % falls
    // in the margin. Stretched to fit, the same point shows the grey of the page.
    ReadBack kept(dir.file("out.pdf"));
    ReadBack fitted(dir.file("fit.pdf"));
    // The halves are 200 x 150: kept proportions leave white margins left and right.
    EXPECT_TRUE(fixtures::is_colour(testing_support::pixel_at_fraction(kept.render(0), 0.01, 0.5),
                                    fixtures::kWhite));
    EXPECT_TRUE(fixtures::is_colour(testing_support::pixel_at_fraction(fitted.render(0), 0.01, 0.5),
                                    fixtures::kGrey));
}

TEST_F(Split, ReplacesAnExistingOutput) {
    // The old file is not a PDF, so reading six pages back from it proves that it was replaced and
    // not added to.
    fixtures::write_random_bytes(dir.file("out.pdf"), 500, 9);
    ASSERT_EQ(run({"IN", "OUT"}).exit_code, 0);
    EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_count(), 6);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf", "out.pdf"}));
}

TEST_F(Split, ShowsProgressOnlyOnATerminal) {
    // Progress belongs on standard error, so standard output stays empty even while it is shown.
    const ChildResult shown = run({"IN", "OUT"}, /*terminal=*/true);
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_EQ(shown.out, "");
    // The state after the last page: three pages done, two slices from each. Only this text is
    // searched for, since the display may print other steps before it.
    EXPECT_NE(shown.err.find("page 3 (3/3), 6 slice(s)"), std::string::npos) << shown.err;

    // --quiet wins over the terminal: the same run prints nothing at all.
    const ChildResult quiet = run({"--quiet", "IN", "OUT"}, /*terminal=*/true);
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace carvelle
