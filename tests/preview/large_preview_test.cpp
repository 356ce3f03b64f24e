// The enlarged region view: opening from a drawn card, turning, the fitted
// picture, the debounced redraw, moving by the toolbar, wheel swallowing and
// failures.
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "preview_test_support.h"
#include "tests/support/workspace_setup.h"

namespace carvelle::preview_test {
namespace {

// Drives the enlarged view through real widget events and judges it by its state, its drawn
// picture and its window geometry. Most tests cut a rotated page into two halves, wait until the
// cards are drawn, double-click one and then act on the view that appears. Redraws finish later in
// the event loop, so the tests wait on the pending flag or the count of pictures drawn before
// reading pixels. A red mark in one corner of the region shows which way the picture is turned. A
// closed view is deleted only once deferred deletes are flushed, so tests that reopen or outlive
// one flush first.
enum class Corner { TopLeft, TopRight, BottomRight, BottomLeft };

// Loose bounds, so red that scaling has blended a little still counts: (230, 40, 40) passes, but a
// red of exactly 200 does not.
bool is_red(const QColor& c) {
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

// Samples 3 pixels in from both edges, clear of a blended border: in an image 100 wide the last
// column is 99, so the right-hand sample is at 96. The image must be at least 4 pixels each way.
QColor corner_pixel(const QImage& image, Corner corner) {
    int right = image.width() - 4, bottom = image.height() - 4;
    switch (corner) {
        case Corner::TopLeft:
            return image.pixelColor(3, 3);
        case Corner::TopRight:
            return image.pixelColor(right, 3);
        case Corner::BottomRight:
            return image.pixelColor(right, bottom);
        default:
            return image.pixelColor(3, bottom);
    }
}

class LargeViewTest : public PreviewTest {
  protected:
    // Pages 400 x 200 stored at 90, cut into two 400 x 100 halves: each
    // region is seen tall, with the red corner mark in the first one.
    void open_rotated(int page_count = 1) {
        fixtures::FixtureDoc fixture;
        for (int i = 0; i < page_count; ++i) fixture.pages.push_back(page(400, 200, 90));
        open(fixture);
        // One line at half the stored height of 200 gives the two 100-point halves.
        test_support::set_lines(workspace, {0.5}, {});
        open_preview();
        // A card that is still loading ignores the double-click, so every test starting here needs
        // all of them drawn first.
        ASSERT_TRUE(wait_until([&] { return all_drawn(); }));
    }

    LargePreviewView* open_view_on(RegionPicture* card) {
        double_click(card, QPoint(50, 50));
        LargePreviewView* view = large_view();
        if (view) wait_until([&] { return view->pictures_drawn() > 0; });
        return view;
    }

    // The picture itself without the margin around it, so corner samples need no offset for where
    // it sits in the view.
    static QImage shown_image(LargePreviewView* view) { return view->picture_view()->picture(); }

    // Sends a press, one move and a release straight to the widget, each with its global position
    // worked out just before sending. If the move shifted the window, the release therefore lies
    // further along on the screen, and a view that also moved on release would overshoot.
    static void press_and_drag(QWidget* widget, QPoint from, QPoint to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(QPointF(from)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(QPointF(to)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
        QCoreApplication::processEvents();
    }
};

TEST_F(LargeViewTest, ADoubleClickOnADrawnCardOpensTheRegionAtItsStoredRotation) {
    open_rotated();
    LargePreviewView* view = open_view_on(cards()[0]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "大图预览");
    EXPECT_EQ(view->parentWidget(), dialog.data());
    EXPECT_TRUE(view->isWindow());
    EXPECT_EQ(view->windowModality(), Qt::ApplicationModal);
    QRect screen = view->screen()->geometry();
    // Position of the window with its frame, size of its inside, as for the
    // main window's placement.
    EXPECT_EQ(QRect(view->pos(), view->size()),
              large_view_geometry(screen.width(), screen.height()));
    EXPECT_EQ(view->rotation(), 90);
    // Like its card: turned clockwise, the red top-left mark at the top right.
    EXPECT_TRUE(is_red(corner_pixel(shown_image(view), Corner::TopRight)));
}

// Escape closes the enlarged view first, then the preview.
TEST_F(LargeViewTest, EscapeClosesTheEnlargedViewThenThePreview) {
    open_rotated();
    LargePreviewView* view = open_view_on(cards()[0]);
    ASSERT_NE(view, nullptr);
    QPointer<LargePreviewView> watched(view);
    QTest::keyClick(view, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(workspace.is_previewing());
    QApplication::setActiveWindow(dialog.data());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.data()));
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(workspace.is_previewing());
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

TEST_F(LargeViewTest, ADoubleClickOnACardWithoutPictureDoesNothing) {
    fixtures::FixtureDoc fixture;
    fixture.pages = {page(100, 400)};
    open(fixture);
    test_support::set_lines(workspace, {},
                            {0.005});  // the left region is 0.5 pt wide and is never drawn
    open_preview();
    std::vector<RegionPicture*> shown = cards();
    ASSERT_TRUE(wait_until([&] { return drawn(shown[1]); }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(drawn(shown[0]));
    EXPECT_EQ(texts_on(shown[0]), QStringList{"区域过小"});
    double_click(shown[0], QPoint(20, 20));
    EXPECT_EQ(large_view(), nullptr);
    double_click(shown[1], QPoint(20, 20));
    EXPECT_NE(large_view(), nullptr);
}

// Two quick clicks of which the first went elsewhere (a batch button that
// brought this card under the pointer) are no double click on the card.
TEST_F(LargeViewTest, ADoubleClickCountsOnlyWhenBothClicksWereOnTheCard) {
    open_rotated(12);
    RegionPicture* card = cards()[0];
    ASSERT_TRUE(wait_until([&] { return drawn(card); }));
    // The first click on the pagination bar, the second on the card.
    QTest::mouseClick(dialog->pagination(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseDClick(card, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(large_view(), nullptr);
    // A press on the card, then the pointer leaving it before the second.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(50, 50));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card, &leave);
    QTest::mouseDClick(card, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(large_view(), nullptr);
    // Both clicks on the card.
    double_click(card, QPoint(50, 50));
    EXPECT_NE(large_view(), nullptr);
}

TEST_F(LargeViewTest, RotationButtonsTurnByQuarterTurnsAndRefitThePicture) {
    open_rotated();
    LargePreviewView* view = open_view_on(cards()[0]);
    ASSERT_NE(view, nullptr);
    // A clearly wide view, so that fitting by width and by height differ.
    const int drawn_before = view->pictures_drawn();
    view->resize(760, 420);
    // The resize has a delayed redraw of its own. It must be over before the loop, or it would add
    // to the counts taken there.
    ASSERT_TRUE(wait_until([&] { return view->pictures_drawn() > drawn_before; }));
    const int view_width = view->picture_view()->width();
    const int view_height = view->picture_view()->height();
    // Each step starts from the rotation the last one left, beginning at 90, so the order matters.
    // The run passes zero both ways: left from 0 gives 270, right from 270 gives 0.
    const struct {
        bool left;
        int rotation;
        Corner red;
    } steps[] = {
        {true, 0, Corner::TopLeft},        {true, 270, Corner::BottomLeft},
        {false, 0, Corner::TopLeft},       {false, 90, Corner::TopRight},
        {false, 180, Corner::BottomRight}, {false, 270, Corner::BottomLeft},
        {false, 0, Corner::TopLeft},       {false, 90, Corner::TopRight},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.rotation);
        int before = view->pictures_drawn();
        (step.left ? view->rotate_left_button() : view->rotate_right_button())->click();
        EXPECT_EQ(view->rotation(), step.rotation);
        // Checked before the event loop runs again, while the picture cannot have come back yet.
        EXPECT_TRUE(view->render_pending());  // asked for at once
        ASSERT_TRUE(wait_until([&] { return !view->render_pending(); }));
        EXPECT_EQ(view->pictures_drawn(), before + 1);  // once
        QImage image = shown_image(view);
        EXPECT_TRUE(is_red(corner_pixel(image, step.red)));
        // The 400 x 100 region fits by its long side: across when it lies
        // flat, against the view's height when turned by a quarter.
        if (step.rotation % 180 == 0) {
            // In a view 700 wide the picture should be 665 across and about 166 high. The 2 pixels
            // allow for rounding.
            EXPECT_NEAR(image.width(), view_width * 0.95, 2);
            EXPECT_GT(image.width(), image.height());
        } else {
            EXPECT_NEAR(image.height(), view_height * 0.95, 2);
            EXPECT_GT(image.height(), image.width());
        }
        // Centred, with the odd pixel on the far side: 35 spare pixels put the picture 17 from the
        // left.
        EXPECT_EQ(view->picture_view()->picture_position(),
                  QPoint(floor_div(view_width - image.width(), 2),
                         floor_div(view_height - image.height(), 2)));
        EXPECT_TRUE(paints_picture_in_place(view->picture_view()));
    }
}

TEST_F(LargeViewTest, ReopeningStartsAgainAtTheStoredRotation) {
    open_rotated();
    LargePreviewView* view = open_view_on(cards()[0]);
    ASSERT_NE(view, nullptr);
    // Turns the view from 90 to 0, so the 90 seen after reopening cannot be left over from the
    // first view.
    view->rotate(-90);
    view->close();
    flush_deletes();
    view = open_view_on(cards()[0]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->rotation(), 90);
}

// The count separates the two kinds of redraw: three quick resizes add nothing yet, the turn adds
// one at once, and the delayed redraw adds one more.
TEST_F(LargeViewTest, ResizingRedrawsOnceAfterTheLastSizeChangeAtTheCurrentRotation) {
    open_rotated();
    LargePreviewView* view = open_view_on(cards()[0]);
    ASSERT_NE(view, nullptr);
    const int first = view->pictures_drawn();
    QSize size = view->size();
    for (int step = 1; step <= 3; ++step) {
        // Sizes are taken from the original, so each step is a real change: 40 x 30 smaller, then
        // 80 x 60, then 120 x 90. The steps must follow each other within the 200 ms delay for the
        // count to stay still.
        view->resize(size - QSize(40 * step, 30 * step));
        ASSERT_TRUE(wait_until([&] { return view->resize_job()->isActive(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(view->resize_job()->interval(), 200);
        EXPECT_EQ(view->pictures_drawn(), first);  // nothing yet
    }
    // A turn draws at once; the pending redraw then uses the new rotation.
    view->rotate(90);
    EXPECT_TRUE(view->render_pending());
    ASSERT_TRUE(wait_until([&] { return !view->render_pending(); }));
    EXPECT_EQ(view->pictures_drawn(), first + 1);
    // Both conditions are needed: once the timer has fired it is inactive, but its picture may
    // still be on the way.
    ASSERT_TRUE(
        wait_until([&] { return !view->resize_job()->isActive() && !view->render_pending(); }));
    EXPECT_EQ(view->pictures_drawn(), first + 2);
    QImage image = shown_image(view);
    EXPECT_TRUE(is_red(corner_pixel(image, Corner::BottomRight)));  // 180
    EXPECT_NEAR(image.width(), view->picture_view()->width() * 0.95, 2);
}

TEST_F(LargeViewTest, ClosingRightAfterAResizeCancelsTheRedraw) {
    open_rotated();
    // A guarded pointer turns null when the view is deleted, which a plain pointer could not show.
    QPointer<LargePreviewView> view = open_view_on(cards()[0]);
    ASSERT_FALSE(view.isNull());
    view->resize(view->size() - QSize(50, 50));
    ASSERT_TRUE(wait_until([&] { return view->resize_job()->isActive(); }));
    testing::internal::CaptureStdout();
    view->close();
    flush_deletes();
    EXPECT_TRUE(view.isNull());
    // Longer than the 200 ms delay, so a timer that survived the close would have fired by now.
    QTest::qWait(300);  // past the moment the redraw was due
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(dialog.isNull());
}

TEST_F(LargeViewTest, TheNewestRedrawWinsAndClosingDropsOneOnItsWay) {
    open_rotated();
    QPointer<LargePreviewView> view = open_view_on(cards()[0]);
    ASSERT_FALSE(view.isNull());
    const int first = view->pictures_drawn();
    // Two turns before any picture comes back: only the second is shown.
    view->rotate(90);
    // No events run between the two turns, so the first picture cannot be shown in between. From
    // 90 they lead to 270.
    view->rotate(90);
    ASSERT_TRUE(wait_until([&] { return !view->render_pending(); }));
    QTest::qWait(50);  // room for a stale picture to arrive, were it shown
    EXPECT_EQ(view->pictures_drawn(), first + 1);
    EXPECT_TRUE(is_red(corner_pixel(shown_image(view), Corner::BottomLeft)));  // 270

    // Closed while its picture is drawn: nothing is shown or printed later.
    testing::internal::CaptureStdout();
    view->rotate(90);
    view->close();
    flush_deletes();
    QTest::qWait(100);
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LargeViewTest, ClosingThePreviewTakesTheViewWithIt) {
    open_rotated();
    QPointer<LargePreviewView> view = open_view_on(cards()[0]);
    ASSERT_FALSE(view.isNull());
    close_preview();
    // Right after closing, the view may be either deleted already or merely hidden; only after the
    // flush must it be gone.
    EXPECT_FALSE(!view.isNull() && view->isVisible());
    flush_deletes();
    EXPECT_TRUE(view.isNull());
}

TEST_F(LargeViewTest, DraggingTheToolbarMovesTheWindowButPressingAButtonDoesNot) {
    open_rotated();
    LargePreviewView* view = open_view_on(cards()[0]);
    ASSERT_NE(view, nullptr);
    const struct {
        const char* what;
        QWidget* widget;
        bool moves;
    } cases[] = {
        {"toolbar", view->toolbar(), true},
        {"toolbar centre", view->toolbar_centre(), true},
        {"button holder", view->button_holder(), true},
        {"rotation button", view->rotate_left_button(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew for each case, because the drag before it may have moved the window. The
        // expected shift is the drag's own length: 32 - 2 and 23 - 3.
        QPoint start = view->pos();
        QSize size = view->size();
        press_and_drag(c.widget, QPoint(2, 3), QPoint(32, 23));
        EXPECT_EQ(view->pos(), c.moves ? start + QPoint(30, 20) : start);
        EXPECT_EQ(view->size(), size);
    }
}

TEST_F(LargeViewTest, TheWheelOverTheViewScrollsNothingBehindIt) {
    // Ten pages make the preview taller than its area. Without a range to scroll, a bar standing
    // at 0 would prove nothing.
    open_rotated(10);
    auto* area = dialog->findChild<QScrollArea*>("preview_scroll_area");
    QWidget* frame = dialog->findChild<QWidget*>("preview_scroll_frame");
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_TRUE(wait_until([&] { return bar->maximum() > 0; }));
    LargePreviewView* view = open_view_on(cards()[0]);
    ASSERT_NE(view, nullptr);
    // The preview's wheel handling is bound (the pointer was over its
    // scroll area).
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(frame, &enter);

    const int pictures = view->pictures_drawn();
    // Sends the wheel directly to the target, so the modal view does not keep the control at the
    // end from reaching the card behind it. A delta of 120 is one notch, and negative turns scroll
    // down, away from the 0 where the bar starts.
    auto wheel = [](QWidget* target, int delta) {
        QWheelEvent event(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
    };
    for (QWidget* target : {static_cast<QWidget*>(view->picture_view()), view->toolbar(),
                            static_cast<QWidget*>(view->rotate_right_button())}) {
        wheel(target, -240);
        EXPECT_EQ(bar->value(), 0);
    }
    EXPECT_EQ(view->rotation(), 90);
    EXPECT_EQ(view->pictures_drawn(), pictures);

    // Control: the same wheel over the preview itself scrolls it.
    wheel(cards()[0], -120);
    EXPECT_GT(bar->value(), 0);
}

TEST_F(LargeViewTest, AFailedRenderPrintsOneLineAndAnEmptyRegionDrawsNothing) {
    open_rotated();
    // Page 99 is beyond the single page opened here, and the second region starts and ends at 0.5.
    // No card stands for either, so the dialog is asked directly.
    const struct {
        const char* what;
        PreviewMeta meta;
        bool prints;
    } cases[] = {
        {"a page that does not exist", {99, 0, 1, 0, 1}, true},
        {"an empty region", {0, 0.5, 0.5, 0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        dialog->show_large_view(c.meta);
        LargePreviewView* view = large_view();
        ASSERT_NE(view, nullptr);
        // Lets a redraw still scheduled from showing the window start before one is asked for
        // explicitly. Waiting for a first picture would not work here, since neither case draws
        // one.
        ASSERT_TRUE(wait_until([&] { return !view->resize_job()->isActive(); }));
        view->redraw();
        ASSERT_TRUE(wait_until([&] { return !view->render_pending(); }));
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(view->pictures_drawn(), 0);
        EXPECT_FALSE(view->picture_view()->has_picture());
        if (c.prints) {
            EXPECT_EQ(printed.rfind("大图渲染失败: ", 0), 0u) << printed;
            EXPECT_EQ(printed.back(), '\n');
        } else {
            EXPECT_EQ(printed, "");
        }
        // The view must be gone before the next case looks up its own.
        view->close();
        flush_deletes();
    }
}

}  // namespace
}  // namespace carvelle::preview_test
