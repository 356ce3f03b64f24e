/*
 * Checks how gutters observed page by page are turned into one layout for the document, with
 * exceptions for pages that differ. The observations are made by hand and go straight into
 * agree_on_layout, so no picture is painted or detected here. A table of documents states where
 * each page must be cut, the common lines and, where it matters, the choice made for each page.
 * The first test walks that table and reads a page's lines through its choice; the second counts
 * the choices and tries a page of another orientation.
 */
#include "gutters/consensus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace carvelle::gutters {
namespace {

constexpr double kSheetW = 842, kSheetH = 595;  // a landscape sheet of two pages
constexpr double kPageW = 421, kPageH = 595;    // one of its pages alone

// One page as detection saw it: its vertical and horizontal gutters.
PageObservation page(std::vector<double> vertical, std::vector<double> horizontal = {},
                     double confidence = 0.9, bool shadow = false, double w = kSheetW,
                     double h = kSheetH) {
    // One confidence and one shadow flag serve both axes, so a page with a clear line one way and
    // a faint one the other cannot be made here.
    PageObservation p;
    p.read = true;
    p.width = w;
    p.height = h;
    for (double c : vertical) p.gutters.vertical.push_back({c, 0.03, confidence, shadow});
    for (double c : horizontal) p.gutters.horizontal.push_back({c, 0.03, confidence, shadow});
    return p;
}
// Half a sheet wide, 421 of 842 points. Its size sets it apart from page({}), which is a whole
// sheet without gutters.
PageObservation single_page() {
    return page({}, {}, 0.9, false, kPageW, kPageH);
}
// Fills in no size or gutter and does not set `read`, which page() sets to true.
PageObservation unread() {
    return PageObservation{};
}

// The lines a page is cut at: its own, the common ones, or none.
DetectedLayout lines_of(const DocumentConsensus& found, std::size_t p) {
    // The page's stored lines count for Own alone. Whole gives no lines, and so does Common when
    // the common layout is empty, so a test that must tell the two apart has to look at the choice
    // itself.
    switch (found.pages[p].choice) {
        case PageChoice::Own:
            return found.pages[p].lines;
        case PageChoice::Whole:
            return {};
        case PageChoice::Common:
            break;
    }
    return found.common;
}

std::string choices(const DocumentConsensus& found) {
    std::string out;
    for (const PageLayout& p : found.pages)
        out += p.choice == PageChoice::Common ? 'C' : p.choice == PageChoice::Own ? 'O' : 'W';
    return out;
}

// truth_v runs in step with `pages`, and an empty entry means no cut. truth_h may be left empty
// when no page has a horizontal line, but once filled it needs an entry for each page. An unset
// `choices` skips the comparison of letters.
struct Case {
    std::string name;
    std::vector<PageObservation> pages;
    // Where each page must be cut (vertical lines; horizontal ones in `truth_h`).
    std::vector<std::vector<double>> truth_v;
    std::vector<std::vector<double>> truth_h;
    std::vector<double> common_v;
    std::vector<double> common_h;
    std::optional<std::string> choices;  // C, O, W per page, when it matters
};

Case covers_and_drifting_spreads() {
    Case c{"a cover, 16 spreads drifting 40 % ... 60 %, a back cover", {}, {}, {}, {0.5}, {}, {}};
    c.pages.push_back(single_page());
    c.truth_v.push_back({});
    for (int i = 0; i < 16; ++i) {
        // The step is 0.0133, so the middle two spreads lie at 0.4933 and 0.5067 and their mean is
        // the common line of 0.5. The covers have no gutter to add to that median.
        const double at = 0.40 + 0.20 * i / 15;
        c.pages.push_back(page({at}));
        c.truth_v.push_back({at});
    }
    c.pages.push_back(single_page());
    c.truth_v.push_back({});
    return c;
}

Case scanned_drift() {
    Case c{"scanned spreads, shaded spine drifting 44 % ... 57 %", {}, {}, {}, {}, {}, {}};
    std::vector<double> places;
    for (int i = 0; i < 20; ++i) {
        // 7 and 20 share no factor, so (i * 7) % 20 takes each value from 0 to 19 once: 0, 7, 14,
        // 1 give 0.44, 0.4879, 0.5358, 0.4468.
        const double at = 0.44 + 0.13 * ((i * 7) % 20) / 19;  // not in order
        c.pages.push_back(page({at}, {}, 0.6, true));
        c.truth_v.push_back({at});
        places.push_back(at);
    }
    std::sort(places.begin(), places.end());
    // The median of 20 places is the mean of the tenth and eleventh, 0.50158 and 0.50842, hence
    // 0.505. It is rounded to three decimals because the test compares common lines to within
    // 1e-9.
    c.common_v = {std::round((places[9] + places[10]) / 2 * 1000) / 1000};
    return c;
}

Case odd_even() {
    Case c{"odd and even sheets at 45 % and 55 %, one weak gutter, one blank and one unread",
           {},
           {},
           {},
           {0.45},
           {},
           {}};
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        const double at = i % 2 ? 0.55 : 0.45;
        // No clear gutter, or a page not read: the common layout.
        const bool common = i == 7 || i == 9;
        // Index 5 keeps 0.55 as its truth although its own faint line says 0.50: it must be cut
        // like the other odd sheets.
        c.truth_v.push_back({common ? 0.45 : at});
        if (i == 5)
            c.pages.push_back(page({0.50}, {}, 0.1));  // a faint gutter in the wrong place
        else if (i == 7)
            c.pages.push_back(page({}));
        else if (i == 9)
            c.pages.push_back(unread());
        else
            c.pages.push_back(page({at}));
        // Gives COCOCOCCCCCO: the odd indexes 7 and 9 fall back to the common layout of the even
        // sheets.
        expected += i % 2 && !common ? 'O' : 'C';
    }
    c.choices = expected;
    return c;
}

std::vector<Case> cases() {
    std::vector<Case> all{covers_and_drifting_spreads(), scanned_drift(), odd_even()};
    {
        // 0.501 is the median of 0.498, 0.50, 0.502 and 0.509. With the insert's 0.3 counted in it
        // would be 0.50 and fail the comparison. The sheet at 0.509 is 0.008 off and still follows
        // the common layout.
        Case c{"2 x 2 sheets within 1 % of each other, one 2-up insert",
               {},
               {},
               {},
               {0.501},
               {0.45},
               "CCCOC"};
        for (double dv : {0.498, 0.502, 0.50, 0.7, 0.509}) {
            // 0.7 marks the insert's turn and is no gutter place; the page is built with 0.3.
            if (dv == 0.7) {
                c.pages.push_back(page({0.3}));
                c.truth_v.push_back({0.3});
                c.truth_h.push_back({});
                continue;
            }
            c.pages.push_back(page({dv}, {0.45}));
            c.truth_v.push_back({dv});
            c.truth_h.push_back({0.45});
        }
        all.push_back(c);
    }
    {
        // One cut sheet in five must not give the others a line. The common layout stays empty, so
        // C means uncut here and the 2-up sheet needs lines of its own.
        Case c{"single pages, one 2-up sheet and a wide space between two sections among them",
               {},
               {},
               {},
               {},
               {},
               "COCCC"};
        for (int i = 0; i < 4; ++i) {
            c.pages.push_back(i == 1 ? page({0.47}) : page({}));
            c.truth_v.push_back(i == 1 ? std::vector<double>{0.47} : std::vector<double>{});
        }
        c.pages.push_back(page({}, {0.4}, 0.5));  // not clear enough to cut the page
        c.truth_v.push_back({});
        all.push_back(c);
    }
    {
        // A text document whose pages have wide spaces between sections,
        // each somewhere else: no layout they share.
        Case c{"spaces between sections all over the pages", {}, {}, {}, {}, {}, "CCCCCCCCCCC"};
        for (double at : {0.21, 0.4, 0.8, 0.58, 0.34, 0.7, 0.62, 0.22, 0.47}) {
            c.pages.push_back(page({}, {at}, 0.5));
            c.truth_v.push_back({});
        }
        c.pages.push_back(page({}));
        c.pages.push_back(page({}));
        c.truth_v.push_back({});
        c.truth_v.push_back({});
        all.push_back(c);
    }
    {
        Case c{"nothing readable", {unread(), unread()}, {{}, {}}, {}, {}, {}, "CC"};
        all.push_back(c);
    }
    all.push_back({"no pages", {}, {}, {}, {}, {}, ""});
    return all;
}

TEST(AgreeOnLayoutTest, EveryPageCutWhereItsGutterIs) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const DocumentConsensus found = agree_on_layout(c.pages);
        ASSERT_EQ(found.pages.size(), c.pages.size());
        EXPECT_EQ(found.common.lines_v.size(), c.common_v.size());
        // A wrong size above does not end the test, so the loop stops at the shorter list.
        for (std::size_t i = 0; i < std::min(c.common_v.size(), found.common.lines_v.size()); ++i)
            EXPECT_NEAR(found.common.lines_v[i], c.common_v[i], 1e-9);
        EXPECT_EQ(found.common.lines_h, c.common_h);
        if (c.choices) {
            EXPECT_EQ(choices(found), *c.choices);
        }
        for (std::size_t p = 0; p < c.pages.size(); ++p) {
            SCOPED_TRACE(::testing::Message() << "page " << p + 1 << " " << choices(found));
            const DetectedLayout laid = lines_of(found, p);
            // The loop below indexes the truth by the lines found, so a wrong count has to end the
            // test here.
            ASSERT_EQ(laid.lines_v.size(), c.truth_v[p].size());
            for (std::size_t i = 0; i < laid.lines_v.size(); ++i)
                EXPECT_NEAR(laid.lines_v[i], c.truth_v[p][i], kOwnLayoutTolerance + 0.0005);
            const std::vector<double> truth_h =
                c.truth_h.empty() ? std::vector<double>{} : c.truth_h[p];
            ASSERT_EQ(laid.lines_h.size(), truth_h.size());
            for (std::size_t i = 0; i < laid.lines_h.size(); ++i)
                EXPECT_NEAR(laid.lines_h[i], truth_h[i], kOwnLayoutTolerance + 0.0005);
        }
    }
}

TEST(AgreeOnLayoutTest, CountsAndCoverKinds) {
    const DocumentConsensus found = agree_on_layout(covers_and_drifting_spreads().pages);
    EXPECT_EQ(found.count(PageChoice::Whole), 2);
    EXPECT_EQ(found.pages.front().choice, PageChoice::Whole);
    EXPECT_EQ(found.pages.back().choice, PageChoice::Whole);
    // Only the spreads within 1 % of the median follow the common layout.
    EXPECT_EQ(found.count(PageChoice::Common), 2);
    // The next spreads outward, at 0.48 and 0.52, are already 0.02 from the median and keep their
    // own lines.
    EXPECT_EQ(found.count(PageChoice::Own), 14);

    // A portrait page of the sheets' own size turned: another orientation, whole.
    std::vector<PageObservation> turned(5, page({0.5}));
    turned[2] = page({}, {}, 0.9, false, kSheetH, kSheetW);
    EXPECT_EQ(choices(agree_on_layout(turned)), "CCWCC");
}

}  // namespace
}  // namespace carvelle::gutters
