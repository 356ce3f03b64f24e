#include "gutters/combine.h"

#include <gtest/gtest.h>

#include <vector>

#include "gutters/detect.h"
#include "tests/gutters/page_painter.h"

namespace carvelle::gutters {
namespace {

TEST(SamplePagesTest, EvenlySpreadFromTheFirstPage) {
    struct Case {
        int pages, max;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, 20, {}},       {1, 20, {0}}, {4, 20, {0, 1, 2, 3}}, {10, 5, {0, 2, 4, 6, 8}},
        {7, 3, {0, 2, 4}}, {5, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pages << " pages, at most " << c.max);
        EXPECT_EQ(sample_pages(c.pages, c.max), c.expected);
    }
    const std::vector<int> big = sample_pages(1000);
    ASSERT_EQ(big.size(), 20u);
    EXPECT_EQ(big.front(), 0);
    EXPECT_EQ(big.back(), 950);
}

PageGutters vertical_at(std::vector<double> places) {
    PageGutters page;
    for (double c : places) page.vertical.push_back({c, 0.05, 1.0, false});
    return page;
}

TEST(CombinePagesTest, MajorityAtTheMedian) {
    // A drifting gutter on four pages of five; one odd page with a line of
    // its own, and one line that only two pages of five share.
    const std::vector<PageGutters> pages = {
        vertical_at({0.49, 0.3}),  vertical_at({0.5, 0.31}), vertical_at({0.515}),
        vertical_at({0.505, 0.8}), vertical_at({}),
    };
    const PageGutters combined = combine_pages(pages);
    ASSERT_EQ(combined.vertical.size(), 1u);
    EXPECT_DOUBLE_EQ(combined.vertical[0].centre, 0.5025);
    EXPECT_DOUBLE_EQ(combined.vertical[0].confidence, 0.8);
    EXPECT_TRUE(combined.horizontal.empty());

    // Exactly half of the pages is not a majority.
    EXPECT_TRUE(combine_pages({vertical_at({0.5}), vertical_at({})}).empty());
    EXPECT_TRUE(combine_pages({}).empty());
}

TEST(CombinePagesTest, DocumentOfSpreadsWithOneOddPage) {
    // Scanned spreads whose spine drifts from page to page, and a plain
    // title page among them.
    std::vector<PageGutters> pages;
    const double spines[] = {0.5, 0.51, 0.495, 0.505, 0.52};
    for (unsigned i = 0; i < 5; ++i)
        pages.push_back(detect_page_gutters(testing::PagePainter(1169, 827, 230, i + 1)
                                                .text({0.06, 0.08, 0.45, 0.9})
                                                .text({0.57, 0.08, 0.95, 0.9})
                                                .spine_shadow(spines[i], 0.01, 140)
                                                .image()));
    pages.push_back(detect_page_gutters(
        testing::PagePainter(1169, 827, 245).block({0.2, 0.4, 0.8, 0.5}).image()));
    const PageGutters combined = combine_pages(pages);
    ASSERT_EQ(combined.vertical.size(), 1u);
    EXPECT_NEAR(combined.vertical[0].centre, 0.505, 0.005);
    EXPECT_TRUE(combined.vertical[0].shadow);
    EXPECT_TRUE(combined.horizontal.empty());
}

}  // namespace
}  // namespace carvelle::gutters
