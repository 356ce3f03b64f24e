// carvelle-split --output-dir: many inputs cut with the same options, some
// at once, one line per file and a summary; the refusals of a batch that
// cannot run.
#include <gtest/gtest.h>

#include <algorithm>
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
using testing_support::lines_of;
using testing_support::ReadBack;

// In "in/": a.pdf (3 pages), b.pdf (6 pages), noise.pdf (not a PDF); "out/"
// is empty. "DIR/x" in argument lists stands for the file x of the folder.
class Batch : public ::testing::Test {
  protected:
    // in/ holds two readable inputs and one that cannot be opened, so a batch can mix success and
    // failure. The page counts differ (3 and 6), so the outputs cannot be mistaken for each other.
    void SetUp() override {
        fs::create_directories(dir.file("in"));
        fs::create_directories(dir.file("out"));
        fixtures::write_pdf(dir.file("in/a.pdf"),
                            doc_of(std::vector<fixtures::FixturePage>(3, page_of(200, 300))));
        fixtures::write_pdf(dir.file("in/b.pdf"),
                            doc_of(std::vector<fixtures::FixturePage>(6, page_of(400, 300))));
        fixtures::write_random_bytes(dir.file("in/noise.pdf"), 3000, 7);
    }

    // The arguments come by value, so rewriting them leaves the caller's table alone. Only a
    // leading "DIR/" is replaced: "DIR/in/a.pdf" loses four characters and becomes in/a.pdf below
    // the test folder. "--output-dir=DIR/out" would pass through unchanged, so the folder has to
    // be an argument of its own.
    ChildResult run(std::vector<std::string> args) {
        for (std::string& a : args)
            if (a.rfind("DIR/", 0) == 0) a = dir.file(a.substr(4)).string();
        return testing_support::run_child(CARVELLE_SPLIT_PATH, args, scratch.path());
    }

    std::string path(const std::string& name) { return dir.file(name).string(); }

    fixtures::TempDir dir{"batch"};
    // Handed to run_child apart from dir, because the tests compare the exact contents of dir and
    // its subfolders.
    fixtures::TempDir scratch{"batch-streams"};
};

TEST_F(Batch, CutsEveryInputAndGoesOnPastAFailure) {
    // The unreadable file stands between the two good ones, so b.pdf in the output shows that the
    // batch went on after the failure.
    const ChildResult r =
        run({"--output-dir", "DIR/out", "--jobs", "2", "--vertical", "0.5", "--on", "1", "--whole",
             "DIR/in/a.pdf", "DIR/in/noise.pdf", "DIR/in/b.pdf"});
    // One failed input is enough for exit 1, even though the other two were written.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "out"}));
    EXPECT_EQ(fixtures::folder_entries(dir.file("out")),
              (std::vector<std::string>{"a.pdf", "b.pdf"}));
    // One page stays whole and the others give two halves each: 1 + 2 * 2 = 5 here, 1 + 5 * 2 = 11
    // for b.pdf. The report lines below must give the same counts.
    EXPECT_EQ(ReadBack(dir.file("out/a.pdf")).page_count(), 1 + 2 * 2);
    EXPECT_EQ(ReadBack(dir.file("out/b.pdf")).page_count(), 1 + 5 * 2);

    // One line per file, in the order they end.
    std::vector<std::string> lines = lines_of(r.out);
    // With two jobs the finishing order can vary. Each line starts with its input path, so sorting
    // gives a, b, noise.
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], path("in/a.pdf") + ": 5 page(s) written to " + path("out/a.pdf"));
    EXPECT_EQ(lines[1], path("in/b.pdf") + ": 11 page(s) written to " + path("out/b.pdf"));
    // Only the start of the line is compared; the reason after "failed: " is left open.
    EXPECT_EQ(lines[2].rfind(path("in/noise.pdf") + ": failed: ", 0), 0u) << lines[2];
    // The summary goes to standard error, apart from the lines per file on standard output.
    EXPECT_EQ(lines_of(r.err),
              std::vector<std::string>{"carvelle-split: 2 file(s) written, 1 failed"});
}

TEST_F(Batch, AProblemOfOneDocumentFailsThatFileOnly) {
    // Page 5 is past the end of a.pdf but not of b.pdf.
    const ChildResult r =
        run({"--quiet", "--output-dir", "DIR/out", "--pages", "5", "DIR/in/a.pdf", "DIR/in/b.pdf"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(fixtures::folder_entries(dir.file("out")), std::vector<std::string>{"b.pdf"});
    // Only page 5 is selected, and the default single cut makes two pages of it.
    EXPECT_EQ(ReadBack(dir.file("out/b.pdf")).page_count(), 2);
    EXPECT_NE(r.out.find(path("in/a.pdf") + ": failed: --pages 5: page 5 is past the end"),
              std::string::npos)
        << r.out;
    // --quiet drops the summary but keeps the lines per file, failures included.
    EXPECT_EQ(r.err, "");

    const ChildResult ok = run({"--quiet", "--output-dir", "DIR/out", "DIR/in/a.pdf"});
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_EQ(lines_of(ok.out).size(), 1u);
}

TEST_F(Batch, ABatchThatCannotRunWritesNothing) {
    // A second a.pdf in another folder: both inputs would end up as out/a.pdf.
    fs::create_directories(dir.file("other"));
    fixtures::write_pdf(dir.file("other/a.pdf"), doc_of({page_of(200, 300)}));
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // The first case aims the output folder at the input's own folder, so b.pdf would replace
    // itself. The second reaches in/a.pdf by way of out/.., and clashes with other/a.pdf by file
    // name alone.
    const Case cases[] = {
        {{"--output-dir", "DIR/in", "DIR/in/b.pdf"}, "would be written over the input"},
        {{"--output-dir", "DIR/out", "DIR/out/../in/a.pdf", "DIR/other/a.pdf"},
         "would both be written to"},
        {{"--output-dir", "DIR/none", "DIR/in/a.pdf"}, "not a folder"},
        {{"--output-dir", "DIR/in/a.pdf", "DIR/in/b.pdf"}, "not a folder"},
        {{"--output-dir", "DIR/out"}, "missing input file"},
        {{"--jobs", "2", "DIR/in/a.pdf", "DIR/out/a.pdf"}, "--jobs needs --output-dir"},
        {{"--output-dir", "DIR/out", "--jobs", "0", "DIR/in/a.pdf"}, "must be at least 1"},
        {{"--output-dir", "DIR/out", "--save-layout", "DIR/l.json", "DIR/in/a.pdf"},
         "--save-layout cannot be combined with --output-dir"},
        {{"--detect", "--output-dir", "DIR/out", "DIR/in/a.pdf"},
         "--detect cannot be combined with --output-dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const ChildResult r = run(c.args);
        // Exit 2 means that the batch was refused as a whole; a file that fails during a batch
        // gives 1.
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(lines_of(r.err).size(), 2u) << r.err;
        EXPECT_NE(lines_of(r.err)[0].find(c.reason), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(dir.file("out")));
        // The input folder is checked too, since the first case names it as the output folder.
        EXPECT_EQ(fixtures::folder_entries(dir.file("in")),
                  (std::vector<std::string>{"a.pdf", "b.pdf", "noise.pdf"}));
    }
}

}  // namespace
}  // namespace carvelle
