/*
 * Checks that a document layout survives being written as JSON text and read back, both in memory
 * and through a file. Further tests cover the defaults that short forms take, the problem and
 * place reported for refused input, and the limits on size, depth, lines and sets. Most inputs are
 * literal strings, many wrapped by a helper that supplies a valid header so that only the sets
 * vary.
 */
#include "layout/layout_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace carvelle::layout {
namespace {

using Problem = LayoutFileProblem;

// The parse result is not checked here: a text that does not parse would quietly give an empty
// selection, so pass only valid ones.
PageSelection pages(const char* text) {
    return parse_page_selection(text).selection;
}

CutLayout cut(Axis direction, std::vector<double> h, std::vector<double> v, bool grid = false) {
    CutLayout layout;
    layout.direction = direction;
    layout.lines_h = std::move(h);
    layout.lines_v = std::move(v);
    layout.grid = grid;
    return layout;
}

DocumentLayout book() {
    DocumentLayout layout;
    layout.base = cut(Axis::Vertical, {}, {0.45});
    layout.sets = {
        PageSet{pages("even"), cut(Axis::Vertical, {}, {0.55})},
        PageSet{pages("1,last"), CutLayout::whole_page()},
        PageSet{pages("7-9,12-"),
                cut(Axis::Horizontal, {0.1, 0.30000000000000004}, {1.0 / 3}, true)},
    };
    return layout;
}

TEST(LayoutFileTest, RoundTrip) {
    DocumentLayout plain;
    plain.base = cut(Axis::Horizontal, {0.5}, {});
    for (const DocumentLayout& layout : {book(), plain, DocumentLayout{}}) {
        const std::string text = layout_to_text(layout);
        SCOPED_TRACE(text);
        const LayoutFileRead read = parse_layout_text(text);
        ASSERT_TRUE(read.ok()) << static_cast<int>(read.problem) << " " << read.where;
        EXPECT_EQ(read.layout, layout);
    }

    // The process id in the name keeps test processes running at the same time from sharing one
    // file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("layout_file_test_" + std::to_string(::getpid()));
    ASSERT_TRUE(write_layout_file(path, book()));
    const LayoutFileRead read = read_layout_file(path);
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(read.layout, book());
    std::filesystem::remove(path);
    // The file was removed just above, so this read meets a missing path.
    EXPECT_EQ(read_layout_file(path).problem, Problem::Unreadable);
}

TEST(LayoutFileTest, ShortFormsTakeTheirDefaults) {
    // The text opens with a UTF-8 byte order mark and carries an unknown "later" key; neither may
    // stop the read.
    const LayoutFileRead read = parse_layout_text(
        "\xEF\xBB\xBF{\"format\":\"carvelle-layout\",\"version\":1,\"later\":{\"x\":[1]},"
        "\"default\":{\"vertical\":[0.5]},"
        "\"sets\":[{\"pages\":\"odd\",\"horizontal\":[0.3],\"vertical\":[0.6]},"
        "{\"pages\":\"2\",\"whole\":true,\"vertical\":[0.2]},{\"pages\":\"3\"}]}");
    ASSERT_TRUE(read.ok()) << static_cast<int>(read.problem) << " " << read.where;
    // Lines on one axis alone set the direction: only "vertical" is given, so the cut is vertical.
    EXPECT_EQ(read.layout.base, cut(Axis::Vertical, {}, {0.5}));
    ASSERT_EQ(read.layout.sets.size(), 3U);
    // Lines on both axes without a "direction" or "grid" key read as a horizontal cut with the
    // grid on.
    EXPECT_EQ(read.layout.sets[0].layout, cut(Axis::Horizontal, {0.3}, {0.6}, true));
    // "whole" wins over the line given beside it, and the line is dropped: the result equals a
    // plain whole page.
    EXPECT_EQ(read.layout.sets[1].layout, CutLayout::whole_page());
    EXPECT_EQ(read.layout.sets[2].layout, CutLayout{});
}

// The sets are pasted in as raw text without any check, which lets callers pass broken JSON or
// bytes that are not UTF-8.
std::string with_sets(const std::string& sets) {
    return "{\"format\":\"carvelle-layout\",\"version\":1,\"default\":{},\"sets\":" + sets + "}";
}

TEST(LayoutFileTest, RefusesWhatIsNotALayout) {
    struct Case {
        const char* name;
        std::string text;
        Problem problem;
        std::string where;
    };
    // The place is a path with positions counted from 0: in [0.5,1] the second line lies on the
    // page's edge, so the answer is sets[0].vertical[1]. A version too big for an integer is not a
    // layout, rather than a newer one. The cut UTF-8 case is also unfinished JSON, yet the
    // encoding is what gets reported.
    const Case cases[] = {
        {"empty", "", Problem::NotJson, ""},
        {"syntax", "{\"format\":", Problem::NotJson, ""},
        {"not an object", "[1,2]", Problem::NotALayout, ""},
        {"another format", "{\"format\":\"x\",\"version\":1,\"default\":{}}", Problem::NotALayout,
         "format"},
        {"no version", "{\"format\":\"carvelle-layout\",\"default\":{}}", Problem::NotALayout,
         "version"},
        {"version 0", "{\"format\":\"carvelle-layout\",\"version\":0,\"default\":{}}",
         Problem::NotALayout, "version"},
        {"newer", "{\"format\":\"carvelle-layout\",\"version\":2,\"default\":{}}",
         Problem::NewerVersion, "version"},
        {"version past every integer",
         "{\"format\":\"carvelle-layout\",\"version\":99999999999999999999,\"default\":{}}",
         Problem::NotALayout, "version"},
        {"no default", "{\"format\":\"carvelle-layout\",\"version\":1}", Problem::NotALayout,
         "default"},
        {"sets not a list", with_sets("{}"), Problem::NotALayout, "sets"},
        {"set without pages", with_sets("[{\"whole\":true}]"), Problem::NotALayout,
         "sets[0].pages"},
        {"pages not text", with_sets("[{\"pages\":3}]"), Problem::NotALayout, "sets[0].pages"},
        {"bad pages", with_sets("[{\"pages\":\"1\"},{\"pages\":\"5-2\"}]"), Problem::BadPages,
         "sets[1].pages"},
        {"line outside", with_sets("[{\"pages\":\"1\",\"vertical\":[0.5,1]}]"), Problem::BadLine,
         "sets[0].vertical[1]"},
        {"line not a number", with_sets("[{\"pages\":\"1\",\"horizontal\":[\"0.5\"]}]"),
         Problem::BadLine, "sets[0].horizontal[0]"},
        {"lines not a list", with_sets("[{\"pages\":\"1\",\"horizontal\":0.5}]"),
         Problem::NotALayout, "sets[0].horizontal"},
        {"unknown direction", with_sets("[{\"pages\":\"1\",\"direction\":\"up\"}]"),
         Problem::NotALayout, "sets[0].direction"},
        {"flag not a flag", with_sets("[{\"pages\":\"1\",\"whole\":1}]"), Problem::NotALayout,
         "sets[0].whole"},
        {"number overflow", with_sets("[{\"pages\":\"1\",\"vertical\":[1e999]}]"), Problem::NotJson,
         ""},
        {"not UTF-8", with_sets("[{\"pages\":\"1\xff\"}]"), Problem::NotUtf8, ""},
        {"overlong UTF-8", with_sets("[{\"pages\":\"\xc0\xaf\"}]"), Problem::NotUtf8, ""},
        {"surrogate in UTF-8", with_sets("[{\"pages\":\"\xed\xa0\x80\"}]"), Problem::NotUtf8, ""},
        {"cut UTF-8", with_sets("[{\"pages\":\"\xe4\xb8"), Problem::NotUtf8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutFileRead read = parse_layout_text(c.text);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(read.where, c.where);
        // A refused text leaves nothing half read. In "bad pages" the first set is valid, but the
        // layout must still be the default one.
        EXPECT_EQ(read.layout, DocumentLayout{});
    }
    const LayoutFileRead bad = parse_layout_text(with_sets("[{\"pages\":\"5-2\"}]"));
    // The page list's own problem and the offending item are passed on, so a message can name
    // them.
    EXPECT_EQ(bad.pages, PageSelectionProblem::Reversed);
    EXPECT_EQ(bad.item, "5-2");
    EXPECT_EQ(
        parse_layout_text("{\"format\":\"carvelle-layout\",\"version\":7,\"default\":{}}").version,
        7);
    // The offset points at the first byte that is not UTF-8.
    EXPECT_EQ(parse_layout_text("[\"ab\xff\"]").offset, 4U);
}

TEST(LayoutFileTest, HostileFilesAreRefusedWithinBounds) {
    // Nested far deeper than any layout: refused before a tree is built.
    const std::string deep(1'000'000, '[');
    const LayoutFileRead too_deep = parse_layout_text(deep);
    EXPECT_EQ(too_deep.problem, Problem::TooDeep);
    // Brackets at offsets 0 to the limit minus 1 are still allowed; the one at the limit itself is
    // the first too deep.
    EXPECT_EQ(too_deep.offset, static_cast<std::size_t>(kMaxLayoutFileDepth));
    // Brackets inside strings are text.
    const LayoutFileRead quoted =
        parse_layout_text(with_sets("[{\"pages\":\"1\",\"note\":\"[[[[[[[[[[[[[[[[\\\"[[[\"}]"));
    // The escaped quote must not end the string either, or the three brackets after it would be
    // read as structure.
    EXPECT_TRUE(quoted.ok());

    // One byte over the bound. Blanks alone are not JSON, so this answer shows that the size is
    // tested first.
    EXPECT_EQ(parse_layout_text(std::string(kMaxLayoutFileBytes + 1, ' ')).problem,
              Problem::TooLarge);

    std::string many_lines = "[{\"pages\":\"1\",\"vertical\":[";
    // Counting up to and including the limit gives one line more than allowed. The set loop below
    // does the same.
    for (std::size_t i = 0; i <= kMaxLinesPerAxis; ++i) many_lines += (i ? ",0.5" : "0.5");
    EXPECT_EQ(parse_layout_text(with_sets(many_lines + "]}]")).problem, Problem::TooManyLines);

    std::string many_sets = "[";
    for (std::size_t i = 0; i <= kMaxLayoutSets; ++i)
        many_sets += (i ? ",{\"pages\":\"1\"}" : "{\"pages\":\"1\"}");
    EXPECT_EQ(parse_layout_text(with_sets(many_sets + "]")).problem, Problem::TooManySets);

    // A set naming a billion pages costs no more than one naming a page.
    const LayoutFileRead billion =
        parse_layout_text(with_sets("[{\"pages\":\"1-1000000000,odd\",\"whole\":true}]"));
    ASSERT_TRUE(billion.ok());
    EXPECT_EQ(billion.layout.sets_of_pages(3), (std::vector<int>{0, 0, 0}));

    // A file over the bound is refused without being read whole.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("layout_file_big_" + std::to_string(::getpid()));
    {
        // The inner block closes the stream, so everything is on disk before the file is read.
        std::ofstream file(path, std::ios::binary);
        file << with_sets("[]");
        // Blanks after the closing brace are legal JSON, so only the size can be the reason for
        // refusing this file.
        file << std::string(kMaxLayoutFileBytes, ' ');
    }
    EXPECT_EQ(read_layout_file(path).problem, Problem::TooLarge);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace carvelle::layout
