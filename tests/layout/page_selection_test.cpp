/*
 * Checks the page lists a user can type: which texts parse, the canonical text they print as, and
 * the pages they name in a document of a given length. A selection keeps ranges, parities and
 * "last" unexpanded, so the same one gives different pages in different documents. Membership,
 * listing and counting are separate queries, and the tests hold them against each other. Typed
 * numbers count from 1, while the page arguments and lists of the queries count from 0.
 */
#include "layout/page_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carvelle::layout {
namespace {

using Problem = PageSelectionProblem;

// A refused text is reported but does not end the test, which goes on with an empty selection.
PageSelection parsed(const std::string& text) {
    const PageSelectionParse p = parse_page_selection(text);
    EXPECT_TRUE(p.ok()) << text;
    return p.selection;
}

// The 1-based pages named in a document of `count` pages, as contains() sees them.
std::vector<int> named_pages(const PageSelection& s, int count) {
    std::vector<int> pages;
    // Asks about each page in turn, so the result is ascending and free of duplicates, which makes
    // it a plain yardstick for pages_in and count_in.
    for (int p = 0; p < count; ++p) {
        if (s.contains(p, count)) pages.push_back(p + 1);
    }
    return pages;
}

TEST(PageSelectionTest, ReadsEveryFormIntoItsCanonicalText) {
    struct Case {
        const char* typed;
        const char* canonical;
    };
    // Canonical order is numbers ascending, then odd, even, last. Overlapping or touching ranges
    // merge, also with an open one: "2-,1" becomes "1-", and "5-9, 2-" shrinks to "2-".
    const Case cases[] = {
        {"1", "1"},
        {"3-5", "3-5"},
        {"7-", "7-"},
        {"last", "last"},
        {"odd", "odd"},
        {"even", "even"},
        {"ODD, Last", "odd,last"},
        {"last,even,odd", "odd,even,last"},
        {"5,1-3", "1-3,5"},
        {"1-3,2-6", "1-6"},
        {"1-3,4", "1-4"},  // touching ranges join
        {"1-3,5", "1-3,5"},
        {"5-9, 2-", "2-"},
        {"2-,1", "1-"},
        {" 1 - 3 ,\t8 ", "1-3,8"},
        {"4-4", "4"},
        {"010", "10"},
        {"1,1,1", "1"},
        {"1000000000", "1000000000"},
        {"1-1000000000", "1-1000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const PageSelectionParse p = parse_page_selection(c.typed);
        ASSERT_TRUE(p.ok()) << static_cast<int>(p.problem);
        EXPECT_EQ(p.selection.to_text(), c.canonical);
        // The canonical text reads back as the same selection.
        const PageSelectionParse again = parse_page_selection(p.selection.to_text());
        // Stops here on failure, since comparing the selection of a refused text would say
        // nothing.
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.selection, p.selection);
    }
}

TEST(PageSelectionTest, RefusesWhatIsNotAPageList) {
    struct Case {
        std::string typed;
        Problem problem;
        std::string item;  // the part named in the message
    };
    // Only the offending item is reported, not the whole text: "1,9-2,odd" names "9-2". A zero is
    // reported before a reversed range, as "3-0" shows. The literal with \x92 is split before the
    // 3 because a hex escape would otherwise take the digit in as well.
    const Case cases[] = {
        {"", Problem::Empty, ""},
        {"  \t", Problem::Empty, ""},
        {"1,,2", Problem::Malformed, ""},
        {"1,", Problem::Malformed, ""},
        {",1", Problem::Malformed, ""},
        {"a", Problem::Malformed, "a"},
        {"-3", Problem::Malformed, "-3"},
        {"1-2-3", Problem::Malformed, "1-2-3"},
        {"1.5", Problem::Malformed, "1.5"},
        {"+3", Problem::Malformed, "+3"},
        {"lastt", Problem::Malformed, "lastt"},
        {"1-last", Problem::Malformed, "1-last"},
        {"3 4", Problem::Malformed, "3 4"},
        {"1;2", Problem::Malformed, "1;2"},
        {"\xe2\x88\x92"
         "3",
         Problem::Malformed,
         "\xe2\x88\x92"
         "3"},
        {"0", Problem::Zero, "0"},
        {"2,0-5", Problem::Zero, "0-5"},
        {"3-0", Problem::Zero, "3-0"},
        {"5-3", Problem::Reversed, "5-3"},
        {"1,9-2,odd", Problem::Reversed, "9-2"},
        {"1000000001", Problem::TooLarge, "1000000001"},
        {"1-99999999999999999999999999", Problem::TooLarge, "1-99999999999999999999999999"},
        {std::string(100, '9'), Problem::TooLarge, std::string(40, '9')},  // cut for the message
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const PageSelectionParse p = parse_page_selection(c.typed);
        EXPECT_EQ(p.problem, c.problem);
        EXPECT_EQ(p.item, c.item);
        EXPECT_FALSE(p.ok());
        // Valid items before the bad one are not kept: "2,0-5" does not leave page 2 selected.
        EXPECT_TRUE(p.selection.is_empty());
    }
}

TEST(PageSelectionTest, PagesNamedInDocumentsOfEachLength) {
    struct Case {
        const char* typed;
        int count;
        std::vector<int> pages;  // 1-based
    };
    // A page named twice is listed once. In "odd,2-3,last" with 8 pages, page 3 is both odd and in
    // the range, and the result is 1, 2, 3, 5, 7, 8.
    const Case cases[] = {
        {"1", 5, {1}},
        {"1", 0, {}},
        {"7", 5, {}},
        {"4-9", 5, {4, 5}},
        {"3-", 5, {3, 4, 5}},
        {"3-", 8, {3, 4, 5, 6, 7, 8}},
        {"last", 5, {5}},
        {"last", 8, {8}},
        {"odd", 5, {1, 3, 5}},
        {"even", 5, {2, 4}},
        {"even", 1, {}},
        {"odd,even", 3, {1, 2, 3}},
        {"odd,4", 6, {1, 3, 4, 5}},
        {"even,1,7-8", 8, {1, 2, 4, 6, 7, 8}},
        {"odd,2-3,last", 8, {1, 2, 3, 5, 7, 8}},
        {"1,last", 1, {1}},
        {"odd,last", 5, {1, 3, 5}},
        {"2-4,6-", 7, {2, 3, 4, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << " of " << c.count);
        const PageSelection s = parsed(c.typed);
        EXPECT_EQ(named_pages(s, c.count), c.pages);
        // pages_in and count_in agree with contains.
        std::vector<int> listed;
        for (const int p : s.pages_in(c.count)) listed.push_back(p + 1);
        EXPECT_EQ(listed, c.pages);
        EXPECT_EQ(s.count_in(c.count), static_cast<std::int64_t>(c.pages.size()));
        EXPECT_EQ(s.names_any_page(c.count), !c.pages.empty());
        // Pages run from 0 to count - 1, so -1 and count lie just outside, whatever the selection
        // names.
        EXPECT_FALSE(s.contains(-1, c.count));
        EXPECT_FALSE(s.contains(c.count, c.count));
    }
}

TEST(PageSelectionTest, ListingAgreesWithMembershipForMixedForms) {
    const char* const typed[] = {"odd,2",       "even,1-3,9-", "odd,even,last", "last,4-6",
                                 "2-5,8,11-12", "even,7",      "odd,6-"};
    for (const char* t : typed) {
        const PageSelection s = parsed(t);
        // Lengths 0 to 14 go past the highest number typed, 12, so "last" falls before, inside and
        // after the ranges. For "last,4-6" it adds a page at length 8 but none at length 5.
        for (int count = 0; count <= 14; ++count) {
            SCOPED_TRACE(testing::Message() << t << " of " << count);
            std::vector<int> listed;
            for (const int p : s.pages_in(count)) listed.push_back(p + 1);
            const std::vector<int> named = named_pages(s, count);
            EXPECT_EQ(listed, named);
            EXPECT_EQ(s.count_in(count), static_cast<std::int64_t>(named.size()));
        }
    }
}

TEST(PageSelectionTest, HugeSelectionsAreNotExpanded) {
    // A billion pages named by one range, a parity and a last page: counted
    // and queried without a list of pages.
    const PageSelection s = parsed("odd,2-10,last");
    // The odd pages make 500,000,000, the range adds the even pages 2, 4, 6, 8 and 10, and "last"
    // adds one more because the final page number is even.
    EXPECT_EQ(s.count_in(kMaxPageNumber), 500'000'000LL + 5 + 1);
    EXPECT_TRUE(s.contains(kMaxPageNumber - 1, kMaxPageNumber));
    EXPECT_TRUE(s.contains(kMaxPageNumber - 2, kMaxPageNumber));  // odd
    // Index kMaxPageNumber - 3 is page 999,999,998, which is even, beyond the range and not the
    // last.
    EXPECT_FALSE(s.contains(kMaxPageNumber - 3, kMaxPageNumber));
    EXPECT_EQ(parsed("1-1000000000").pages_in(3), (std::vector<int>{0, 1, 2}));

    // Many items join as they are read.
    std::string many;
    // Each number touches the one before it, so 200,000 items must end up as a single range. The
    // comma left after the final number is completed by "last".
    for (int p = 1; p <= 200'000; ++p) many += std::to_string(p) + ",";
    many += "last";
    const PageSelection joined = parsed(many);
    EXPECT_EQ(joined.ranges().size(), 1U);
    EXPECT_EQ(joined.to_text(), "1-200000,last");
}

TEST(PageSelectionTest, BuiltSelections) {
    // of_pages takes pages counted from 0, in any order and with repeats: 0, 1, 2 become 1-3, and
    // the double 4 becomes a single 5.
    EXPECT_EQ(PageSelection::of_pages({4, 0, 1, 2, 9, 4}).to_text(), "1-3,5,10");
    EXPECT_EQ(PageSelection::of_pages({}).to_text(), "");
    // A reversed range or one starting at 0 gives an empty selection; the bounds are not swapped
    // or moved.
    EXPECT_TRUE(PageSelection::range(3, 2).is_empty());
    EXPECT_TRUE(PageSelection::range(0, 2).is_empty());
    EXPECT_EQ(PageSelection::range(3, PageSelection::kToEnd).to_text(), "3-");

    PageSelection s = PageSelection::range(5, 6);
    // add returns the selection itself, so calls can be chained. 1-4 touches 5-6, and they join.
    s.add(PageSelection::range(1, 4)).add(PageSelection::even_pages());
    EXPECT_EQ(s.to_text(), "1-6,even");

    // Parities and "last" carry no number, so they give 0. An open range counts with its start:
    // "9-" gives 9.
    EXPECT_EQ(parsed("odd,last").highest_number(), 0);
    EXPECT_EQ(parsed("3,9-12").highest_number(), 12);
    EXPECT_EQ(parsed("3,9-").highest_number(), 9);
}

}  // namespace
}  // namespace carvelle::layout
