/*
 * Paints synthetic pages and checks which gutters detect_page_gutters finds on them, including
 * pages that merely look divided and must give no line. A shared table pairs a function that
 * paints each picture with the line centres expected on both axes. One test runs the whole table,
 * while the others take entries by position to check a gutter's width, its kind and the handling
 * of padded rows. Empty, tiny and all-black pictures must give an empty result.
 */
#include "gutters/detect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gutters/combine.h"
#include "tests/gutters/page_painter.h"

namespace carvelle::gutters {
namespace {

using testing::PagePainter;

// A4 at 100 pixels per inch.
constexpr int kLong = 1169, kShort = 827;

PagePainter landscape(unsigned seed = 1) {
    return PagePainter(kLong, kShort, 245, seed);
}
PagePainter portrait(unsigned seed = 1) {
    return PagePainter(kShort, kLong, 245, seed);
}

// Every detected centre within 1 % of the page of a true gutter, one for one.
void expect_lines(const std::vector<Gutter>& found, const std::vector<double>& truth,
                  const char* axis) {
    // Centres are compared in step, so `found` must come in the order of `truth`. A wrong count
    // returns from this helper alone, and the caller goes on to the other axis.
    SCOPED_TRACE(axis);
    ASSERT_EQ(found.size(), truth.size()) << ::testing::PrintToString(centres(found));
    for (std::size_t i = 0; i < truth.size(); ++i) EXPECT_NEAR(found[i].centre, truth[i], 0.01);
}

// The picture is painted when `page` is called, not when the table is built. The function returns
// it by value, so it outlives the temporary painter. An empty list means that no line may be found
// on that axis.
struct Layout {
    std::string name;
    std::function<GreyImage()> page;
    std::vector<double> vertical, horizontal;
};

// Other tests fetch entries 0 and 3 by index, so new entries belong after those.
std::vector<Layout> layouts() {
    return {
        {"2-up with unequal outer margins",
         [] {
             // Text ends at 0.505 - 0.035 = 0.47 and starts again at 0.54, a blank band centred on
             // 0.505. The outer margins are 0.055 and 0.085, so the middle of the printed area,
             // 0.485, would be a wrong answer.
             return landscape()
                 .piece({0.02, 0.02, 0.505, 0.98}, 0.035)
                 .piece({0.505, 0.02, 0.95, 0.98}, 0.035)
                 .image();
         },
         {0.505},
         {}},
        {"3-up, unevenly spaced, a sheet footer across both gutters",
         [] {
             // The blank bands run from 0.315 to 0.365 and from 0.63 to 0.68. The footer puts ink
             // into both, so a gutter need not be blank down the full height.
             return landscape()
                 .piece({0.01, 0.03, 0.34, 0.97}, 0.025)
                 .piece({0.34, 0.03, 0.655, 0.97}, 0.025)
                 .piece({0.655, 0.03, 0.99, 0.97}, 0.025)
                 .block({0.3, 0.975, 0.7, 0.99})
                 .image();
         },
         {0.34, 0.655},
         {}},
        {"2 x 2 with page numbers in the gutter",
         [] {
             // The upper pieces' page numbers stand in their bottom margins, 0.49 to 0.52. That is
             // inside the horizontal gutter of 0.49 to 0.55, which must be found in spite of the
             // ink.
             return portrait()
                 .piece({0.02, 0.02, 0.49, 0.52}, 0.03)
                 .piece({0.49, 0.02, 0.97, 0.52}, 0.03)
                 .piece({0.02, 0.52, 0.49, 0.98}, 0.03)
                 .piece({0.49, 0.52, 0.97, 0.98}, 0.03)
                 .image();
         },
         {0.49},
         {0.52}},
        {"scanned spread: shaded spine off centre, page numbers in the outer corners",
         [] {
             return PagePainter(kLong, kShort, 228)
                 .text({0.06, 0.08, 0.46, 0.9})
                 .text({0.56, 0.08, 0.95, 0.9})
                 .block({0.06, 0.93, 0.08, 0.945})
                 .block({0.93, 0.93, 0.95, 0.945})
                 .spine_shadow(0.512, 0.012, 150)
                 .block({0, 0, 0.012, 1}, 50)  // the scanner bed beyond the paper
                 .block({0.99, 0, 1, 1}, 50)
                 .noise(0.0005, 6)
                 .image();
         },
         {0.512},
         {}},
        {"2 x 2 whose columns' text does not line up: the rows split at 40 % and 50 %",
         [] {
             // Each row's own gutter is wide, but only 44 % ... 46 % is clean
             // over the whole height: narrower than the margins.
             return landscape()
                 .piece({0.02, 0.02, 0.40, 0.49}, 0.06)
                 .piece({0.40, 0.02, 0.98, 0.49}, 0.06)
                 .piece({0.02, 0.49, 0.50, 0.98}, 0.06)
                 .piece({0.50, 0.49, 0.98, 0.98}, 0.06)
                 .image();
         },
         {0.45},
         {0.49}},
        {"2 x 2 whose rows split too far apart for one vertical line",
         [] {
             // The rows' gutters, 0.37 to 0.43 above and 0.57 to 0.63 below, do not overlap, so no
             // column stays blank through both rows. In the entry before they share 0.44 to 0.46,
             // which gives the line at 0.45.
             return landscape()
                 .piece({0.02, 0.02, 0.40, 0.49}, 0.03)
                 .piece({0.40, 0.02, 0.98, 0.49}, 0.03)
                 .piece({0.02, 0.49, 0.60, 0.98}, 0.03)
                 .piece({0.60, 0.49, 0.98, 0.98}, 0.03)
                 .image();
         },
         {},
         {0.49}},
        {"scanned spread, shaded spine 3 % right of the centre, white margins beside it",
         [] {
             // Text blocks end well before the spine on both pages, so wide
             // white bands lie on both sides of the shadow; the left page's
             // margin is the wider one.
             return PagePainter(kLong, kShort, 232)
                 .text({0.07, 0.08, 0.38, 0.9})
                 .text({0.62, 0.08, 0.93, 0.9})
                 .block({0.07, 0.93, 0.09, 0.945})
                 .block({0.91, 0.93, 0.93, 0.945})
                 .spine_shadow(0.53, 0.01, 120)
                 .noise(0.0005, 6)
                 .image();
         },
         {0.53},
         {}},
        {"scanned spread, the right page's edge lying sharp over the spine's shadow",
         [] {
             // The order of painting matters: the block in paper grey wipes out the shadow from
             // 0.535 on, and text painted before it would vanish too. The darkest column, at 0.53,
             // survives with its right flank cut off.
             return PagePainter(kLong, kShort, 232)
                 .spine_shadow(0.53, 0.012, 160)
                 .block({0.535, 0, 1, 1}, 232)
                 .text({0.07, 0.08, 0.38, 0.9})
                 .text({0.62, 0.08, 0.93, 0.9})
                 .noise(0.0005, 6)
                 .image();
         },
         {0.53},
         {}},
        {"scanned spread, the spine's shadow paler at the page's top and bottom",
         [] {
             // The two bars are painted over the shadow, so the dark column runs from 0.05 to 0.95
             // of the height and the line must still be found.
             return PagePainter(kLong, kShort, 232)
                 .text({0.07, 0.08, 0.38, 0.9})
                 .text({0.62, 0.08, 0.93, 0.9})
                 .spine_shadow(0.53, 0.01, 150)
                 .block({0.4, 0, 0.6, 0.05}, 235)
                 .block({0.4, 0.95, 0.6, 1}, 235)
                 .noise(0.0005, 6)
                 .image();
         },
         {0.53},
         {}},
        {"scanned spread with dust: specks all over the gutter",
         [] {
             // Specks are eight times as dense as the 0.0005 of the other scans, about 3,900 of
             // the 966,763 pixels.
             return PagePainter(kLong, kShort, 230)
                 .text({0.06, 0.08, 0.46, 0.9})
                 .text({0.56, 0.08, 0.95, 0.9})
                 .spine_shadow(0.51, 0.012, 150)
                 .noise(0.004, 6)
                 .image();
         },
         {0.51},
         {}},
        // Negatives: no multi-up layout, no line.
        {"one text column with a block of short code lines between paragraphs",
         [] {
             // Between 0.3 and 0.49 of the height the short lines cover just 2.5 % of the width.
             // This nearly empty band must not pass for a horizontal gutter, though one holding
             // page numbers does.
             return portrait()
                 .text({0.12, 0.08, 0.88, 0.3})
                 .text({0.2, 0.33, 0.225, 0.46}, 14)
                 .text({0.12, 0.49, 0.88, 0.9})
                 .image();
         },
         {},
         {}},
        {"single slide page: title, bullets and a picture",
         [] {
             // The space from 0.55 to 0.6 between bullets and picture is blank beside them, but
             // the title runs across it above.
             return landscape()
                 .block({0.1, 0.08, 0.9, 0.16})
                 .text({0.12, 0.25, 0.55, 0.85}, 20)
                 .block({0.6, 0.3, 0.9, 0.7}, 120)
                 .image();
         },
         {},
         {}},
        {"one text column with header and page number",
         [] {
             return portrait()
                 .block({0.1, 0.03, 0.4, 0.04})
                 .text({0.12, 0.1, 0.88, 0.9})
                 .block({0.49, 0.94, 0.51, 0.95})
                 .noise(0.0005, 4)
                 .image();
         },
         {},
         {}},
        {"full-bleed banner with hard edges, text above and below: no spine",
         [] {
             // The banner is one even grey from edge to edge, where a spine's shadow fades out on
             // both sides. Neither it nor the blank strips around it may give a line.
             return portrait()
                 .text({0.1, 0.08, 0.9, 0.4})
                 .block({0, 0.45, 1, 0.5}, 60)
                 .text({0.1, 0.55, 0.9, 0.92})
                 .image();
         },
         {},
         {}},
        {"two text columns under a title",
         [] {
             // The title spans both columns, and the page number stands below the gap between
             // them.
             return portrait()
                 .block({0.1, 0.08, 0.9, 0.11})
                 .text_columns({0.1, 0.14, 0.9, 0.92}, 2, 0.04)
                 .block({0.49, 0.94, 0.51, 0.95})
                 .image();
         },
         {},
         {}},
        {"two text columns, nothing crossing the gap",
         [] {
             // The columns end at 0.475 and start again at 0.525. That gap of 0.05 is as wide as
             // the gutters of the 3-up sheet, so width alone cannot decide; the outer margins here
             // are 0.1, against 0.035 there.
             return portrait().text_columns({0.1, 0.08, 0.9, 0.92}, 2, 0.05).image();
         },
         {},
         {}},
        {"blank page", [] { return portrait().image(); }, {}, {}},
    };
}

TEST(DetectPageGuttersTest, FixtureLayouts) {
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(layout.name);
        const PageGutters found = detect_page_gutters(layout.page());
        expect_lines(found.vertical, layout.vertical, "vertical");
        expect_lines(found.horizontal, layout.horizontal, "horizontal");
    }
}

TEST(DetectPageGuttersTest, GutterWidthAndKind) {
    const PageGutters two_up = detect_page_gutters(layouts()[0].page());
    ASSERT_EQ(two_up.vertical.size(), 1u);
    // Both inner margins (0.035 each) form the band.
    EXPECT_NEAR(two_up.vertical[0].width, 0.07, 0.01);
    // A blank band between printed pages is not a shadow; the scanned spread below is the opposite
    // case.
    EXPECT_FALSE(two_up.vertical[0].shadow);
    EXPECT_GT(two_up.vertical[0].confidence, 0.5);

    const PageGutters spread = detect_page_gutters(layouts()[3].page());
    ASSERT_EQ(spread.vertical.size(), 1u);
    EXPECT_TRUE(spread.vertical[0].shadow);
}

TEST(DetectPageGuttersTest, StrideAndDegeneratePictures) {
    // Rows padded beyond the width: the padding is never read.
    GreyImage padded = layouts()[0].page();
    // `padded` is the source picture, and `wide` is the copy that gets the padded rows.
    GreyImage wide;
    wide.width = padded.width;
    wide.height = padded.height;
    wide.stride = padded.width + 13;
    // The padding stays 0, which is black, so reading it would add dark pixels to the page. A
    // reader stepping by width instead of stride would shift each row 13 pixels further and smear
    // the gutter.
    wide.pixels.assign(static_cast<std::size_t>(wide.stride) * wide.height, 0);
    for (int y = 0; y < padded.height; ++y)
        for (int x = 0; x < padded.width; ++x)
            wide.pixels[static_cast<std::size_t>(y) * wide.stride + x] = padded.at(x, y);
    expect_lines(detect_page_gutters(wide).vertical, {0.505}, "padded rows");

    EXPECT_TRUE(detect_page_gutters(GreyImage{}).empty());
    // A picture of one pixel has no room for a band between two pages, yet it must pass through
    // without failing.
    EXPECT_TRUE(detect_page_gutters(PagePainter(1, 1, 255).image()).empty());
    EXPECT_TRUE(detect_page_gutters(PagePainter(40, 30, 10).image()).empty());  // all black
}

}  // namespace
}  // namespace carvelle::gutters
