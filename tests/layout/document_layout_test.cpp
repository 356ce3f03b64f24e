/*
 * Checks how a DocumentLayout decides which cut layout each page follows, how regions are numbered
 * across pages, and how a list of page layouts becomes sets. Page texts are parsed into
 * selections, paired with small hand-built cut layouts and pushed into a document in order, since
 * a later set overrides an earlier one. The numbering tests then turn page and sequence into an
 * index and back, and carry the on/off choices over from one layout to another. The last test runs
 * the other way, from one layout per page to sets, and reads each page's layout back.
 */
#include "layout/document_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace carvelle::layout {
namespace {

// A refused text fails the test without stopping it, and the message shows the text. The selection
// is still returned, so the caller runs on with an empty one.
PageSelection pages(const std::string& text) {
    const PageSelectionParse p = parse_page_selection(text);
    EXPECT_TRUE(p.ok()) << text;
    return p.selection;
}

CutLayout vertical(std::vector<double> lines) {
    CutLayout layout;
    layout.direction = Axis::Vertical;
    layout.lines_v = std::move(lines);
    return layout;
}

// Direction stays at its default here, so the comparison with default_for(600, 800) further down
// also depends on what that default is.
CutLayout horizontal(std::vector<double> lines) {
    CutLayout layout;
    layout.lines_h = std::move(lines);
    return layout;
}

TEST(DocumentLayoutTest, ThePageFollowsTheLastSetNamingIt) {
    struct Case {
        const char* name;
        std::vector<const char*> sets;  // in order
        int count;
        std::vector<int> owner;  // per page: the set followed, -1 for the default
    };
    // The number in owner is the position of the last set that names the page. With "odd", "even",
    // "1,last" on 6 pages, page 1 is named by sets 0 and 2 and page 6 by sets 1 and 2, so both
    // follow set 2, while pages 2 to 5 alternate between 1 and 0.
    const Case cases[] = {
        {"no sets", {}, 4, {-1, -1, -1, -1}},
        {"odd pages", {"odd"}, 5, {0, -1, 0, -1, 0}},
        {"a later page overrides a parity", {"odd", "1"}, 4, {1, -1, 0, -1}},
        {"a later parity overrides a page", {"1", "odd"}, 4, {1, -1, 1, -1}},
        {"odd and even, covers whole", {"odd", "even", "1,last"}, 6, {2, 1, 0, 1, 0, 2}},
        {"last follows the document", {"last"}, 3, {-1, -1, 0}},
        {"open range", {"3-"}, 5, {-1, -1, 0, 0, 0}},
        {"overlapping ranges", {"1-4", "3-6", "2"}, 7, {0, 2, 1, 1, 1, 1, -1}},
        {"past the end", {"20-", "9"}, 5, {-1, -1, -1, -1, -1}},
        {"partly past the end", {"4-40"}, 5, {-1, -1, -1, 0, 0}},
        {"same pages twice", {"2-3", "2-3"}, 4, {-1, 1, 1, -1}},
        {"everything", {"even", "odd,even"}, 3, {1, 1, 1}},
        {"one page document", {"even", "last"}, 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentLayout layout;
        layout.base = horizontal({0.5});
        for (std::size_t i = 0; i < c.sets.size(); ++i) {
            // Each set gets its own line position (0.1, 0.2, 0.3), and the base is cut along the
            // other axis. A page that follows the wrong set therefore also gets a visibly
            // different layout.
            layout.sets.push_back(PageSet{pages(c.sets[i]), vertical({0.1 * (i + 1)})});
        }
        std::vector<int> one_by_one;
        for (int p = 0; p < c.count; ++p) {
            one_by_one.push_back(layout.set_of_page(p, c.count));
            const int set = one_by_one.back();
            // The -1 of a page without a set has to be caught before the cast, which would turn it
            // into a huge index.
            EXPECT_EQ(layout.layout_of_page(p, c.count),
                      set < 0 ? layout.base : layout.sets[static_cast<std::size_t>(set)].layout);
        }
        EXPECT_EQ(one_by_one, c.owner);
        // The whole-document call must give the same owners as the page-by-page calls, so both are
        // held against the same list.
        EXPECT_EQ(layout.sets_of_pages(c.count), c.owner);
    }
}

TEST(DocumentLayoutTest, SetsNamingNoPageOfTheDocument) {
    DocumentLayout layout;
    layout.sets = {PageSet{pages("even"), {}}, PageSet{pages("12-"), {}},
                   PageSet{pages("3,50"), {}}, PageSet{pages("last"), {}}};
    // With one page, "last" still names it, but "even", "12-" and "3,50" name nothing. With three
    // pages, "3,50" drops out of the list because one page inside the document is enough, even
    // though 50 stays outside.
    EXPECT_EQ(layout.sets_past_end(1), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(layout.sets_past_end(3), (std::vector<int>{1}));
    EXPECT_EQ(layout.sets_past_end(12), (std::vector<int>{}));
}

TEST(DocumentLayoutTest, WholeIsOneRegionWhateverTheLines) {
    CutLayout whole = CutLayout::whole_page();
    EXPECT_EQ(whole.regions(), 1);
    whole.lines_h = {0.3, 0.6};
    whole.lines_v = {0.5};
    // The lines stay stored while the flag is set and count again once it is cleared: two
    // horizontal lines make 3 rows, one vertical line makes 2 columns, so 6 regions.
    EXPECT_EQ(whole.regions(), 1);
    whole.whole = false;
    EXPECT_EQ(whole.regions(), 6);
    EXPECT_EQ(CutLayout::default_for(800, 600), vertical({0.5}));
    EXPECT_EQ(CutLayout::default_for(600, 800), horizontal({0.5}));
}

// One horizontal and two vertical lines give 2 x 3 = 6 regions on each page, so the 9 pages hold
// indices 0 to 53. Each index is computed by region_index and by RegionNumbering, then located
// back to its page and sequence.
TEST(RegionNumberingTest, WithoutSetsTheIndexIsTheDocumentWideFormula) {
    DocumentLayout layout;
    layout.base.grid = true;
    layout.base.lines_h = {0.5};
    layout.base.lines_v = {0.3, 0.6};
    const GridPoints grid = layout.base.grid_points();
    const RegionNumbering numbers(layout, 9);
    EXPECT_EQ(numbers.total(), 9 * 6);
    for (int page = 0; page < 9; ++page) {
        for (int r = 0; r < grid.rows(); ++r) {
            for (int c = 0; c < grid.columns(); ++c) {
                const int sequence = sequence_number(r, c, grid.columns());
                const std::int64_t index = region_index(page, r, c, grid);
                EXPECT_EQ(numbers.index_of(page, sequence), index);
                EXPECT_EQ(numbers.locate(index), (RegionNumbering::Location{page, sequence}));
            }
        }
    }
}

TEST(RegionNumberingTest, PagesWithOwnLayoutsCountTheirOwnRegions) {
    // 2 regions by default, page 1 whole, odd pages from 3 on 3 regions.
    DocumentLayout layout;
    layout.base = vertical({0.5});
    layout.sets = {PageSet{pages("odd"), vertical({0.3, 0.6})},
                   PageSet{pages("1"), CutLayout::whole_page()}};
    const RegionNumbering numbers(layout, 5);
    const int expected_regions[] = {1, 2, 3, 2, 3};
    // First indices are running sums of the regions before the page: 0, 0+1, 1+2, 3+3, 6+2. Page 1
    // is odd too, but the later set makes it whole.
    const std::int64_t expected_first[] = {0, 1, 3, 6, 8};
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(numbers.regions_on_page(p), expected_regions[p]) << p;
        EXPECT_EQ(numbers.first_index(p), expected_first[p]) << p;
    }
    EXPECT_EQ(numbers.total(), 11);

    struct Case {
        int page0, sequence;
        std::int64_t index;
    };
    // Pages count from 0 and sequences from 1. Page 2 starts at index 3, so its sequence 3 is 3 +
    // 3 - 1 = 5. The -1 rows ask for a region beyond the page's own count, a page outside the
    // document, or sequence 0.
    const Case cases[] = {{0, 1, 0},  {1, 2, 2},  {2, 1, 3},  {2, 3, 5},   {4, 3, 10},
                          {0, 2, -1}, {3, 3, -1}, {5, 1, -1}, {-1, 1, -1}, {2, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page0 << ":" << c.sequence);
        EXPECT_EQ(numbers.index_of(c.page0, c.sequence), c.index);
        if (c.index >= 0) {
            EXPECT_EQ(numbers.locate(c.index), (RegionNumbering::Location{c.page0, c.sequence}));
        }
    }
    // Valid indices run from 0 to total - 1, so 11 is the first one past the end.
    EXPECT_EQ(numbers.locate(11), std::nullopt);
    EXPECT_EQ(numbers.locate(-1), std::nullopt);
    EXPECT_EQ(RegionNumbering().total(), 0);
}

TEST(RegionNumberingTest, ChoicesStayWithThePagesWhoseLayoutDidNotChange) {
    // Three pages of two regions; region 2 of page 1 and region 1 of pages 2
    // and 3 are off. Page 2 then gets three regions of its own.
    DocumentLayout before;
    before.base = vertical({0.5});
    // Two entries per page, in index order: page 1 is on, off; page 2 is off, on; page 3 is off,
    // on.
    const RegionStatus status = {true, false, false, true, false, true};
    DocumentLayout after = before;
    after.sets.push_back(PageSet{pages("2"), vertical({0.3, 0.6})});
    // Page 3 starts at index 4 before and at index 5 after, because page 2 grows from two regions
    // to three. Copying by index would give page 3 the wrong choices.
    const RegionStatus carried = carry_region_status(status, before, after, 3);
    // Page 2's choices are dropped; page 3's follow it to their new place.
    EXPECT_EQ(carried, (RegionStatus{true, false, true, true, true, false, true}));

    // The same layout reached another way keeps everything, and a short
    // status counts as chosen past its end.
    DocumentLayout same = before;
    // This set repeats the base layout, so no page changes. What counts is the layout a page ends
    // up with, not whether a set supplies it.
    same.sets.push_back(PageSet{pages("odd"), vertical({0.5})});
    EXPECT_EQ(carry_region_status(status, before, same, 3), status);
    EXPECT_EQ(carry_region_status({false}, before, same, 3),
              (RegionStatus{false, true, true, true, true, true}));
}

// Layouts by letter: c is the common one, the others differ from it.
const std::map<char, CutLayout>& layouts() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::map<char, CutLayout> by_letter = {
        {'c', vertical({0.5})},         {'a', vertical({0.45})},  {'b', vertical({0.55})},
        {'w', CutLayout::whole_page()}, {'h', horizontal({0.5})},
    };
    return by_letter;
}

std::string describe(const DocumentLayout& layout) {
    std::string text;
    for (const PageSet& set : layout.sets) {
        // A layout that matches no letter shows as '?' in the text, so an unexpected cut is
        // visible in the failure message.
        char letter = '?';
        for (const auto& [l, cut] : layouts()) {
            if (cut == set.layout) letter = l;
        }
        if (!text.empty()) text += ' ';
        text += set.pages.to_text() + ":" + letter;
    }
    return text;
}

TEST(LayoutFromPagesTest, GroupsPagesIntoReadableSets) {
    struct Case {
        const char* pages;  // one letter per page
        const char* sets;
    };
    // The expected text also fixes the order of the sets. In "wbcbcbcw", "even" names page 8 too,
    // and only the later "1,last" gives it back its w. In "abababab" no page uses the common
    // layout, yet it remains the base.
    const Case cases[] = {
        {"", ""},
        {"cccc", ""},
        {"wcccw", "1,last:w"},
        {"wccccc", "1:w"},
        {"cacaca", "even:a"},
        {"acacac", "odd:a"},
        {"abababab", "odd:a even:b"},
        {"wbcbcbcw", "even:b 1,last:w"},
        {"aaaccaa", "1-3,6-7:a"},
        {"ccaacch", "3-4:a last:h"},
        {"cacccc", "2:a"},
        {"cb", "last:b"},
        {"ccwwccw", "3-4,last:w"},
        {"cacacc", "2,4:a"},  // page 6 keeps the common layout: not all even pages
        {"bcbcbcbh", "odd:b last:h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        std::vector<CutLayout> per_page;
        // at() throws on a letter that is not in the table, so a mistyped case cannot pass
        // unnoticed.
        for (const char* p = c.pages; *p != '\0'; ++p) per_page.push_back(layouts().at(*p));
        const DocumentLayout result = layout_from_pages(layouts().at('c'), per_page);
        EXPECT_EQ(result.base, layouts().at('c'));
        EXPECT_EQ(describe(result), c.sets);
        const int count = static_cast<int>(per_page.size());
        for (int p = 0; p < count; ++p) {
            // The text above pins the readable form; this pins the meaning. However the pages are
            // grouped, each one must get back exactly the layout it came with.
            EXPECT_EQ(result.layout_of_page(p, count), per_page[static_cast<std::size_t>(p)])
                << "page " << p + 1;
        }
    }
}

}  // namespace
}  // namespace carvelle::layout
