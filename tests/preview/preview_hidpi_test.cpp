// The preview on a screen of device pixel ratio 2 (the test runs with
// QT_SCALE_FACTOR=2): cards and the enlarged view are rendered at device
// resolution and painted one picture pixel per device pixel, at the size
// and place they have at a ratio of 1.
#include "preview_test_support.h"
#include "tests/support/workspace_setup.h"

namespace carvelle::preview_test {
namespace {

using PreviewHiDpiTest = PreviewTest;

TEST_F(PreviewHiDpiTest, CardsAndTheEnlargedViewAreDrawnAtDeviceResolution) {
    // 400 x 600 pages cut in four: 200 x 300 regions, 280 x 360 cards.
    open(pages(2, 400, 600));
    test_support::set_lines(workspace, {0.5}, {0.5});
    open_preview();
    ASSERT_TRUE(wait_until([&] { return all_drawn(); }));
    RegionPicture* card = cards()[0];
    ASSERT_EQ(card->devicePixelRatioF(), 2.0);
    const QImage& picture = card->picture();
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    // The region fitted to 95% of the card, in device pixels.
    const double zoom = preview_zoom(280, 360, 200, 300) * 2;
    EXPECT_NEAR(picture.width(), 200 * zoom, 1);
    EXPECT_NEAR(picture.height(), 300 * zoom, 1);
    EXPECT_EQ(card->picture_position(), QPoint(floor_div(280 - picture.width() / 2, 2),
                                               floor_div(360 - picture.height() / 2, 2)));
    EXPECT_TRUE(paints_picture_in_place(card));

    double_click(card, QPoint(50, 50));
    LargePreviewView* view = large_view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(wait_until([&] { return view->pictures_drawn() > 0; }));
    PictureView* shown = view->picture_view();
    const QImage& large = shown->picture();
    EXPECT_EQ(large.devicePixelRatio(), 2.0);
    const double large_zoom = large_view_zoom(shown->width(), shown->height(), 200, 300, 0) * 2;
    EXPECT_NEAR(large.width(), 200 * large_zoom, 2);
    EXPECT_NEAR(large.height(), 300 * large_zoom, 2);
    EXPECT_TRUE(paints_picture_in_place(shown));
}

}  // namespace
}  // namespace carvelle::preview_test
