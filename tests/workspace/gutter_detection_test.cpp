// Gutter detection in the page workspace: the detected lines applied to the
// layout, the notice when nothing is found, and snapping to gutters while a
// line is dragged, driven through the real widgets and Qt events on the page
// view. The detect button itself is tested with the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <string>
#include <vector>

#include "gutters/pdf/page_gutters.h"
#include "model/gutter_service.h"
#include "tests/support/multi_up_fixture.h"
#include "tests/support/workspace_harness.h"
#include "tests/support/workspace_setup.h"
#include "ui/dialogs.h"
#include "ui/widgets/elided_label.h"
#include "workspace/page_area.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

using fixtures::MultiUpSheet;

// Turns every message box into a test failure, so a test passes only when the application reports
// no error or warning while it runs.
class NoDialogs : public StandardDialogs {
  public:
    void show_error(QWidget*, const QString& title, const QString& text) override {
        ADD_FAILURE() << title.toStdString() << ": " << text.toStdString();
    }
    void show_warning(QWidget* parent, const QString& title, const QString& text) override {
        show_error(parent, title, text);
    }
};

class GutterDetectionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new fixtures::TempDir("gutter_detection");
        fixtures::write_pdf(dir->file("sheet47.pdf"),
                            fixtures::multi_up_doc({.vertical = {0.47}}, 2));
        fixtures::write_pdf(
            dir->file("grid.pdf"),
            fixtures::multi_up_doc(
                {.width = 595, .height = 842, .vertical = {0.52}, .horizontal = {0.45}}, 2));
        fixtures::write_pdf(dir->file("plain.pdf"), fixtures::multi_up_doc({}, 2));
        // The first sheet's gutter a little right of the others'.
        fixtures::FixtureDoc drift = fixtures::multi_up_doc({.vertical = {0.497}}, 5);
        drift.pages[0] = fixtures::multi_up_page({.vertical = {0.503}});
        fixtures::write_pdf(dir->file("drift.pdf"), drift);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        set_dialogs(&dialogs_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { set_dialogs(nullptr); }

    void open(const std::string& name) {
        app.open_document(QString::fromStdString(dir->file(name).string()));
    }
    // Asks for the detection, as the detect button does, and waits for it to
    // end.
    void detect() {
        app.detect_gutters();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.is_detecting_gutters(); }, 10000));
    }
    QWidget* viewport() const { return app.page_view(); }
    QPoint at_fraction(double fx, double fy) const {
        const layout::DrawParams p = app.page_view()->page_rect();
        return app.page_view()->contentsRect().topLeft() +
               QPoint(p.x + static_cast<int>(fx * p.w + 0.5),
                      p.y + static_cast<int>(fy * p.h + 0.5));
    }
    const gutters::PageGutters* page_gutters(int page) {
        return app.gutter_service().page_gutters(page);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(viewport()->mapToGlobal(at)), button, held,
                          modifiers);
        QApplication::sendEvent(viewport(), &event);
    }
    // The thin blue lines painted across the page, counted along a row a
    // third of the way down.
    int snap_markers() const {
        PageView* view = app.page_view();
        const layout::DrawParams p = view->page_rect();
        const QImage shot = view->grab().toImage();
        const int y = view->contentsRect().top() + p.y + p.h / 3;
        int lines = 0;
        bool in_line = false;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const bool blue = c.blue() - c.red() > 60 && c.blue() > 200;
            if (blue && !in_line) ++lines;
            in_line = blue;
        }
        const int marked = view->snap_marker() ? 2 : 0;
        EXPECT_EQ(lines, marked) << "painted lines and the marked gutter disagree";
        return lines;
    }

    static inline fixtures::TempDir* dir = nullptr;
    NoDialogs dialogs_;
    test_support::WorkspaceHarness window;
    test_support::WorkspaceHarness& app = window;
};

TEST_F(GutterDetectionTest, OneDirectionFoundBecomesTheActiveSet) {
    open("sheet47.pdf");
    app.workspace().set_direction(layout::Axis::Horizontal);
    test_support::set_lines(app.workspace(), {0.5}, {});
    detect();
    EXPECT_TRUE(app.workspace().lines_h().empty());
    ASSERT_EQ(app.workspace().lines_v().size(), 1u);
    EXPECT_NEAR(app.workspace().lines_v()[0], 0.47, 0.01);
    EXPECT_EQ(app.workspace().direction(), layout::Axis::Vertical);
    EXPECT_FALSE(app.workspace().grid_mode());
}

TEST_F(GutterDetectionTest, NothingFoundIsShownForAWhileAndChangesNothing) {
    open("plain.pdf");
    const QString page_text = app.page_area()->info_bar()->text();
    // One explicit choice that must survive: finding nothing is not a layout edit and so clears
    // nothing.
    test_support::set_choices(app.workspace(), {false});
    const std::vector<double> lines_v = app.workspace().lines_v();
    detect();
    EXPECT_EQ(app.page_area()->info_bar()->text(), QStringLiteral("未检测到明显的分隔区域"));
    EXPECT_EQ(app.workspace().lines_v(), lines_v);
    EXPECT_TRUE(app.workspace().lines_h().empty());
    EXPECT_EQ(app.workspace().region_choices(), layout::RegionStatus{false});
    // The message goes away by itself and the page text returns, with no further input.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return app.page_area()->info_bar()->text() == page_text; }, 5000));
}

TEST_F(GutterDetectionTest, DraggedLineSnapsToTheGutterUnlessAltIsHeld) {
    open("sheet47.pdf");  // landscape: one vertical line at 0.5
    ASSERT_EQ(app.workspace().lines_v(), std::vector<double>{0.5});
    // Detected once in the background, then kept for the page.
    EXPECT_EQ(page_gutters(0), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_gutters(0) != nullptr; }, 10000));
    const gutters::PageGutters* found = page_gutters(0);
    ASSERT_EQ(found->vertical.size(), 1u);
    // Copied, so the drag checks below do not depend on the service's result staying in place.
    const double centre = found->vertical[0].centre;
    EXPECT_NEAR(centre, 0.47, 0.01);
    // One screen pixel as a fraction of the page width, for example 0.0025 on a page 400 pixels
    // wide.
    const double pixel = 1.0 / app.page_view()->page_rect().w;

    mouse(QEvent::MouseButtonPress, at_fraction(0.5, 0.5), Qt::LeftButton);
    ASSERT_EQ(app.page_view()->interaction().drag_index(), 0);
    struct Step {
        double offset_px;  // from the gutter's centre
        Qt::KeyboardModifiers modifiers;
        bool snapped;
    };
    // Seven pixels snap and twelve do not, on either side of the snapping range. Alt at six pixels
    // turns off a snap that happens without it, and the last step shows that snapping comes back
    // after a free move.
    const Step steps[] = {
        {6, Qt::NoModifier, true},   {-7, Qt::NoModifier, true}, {6, Qt::AltModifier, false},
        {12, Qt::NoModifier, false}, {3, Qt::NoModifier, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.offset_px << " px, modifiers " << s.modifiers);
        mouse(QEvent::MouseMove, at_fraction(centre + s.offset_px * pixel, 0.5), Qt::LeftButton,
              s.modifiers);
        if (s.snapped) {
            // Exactly the gutter's centre, not merely near it: a snapped line takes the detected
            // value and not the mouse position.
            EXPECT_EQ(app.workspace().lines_v()[0], centre);
            EXPECT_EQ(snap_markers(), 2);  // the band's two edges
        } else {
            // A free line follows the mouse. The tolerance covers the rounding of the mouse
            // position to whole pixels.
            EXPECT_NEAR(app.workspace().lines_v()[0], centre + s.offset_px * pixel, 1.5 * pixel);
            EXPECT_EQ(snap_markers(), 0);
        }
    }
    mouse(QEvent::MouseButtonRelease, at_fraction(centre, 0.5), Qt::NoButton);
    // The line keeps the snapped position after release, and the markers go away with the drag.
    EXPECT_EQ(app.workspace().lines_v(), std::vector<double>{centre});
    EXPECT_EQ(snap_markers(), 0);
}

// A line that cuts several pages snaps to the gutter they share (the median
// of the gutters known of them), not to the band of the page that happens to
// be shown; a line of the page shown alone snaps to that page's gutter.
TEST_F(GutterDetectionTest, ALineOfSeveralPagesSnapsToTheGutterTheyShare) {
    open("drift.pdf");
    detect();  // every page of the five looked at, and so known
    // One layout for the five pages, said in the info bar.
    EXPECT_EQ(app.page_area()->info_bar()->text(),
              QStringLiteral("检测完成: 5 页按共同布局，0 页有自己的布局，0 页整页不分割"));
    ASSERT_EQ(app.workspace().lines_v().size(), 1u);
    const double laid = app.workspace().lines_v()[0];
    ASSERT_NE(page_gutters(0), nullptr);
    ASSERT_NE(page_gutters(1), nullptr);
    ASSERT_EQ(page_gutters(0)->vertical.size(), 1u);
    ASSERT_EQ(page_gutters(1)->vertical.size(), 1u);
    const double own = page_gutters(0)->vertical[0].centre;
    const double shared = page_gutters(1)->vertical[0].centre;
    const double pixel = 1.0 / app.page_view()->page_rect().w;
    // Both within snapping reach of the line, and apart.
    ASSERT_GT(own - shared, 2 * pixel);
    ASSERT_LT(own - shared, 6 * pixel);
    EXPECT_NEAR(laid, shared, 0.0005);

    const auto nudge = [&] {
        const double at = app.workspace().lines_v()[0];
        mouse(QEvent::MouseButtonPress, at_fraction(at, 0.5), Qt::LeftButton);
        EXPECT_EQ(app.page_view()->interaction().drag_index(), 0);
        mouse(QEvent::MouseMove, at_fraction(at + pixel, 0.5), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at_fraction(at + pixel, 0.5), Qt::NoButton);
        return app.workspace().lines_v()[0];
    };
    EXPECT_EQ(nudge(), shared);  // the document's line stays at the shared gutter
    app.workspace().set_apply_to(model::ApplyTo::CurrentPage);
    EXPECT_EQ(nudge(), own);  // the page's own line goes to its own gutter
    EXPECT_EQ(app.workspace().page_layout(1).lines_v, std::vector<double>{shared});
}

// Detected lines arriving while a line is dragged end the drag: the pointer
// moves none of the new lines.
TEST_F(GutterDetectionTest, DetectedLinesEndADragInProgress) {
    open("sheet47.pdf");  // landscape: one vertical line at 0.5
    mouse(QEvent::MouseButtonPress, at_fraction(0.5, 0.5), Qt::LeftButton);
    ASSERT_EQ(app.page_view()->interaction().drag_index(), 0);
    detect();
    ASSERT_EQ(app.workspace().lines_v().size(), 1u);
    const double found = app.workspace().lines_v()[0];
    EXPECT_NEAR(found, 0.47, 0.01);
    EXPECT_EQ(app.page_view()->interaction().drag_index(), -1);
    mouse(QEvent::MouseMove, at_fraction(0.8, 0.5), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at_fraction(0.8, 0.5), Qt::NoButton);
    EXPECT_EQ(app.workspace().lines_v(), std::vector<double>{found});
}

// The preview holds the layout: no detection starts while it is open, and
// one that ends after it opened leaves the lines alone and shows no notice,
// whether it found lines or not.
TEST_F(GutterDetectionTest, ThePreviewHoldsTheLayoutAgainstDetection) {
    for (const char* name : {"grid.pdf", "plain.pdf"}) {
        SCOPED_TRACE(name);
        open(name);
        const std::vector<double> lines_h = app.workspace().lines_h();
        const std::vector<double> lines_v = app.workspace().lines_v();
        const QString page_text = app.page_area()->info_bar()->text();
        app.workspace().set_previewing(true);
        app.detect_gutters();
        EXPECT_FALSE(app.is_detecting_gutters());
        app.workspace().set_previewing(false);

        app.detect_gutters();
        ASSERT_TRUE(app.is_detecting_gutters());
        app.workspace().set_previewing(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.is_detecting_gutters(); }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(app.workspace().lines_h(), lines_h);
        EXPECT_EQ(app.workspace().lines_v(), lines_v);
        EXPECT_FALSE(app.workspace().grid_mode());
        EXPECT_EQ(app.page_area()->info_bar()->text(), page_text);
        app.workspace().set_previewing(false);
    }
}

TEST_F(GutterDetectionTest, ANewDocumentForgetsTheGuttersOfTheLast) {
    open("sheet47.pdf");
    page_gutters(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_gutters(0) != nullptr; }, 10000));
    open("plain.pdf");
    // Null straight after opening: the first file's result for the same page number must not be
    // served for the new document.
    EXPECT_EQ(page_gutters(0), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_gutters(0) != nullptr; }, 10000));
    // Detected, but with nothing found, which is different from the null above.
    EXPECT_TRUE(page_gutters(0)->empty());
}

}  // namespace
}  // namespace carvelle
