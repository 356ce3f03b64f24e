// The preview's pure rules: captions, zooms, turning, batches, the enlarged
// view's placement and the meta record carried by a card.
#include <gtest/gtest.h>

#include "preview/large_preview.h"
#include "preview/preview_render.h"

namespace carvelle {
namespace {

struct CaptionCase {
    double width, height;
    const char* expected;
};

TEST(PreviewCaption, RoundsExtentsHalfToEvenAndGivesTwoDecimalRatio) {
    const CaptionCase cases[] = {
        {297.5, 420.5, "298x420 pt (R:0.71)"},  // both ties: to the even neighbour
        {58.5, 842, "58x842 pt (R:0.07)"},     {59.5, 842, "60x842 pt (R:0.07)"},
        {595, 842, "595x842 pt (R:0.71)"},     {100, 100, "100x100 pt (R:1.00)"},
        {1, 0.5, "1x0 pt (R:2.00)"},           {0.5, 400, "0x400 pt (R:0.00)"},
        {1000, 100, "1000x100 pt (R:10.00)"},  {2.5, 3.5, "2x4 pt (R:0.71)"},
    };
    for (const CaptionCase& c : cases) {
        EXPECT_EQ(preview_caption(c.width, c.height).toStdString(), c.expected)
            << c.width << " x " << c.height;
    }
}

struct ZoomCase {
    int view_width, view_height;
    double width, height;
    double expected;
};

// The smaller of the two fits decides, then 95% of it is taken: a 100 x 100 region on a 360 x 280
// card gives min(3.6, 2.8) * 0.95 = 2.66.
TEST(PreviewZoom, FitsNinetyFivePercentOfTheCardWithAFloorOfOneTenth) {
    const ZoomCase cases[] = {
        {360, 280, 100, 100, 2.8 * 0.95},  // height decides
        {280, 360, 100, 50, 2.8 * 0.95},   // width decides
        {360, 280, 2660, 100, 360 / 2660.0 * 0.95},
        {360, 280, 5000, 2000, 0.1},  // would be 0.0684: floor
        {280, 360, 297.5, 420.5, std::min(280 / 297.5, 360 / 420.5) * 0.95},
    };
    for (const ZoomCase& c : cases) {
        EXPECT_DOUBLE_EQ(preview_zoom(c.view_width, c.view_height, c.width, c.height), c.expected)
            << c.width << " x " << c.height;
    }
}

struct LargeZoomCase {
    int rotation;
    double expected;
};

// At 0 and 180 the fit is min(1000 / 400, 500 / 100) = 2.5. At 90 and 270 the region counts as 100
// x 400, so min(10, 1.25) = 1.25.
TEST(LargeViewZoom, SwapsTheRegionForQuarterTurnsAndHasNoFloor) {
    // A 400 x 100 region on a 1000 x 500 canvas.
    const LargeZoomCase cases[] = {
        {0, 2.5 * 0.95}, {180, 2.5 * 0.95}, {90, 1.25 * 0.95}, {270, 1.25 * 0.95}};
    for (const LargeZoomCase& c : cases) {
        EXPECT_DOUBLE_EQ(large_view_zoom(1000, 500, 400, 100, c.rotation), c.expected)
            << c.rotation;
    }
    // 100 / 10000 * 0.95 lies far below the 0.1 at which a card's zoom stops.
    EXPECT_DOUBLE_EQ(large_view_zoom(100, 100, 10000, 10000, 0), 0.0095);
}

TEST(TurnRotation, StaysWithinZeroTo359) {
    const int cases[][3] = {{0, -90, 270},  {270, 90, 0},    {90, -90, 0},
                            {180, 90, 270}, {270, -90, 180}, {0, 90, 90}};
    for (const auto& c : cases) EXPECT_EQ(turn_rotation(c[0], c[1]), c[2]) << c[0] << c[1];
    // Four turns back pass through 0, 270 and 180 and must end where they began, without a
    // negative angle on the way.
    int rotation = 90;
    for (int i = 0; i < 4; ++i) rotation = turn_rotation(rotation, -90);
    EXPECT_EQ(rotation, 90);
}

TEST(PreviewBatches, CountsBatchesOfTenPages) {
    // A begun batch counts as a whole one, so 21 pages need 3, while no pages give no batch.
    const int cases[][2] = {{1, 1}, {10, 1}, {11, 2}, {20, 2}, {21, 3}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(preview_batch_count(c[0], 10), c[1]) << c[0];
}

// Sizes are truncated first and the margins are halved from them: 1366 x 768 gives 1092 x 652,
// then (1366 - 1092) / 2 = 137 and (768 - 652) / 2 = 58.
TEST(LargeViewGeometry, TakesEightyByEightyFivePercentCentred) {
    const struct {
        int screen_width, screen_height;
        QRect expected;
    } cases[] = {
        {1920, 1080, QRect(192, 81, 1536, 918)},
        {1366, 768, QRect(137, 58, 1092, 652)},
        {1001, 1001, QRect(100, 75, 800, 850)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(large_view_geometry(c.screen_width, c.screen_height), c.expected)
            << c.screen_width << "x" << c.screen_height;
    }
}

}  // namespace
}  // namespace carvelle
