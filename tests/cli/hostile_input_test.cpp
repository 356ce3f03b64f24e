// carvelle-split against damaged and hostile input: every case ends either
// with exit status 1, one line on standard error and no file written, or with
// exit status 0 and an output of the right number of pages. Never a crash, a
// partial output or a temporary file left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "pdf/output_document.h"
#include "tests/cli/child_process.h"
#include "tests/support/fixtures.h"
#include "tests/support/read_back.h"

namespace carvelle {
namespace {

using fixtures::doc_of;
using fixtures::page_of;
using fixtures::with_crop;

namespace fs = std::filesystem;
using fixtures::FixtureDoc;
using fixtures::FixturePage;
using testing_support::ChildResult;
using testing_support::lines_of;
using testing_support::ReadBack;

// As an expected page count: the run must be refused (exit status 1).
constexpr int kRefused = -1;

// Checks the outcome of one run that wrote (or should have refused to write)
// `output` in `folder`, which held only `input_name` before.
void expect_clean_outcome(const ChildResult& r, int expected_pages, const fs::path& folder,
                          const std::string& input_name, const fs::path& output,
                          const std::string& refusal = "") {
    ASSERT_EQ(r.signal, 0) << "killed by signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> expected_entries{input_name};
    if (expected_pages == kRefused) {
        EXPECT_EQ(r.exit_code, 1) << r.err;
        const std::vector<std::string> lines = lines_of(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("carvelle-split: ", 0), 0u) << lines[0];
        EXPECT_GT(lines[0].size(), std::string("carvelle-split: ").size());
        if (!refusal.empty()) {
            EXPECT_NE(lines[0].find(refusal), std::string::npos) << lines[0];
        }
    } else {
        ASSERT_EQ(r.exit_code, 0) << r.err;
        if (refusal.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            // A notice: one line on standard error.
            const std::vector<std::string> lines = lines_of(r.err);
            ASSERT_EQ(lines.size(), 1u) << r.err;
            EXPECT_NE(lines[0].find(refusal), std::string::npos) << lines[0];
        }
        ReadBack result(output);
        EXPECT_EQ(result.page_count(), expected_pages);
        expected_entries.push_back(output.filename().string());
        std::sort(expected_entries.begin(), expected_entries.end());
    }
    // No partial output, no temporary file.
    EXPECT_EQ(fixtures::folder_entries(folder), expected_entries);
}

class HostileInput : public ::testing::Test {
  protected:
    ChildResult split(const fs::path& input, const fs::path& output) {
        return testing_support::run_child(CARVELLE_SPLIT_PATH, {input.string(), output.string()},
                                          scratch.path());
    }

    fixtures::TempDir dir{"hostile"};
    fixtures::TempDir scratch{"hostile-streams"};
};

// ---------------------------------------------------------------------------
// Damaged files and pages with extreme boxes. The default layout applies: a
// portrait (or square) first page is cut once across, a landscape one once
// down, so a normal page gives two output pages.

struct InputCase {
    std::string name;
    std::function<void(const fs::path&)> write;
    int expected_pages;   // kRefused: exit 1
    std::string refusal;  // part of the one-line reason, when known (for a
                          // written file: of the one notice line it must give)
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedInput : public HostileInput, public ::testing::WithParamInterface<InputCase> {};

TEST_P(DamagedInput, EndsCleanly) {
    const InputCase& c = GetParam();
    const fs::path input = dir.file("in.pdf");
    c.write(input);
    const fs::path output = dir.file("out.pdf");
    expect_clean_outcome(split(input, output), c.expected_pages, dir.path(), "in.pdf", output,
                         c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DamagedInput,
    ::testing::Values(
        InputCase{"empty_file", [](const fs::path& p) { fixtures::write_empty_file(p); }, kRefused,
                  ""},
        InputCase{"random_bytes",
                  [](const fs::path& p) { fixtures::write_random_bytes(p, 5000, 11); }, kRefused,
                  "no objects found"},
        InputCase{"zero_pages", [](const fs::path& p) { fixtures::write_pdf(p, FixtureDoc{}); },
                  kRefused, ""},
        InputCase{"user_password",
                  [](const fs::path& p) {
                      fixtures::write_encrypted_pdf(p, doc_of({page_of(200, 300)}), "secret", "o");
                  },
                  kRefused, "the document is encrypted and needs a password"},
        // Only the header survives: nothing to repair from.
        InputCase{"truncated_to_header",
                  [](const fs::path& p) {
                      fixtures::write_truncated_pdf(p, doc_of({page_of(200, 300)}), 0.02);
                  },
                  kRefused, ""},
        // Every object survives, the xref and trailer are gone: MuPDF
        // rebuilds them.
        InputCase{"xref_and_trailer_cut_off",
                  [](const fs::path& p) {
                      fixtures::write_pdf_without_xref(
                          p, doc_of({page_of(200, 300), page_of(200, 300), page_of(200, 300)}));
                  },
                  6, ""},
        InputCase{"empty_password_opens",
                  [](const fs::path& p) {
                      fixtures::write_encrypted_pdf(p, doc_of({page_of(200, 300)}), "", "owner");
                  },
                  2, "the input is encrypted; "},
        // An empty MediaBox counts as US Letter, as MuPDF draws it.
        InputCase{"media_box_without_area",
                  [](const fs::path& p) { fixtures::write_pdf(p, doc_of({page_of(0, 0)})); }, 2,
                  ""},
        // An empty CropBox is ignored: the MediaBox is what shows.
        InputCase{
            "crop_box_without_area",
            [](const fs::path& p) {
                fixtures::write_pdf(p, doc_of({with_crop(page_of(200, 300), {50, 50, 50, 150})}));
            },
            2, ""},
        // A visible box under one point becomes a unit box; its halves are
        // too thin to export: with nothing to export, no file is written.
        InputCase{
            "visible_box_under_a_point",
            [](const fs::path& p) {
                fixtures::write_pdf(p, doc_of({with_crop(page_of(200, 300), {10, 10, 150, 10.5})}));
            },
            kRefused, "no region to export"},
        InputCase{"crop_box_outside_media_box",
                  [](const fs::path& p) {
                      fixtures::write_pdf(
                          p, doc_of({with_crop(page_of(200, 300), {500, 500, 700, 800})}));
                  },
                  kRefused, "no region to export"},
        InputCase{"one_point_page",
                  [](const fs::path& p) {
                      FixturePage tiny = page_of(1, 1);
                      tiny.mark_size = 0;
                      fixtures::write_pdf(p, doc_of({tiny, page_of(200, 300)}));
                  },
                  2, ""},
        // The largest page PDF allows (200 inches square).
        InputCase{"huge_page",
                  [](const fs::path& p) {
                      FixturePage huge = page_of(14400, 14400);
                      huge.mark_size = 2000;
                      fixtures::write_pdf(p, doc_of({huge}));
                  },
                  2, ""}),
    [](const auto& info) { return info.param.name; });

// One page, and a root that claims two billion: the page count cannot pass
// the number of objects, so the export tries the few missing pages at once
// instead of listing two billion pages first. They are left out, named on
// standard output and in the one line of the outcome; the file holds the
// first page's regions and the exit status says that some are missing.
TEST_F(HostileInput, PagesBeyondTheObjectsAreSkippedAndNamed) {
    const fs::path input = dir.file("in.pdf");
    const fs::path output = dir.file("out.pdf");
    std::ofstream(input, std::ios::binary)
        << "%PDF-1.7\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 2000000000 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >> endobj\n"
           "trailer << /Root 1 0 R >>\n%%EOF\n";
    const ChildResult r = split(input, output);
    ASSERT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::vector<std::string> out_lines = lines_of(r.out);
    ASSERT_FALSE(out_lines.empty());
    for (std::size_t i = 0; i < out_lines.size(); ++i) {
        const std::string start = "page " + std::to_string(i + 2) +
                                  " could not be read and was skipped: cannot find page";
        EXPECT_EQ(out_lines[i].rfind(start, 0), 0u) << out_lines[i];
    }
    const std::string pages =
        out_lines.size() == 1 ? "2" : "2-" + std::to_string(out_lines.size() + 1);
    EXPECT_EQ(lines_of(r.err),
              std::vector<std::string>{"carvelle-split: page(s) " + pages +
                                       " could not be read; their regions are missing from " +
                                       output.string()});
    EXPECT_EQ(ReadBack(output).page_count(), 2);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf", "out.pdf"}));
}

// Cut anywhere: whatever MuPDF recovers is exported in full, or the file is
// refused; there is no third outcome.
TEST_F(HostileInput, TruncatedAnywhere) {
    FixtureDoc fixture =
        doc_of({page_of(200, 300), page_of(200, 300), page_of(200, 300), page_of(200, 300)});
    fixture.compress = false;
    const fs::path input = dir.file("in.pdf");
    const fs::path output = dir.file("out.pdf");
    for (double keep : {0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 0.97}) {
        SCOPED_TRACE(keep);
        fixtures::write_truncated_pdf(input, fixture, keep);
        int recovered = 0;
        try {
            recovered =
                pdf::DocumentSlot::open(input.string())->with_open_document([](pdf::Document& d) {
                    return d.page_count();
                });
        } catch (const pdf::PdfError&) {
        }
        const ChildResult r = split(input, output);
        expect_clean_outcome(r, r.exit_code == 0 ? 2 * recovered : kRefused, dir.path(), "in.pdf",
                             output);
        fs::remove(output);
    }
}

// A page whose content decompresses past the decode limit: both regions fail
// with the reason on standard output; with no region placed, no file is
// written, the exit status says it failed and standard error says why (not
// that there was nothing to export).
TEST_F(HostileInput, ContentPastTheDecodeLimit) {
    const fs::path input = dir.file("in.pdf");
    const fs::path output = dir.file("out.pdf");
    fixtures::write_nested_deflate_pdf(input, pdf::kMaxDecodedContent + (1 << 20));
    const ChildResult r = split(input, output);
    ASSERT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(lines_of(r.err),
              std::vector<std::string>{"carvelle-split: none of the 2 region(s) could be placed "
                                       "(page content is larger than 256 MB)"});
    const std::string reason = "export failed: page content is larger than 256 MB";
    EXPECT_EQ(lines_of(r.out), std::vector<std::string>(2, reason));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf"}));
}

// ---------------------------------------------------------------------------

// Several thousand pages, written once for the whole run.
class ManyPages : public HostileInput {
  protected:
    static constexpr int kPages = 3000;

    static void SetUpTestSuite() {
        folder_ = new fixtures::TempDir("many-pages");
        FixturePage small = page_of(60, 90);
        small.mark_size = 10;
        small.background = false;
        fixtures::write_pdf(folder_->file("many.pdf"),
                            doc_of(std::vector<FixturePage>(kPages, small)));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static fixtures::TempDir* folder_;
};

fixtures::TempDir* ManyPages::folder_ = nullptr;

TEST_F(ManyPages, EveryPageIsExported) {
    const fs::path output = dir.file("out.pdf");
    const ChildResult r = split(folder_->file("many.pdf"), output);
    ASSERT_EQ(r.signal, 0) << r.err;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ReadBack result(output);
    EXPECT_EQ(result.page_count(), 2 * kPages);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.pdf"});
}

// ---------------------------------------------------------------------------
// Unusual paths for both the input and the output.

// Decoder bombs: a few kilobytes that declare gigabytes (a JBIG2 content
// stream of 100000 x 100000 pixels, images and fonts a fuzzer found) once
// took 6 to 19 GB and up to a minute. Each run now writes its pages within
// 1 GB of memory, and a page whose content was left out for it is named on
// standard error.
TEST_F(HostileInput, DecoderBombsAreBoundedAndNamed) {
    const std::vector<std::string> plain = {"--horizontal", "0.5"};
    const std::vector<std::string> strip = {"--strip-outside", "--vertical", "0.33,0.66",
                                            "--horizontal", "0.5"};
    const std::vector<std::string> detect = {"--auto"};
    const std::string oom = "fuzz-oom-";
    const struct Case {
        std::string file;
        std::vector<std::string> options;
        int pages;
        bool left_out;  // page 1 named for content left out
    } cases[] = {
        {"pdfjs-bomb_giant.pdf", plain, 2, true},
        {"pdfjs-bomb_giant.pdf", strip, 6, true},
        {"pdfjs-bomb_giant.pdf", detect, 2, true},
        {oom + "3b22f98673384c21195381aa764e5c0abcaed1d4.pdf", strip, 6, false},
        {oom + "3b22f98673384c21195381aa764e5c0abcaed1d4.pdf", detect, 2, false},
        {oom + "5800376ceef3a5cbcbc35b01116fe0354d847069.pdf", strip, 6, true},
        {oom + "5800376ceef3a5cbcbc35b01116fe0354d847069.pdf", detect, 2, false},
        {oom + "7b924b498e13ecf657079dfbaa017a10fa8bdc98.pdf", strip, 6, true},
        {oom + "7b924b498e13ecf657079dfbaa017a10fa8bdc98.pdf", detect, 2, false},
        {oom + "b4fd78b13aedc913ff336561535a79084da181b1.pdf", strip, 6, false},
        {oom + "b4fd78b13aedc913ff336561535a79084da181b1.pdf", detect, 2, false},
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const bool measured = false;  // the sanitizers' own memory swamps the figure
#else
    const bool measured = true;
#endif
    testing_support::ChildOptions options;
    // Only to keep a regression from taking the machine's memory.
    if (measured) options.max_memory = rlim_t{4} << 30;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        const fs::path output = dir.file("out.pdf");
        args.insert(args.end(),
                    {std::string(CARVELLE_PDF_TEST_DATA) + "/" + c.file, output.string()});
        SCOPED_TRACE(c.file + " " + c.options.front());
        const ChildResult r =
            testing_support::run_child(CARVELLE_SPLIT_PATH, args, scratch.path(), options);
        ASSERT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        if (measured) EXPECT_LT(r.peak_kb, 1L << 20);
        std::vector<std::string> notices;
        for (const std::string& line : lines_of(r.err))
            if (line.find("gutters") == std::string::npos) notices.push_back(line);
        if (c.left_out) {
            EXPECT_EQ(notices, (std::vector<std::string>{
                                   "carvelle-split: page 1: content that needs more than 768 MB "
                                   "to decode was left out"}));
        } else {
            EXPECT_TRUE(notices.empty()) << r.err;
        }
        EXPECT_EQ(ReadBack(output).page_count(), c.pages);
        fs::remove(output);
    }
}

TEST_F(HostileInput, NonAsciiPaths) {
    const fs::path folder = dir.path() / fs::path(u8"目录 ü");
    fs::create_directory(folder);
    const fs::path input = folder / fs::path(u8"测试 文件.pdf");
    const fs::path output = folder / fs::path(u8"输出 文件 é.pdf");
    fixtures::write_pdf(input, doc_of({page_of(200, 300), page_of(300, 200)}));
    expect_clean_outcome(split(input, output), 4, folder, input.filename().string(), output);
}

TEST_F(HostileInput, LongPathsWithNamesNearTheLimit) {
    // Ten folders of 200 bytes each (about 2 KB of path) and file names of
    // 250 bytes: the temporary file beside the output must still fit.
    fs::path folder = dir.path();
    for (int depth = 0; depth < 10; ++depth)
        folder /= std::string(200, static_cast<char>('a' + depth));
    fs::create_directories(folder);
    const std::string input_name = std::string(246, 'i') + ".pdf";
    // Multi-byte characters where the temporary name is cut.
    std::string output_name;
    while (output_name.size() < 246) output_name += "段";
    output_name.resize(246 - 246 % 3);
    output_name += ".pdf";
    const fs::path input = folder / input_name;
    const fs::path output =
        folder / fs::path(std::u8string(output_name.begin(), output_name.end()));
    fixtures::write_pdf(input, doc_of({page_of(200, 300)}));
    expect_clean_outcome(split(input, output), 2, folder, input_name, output);
}

}  // namespace
}  // namespace carvelle
