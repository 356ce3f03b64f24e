// The detect button and snapping to gutters while a line is dragged, driven
// through the real widgets and Qt events on the page view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

#include "app/control_panel.h"
#include "ui/dialogs.h"
#include "app/main_window.h"
#include "ui/widgets/elided_label.h"
#include "gutters/pdf/page_gutters.h"
#include "model/gutter_service.h"
#include "tests/support/multi_up_fixture.h"
#include "tests/support/workspace_setup.h"
#include "workspace/page_area.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

using fixtures::MultiUpSheet;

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
    QPushButton* button() const {
        return app.control_panel()->findChild<QPushButton*>(QStringLiteral("detect_gutters"));
    }
    // Clicks the button and waits for the detection to end.
    void detect() {
        QTest::mouseClick(button(), Qt::LeftButton);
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
    MainWindow window;
    MainWindow& app = window;
};

TEST_F(GutterDetectionTest, ButtonSitsUnderTheCutLineButtonsAndNamesItself) {
    QPushButton* detect_button = button();
    ASSERT_NE(detect_button, nullptr);
    EXPECT_EQ(detect_button->text(), QStringLiteral("\u2317 自动检测分割线"));
    EXPECT_EQ(detect_button->accessibleName(), detect_button->text());
    QPushButton* clear = nullptr;
    for (QPushButton* b : app.control_panel()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("- 清除所有线")) clear = b;
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(detect_button->parentWidget(), clear->parentWidget());
    EXPECT_GT(detect_button->y(), clear->y());
    EXPECT_EQ(detect_button->width(), clear->width());
    // Without a document the click does nothing.
    QTest::mouseClick(detect_button, Qt::LeftButton);
    EXPECT_FALSE(app.is_detecting_gutters());
    EXPECT_TRUE(detect_button->isEnabled());
}

TEST_F(GutterDetectionTest, DetectionReplacesBothDirectionsAsOneLayoutEdit) {
    open("grid.pdf");
    test_support::set_lines(app.workspace(), {0.2, 0.3}, app.workspace().lines_v());
    test_support::set_choices(app.workspace(), {true, false});
    QTest::mouseClick(button(), Qt::LeftButton);
    // Working: disabled, and its text (and accessible name) say so.
    EXPECT_TRUE(app.is_detecting_gutters());
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_EQ(button()->text(), QStringLiteral("\u2317 正在检测…"));
    EXPECT_EQ(button()->accessibleName(), button()->text());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.is_detecting_gutters(); }, 10000));
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->text(), QStringLiteral("\u2317 自动检测分割线"));

    ASSERT_EQ(app.workspace().lines_h().size(), 1u);
    ASSERT_EQ(app.workspace().lines_v().size(), 1u);
    EXPECT_NEAR(app.workspace().lines_h()[0], 0.45, 0.01);
    EXPECT_NEAR(app.workspace().lines_v()[0], 0.52, 0.01);
    EXPECT_TRUE(app.workspace().grid_mode());
    EXPECT_TRUE(app.workspace().region_choices().empty());
    // The lines that carvelle-split --detect prints for the same file.
    const gutters::DetectedLayout same = gutters::detected_layout(
        gutters::detect_document(*app.workspace().document(), app.workspace().page_count()));
    EXPECT_EQ(app.workspace().lines_h(), same.lines_h);
    EXPECT_EQ(app.workspace().lines_v(), same.lines_v);
}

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
    test_support::set_choices(app.workspace(), {false});
    const std::vector<double> lines_v = app.workspace().lines_v();
    detect();
    EXPECT_EQ(app.page_area()->info_bar()->text(), QStringLiteral("未检测到明显的分隔区域"));
    EXPECT_EQ(app.workspace().lines_v(), lines_v);
    EXPECT_TRUE(app.workspace().lines_h().empty());
    EXPECT_EQ(app.workspace().region_choices(), layout::RegionStatus{false});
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
    const double centre = found->vertical[0].centre;
    EXPECT_NEAR(centre, 0.47, 0.01);
    const double pixel = 1.0 / app.page_view()->page_rect().w;

    mouse(QEvent::MouseButtonPress, at_fraction(0.5, 0.5), Qt::LeftButton);
    ASSERT_EQ(app.page_view()->interaction().drag_index(), 0);
    struct Step {
        double offset_px;  // from the gutter's centre
        Qt::KeyboardModifiers modifiers;
        bool snapped;
    };
    const Step steps[] = {
        {6, Qt::NoModifier, true},   {-7, Qt::NoModifier, true}, {6, Qt::AltModifier, false},
        {12, Qt::NoModifier, false}, {3, Qt::NoModifier, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.offset_px << " px, modifiers " << s.modifiers);
        mouse(QEvent::MouseMove, at_fraction(centre + s.offset_px * pixel, 0.5), Qt::LeftButton,
              s.modifiers);
        if (s.snapped) {
            EXPECT_EQ(app.workspace().lines_v()[0], centre);
            EXPECT_EQ(snap_markers(), 2);  // the band's two edges
        } else {
            EXPECT_NEAR(app.workspace().lines_v()[0], centre + s.offset_px * pixel, 1.5 * pixel);
            EXPECT_EQ(snap_markers(), 0);
        }
    }
    mouse(QEvent::MouseButtonRelease, at_fraction(centre, 0.5), Qt::NoButton);
    EXPECT_EQ(app.workspace().lines_v(), std::vector<double>{centre});
    EXPECT_EQ(snap_markers(), 0);
}

TEST_F(GutterDetectionTest, ANewDocumentForgetsTheGuttersOfTheLast) {
    open("sheet47.pdf");
    page_gutters(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_gutters(0) != nullptr; }, 10000));
    open("plain.pdf");
    EXPECT_EQ(page_gutters(0), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_gutters(0) != nullptr; }, 10000));
    EXPECT_TRUE(page_gutters(0)->empty());
}

TEST_F(GutterDetectionTest, ANewDocumentEndsADetectionWithoutAResult) {
    open("grid.pdf");
    QSignalSpy detected(&app.gutter_service(), &model::GutterService::document_detected);
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(app.is_detecting_gutters());
    open("plain.pdf");
    EXPECT_FALSE(app.is_detecting_gutters());
    EXPECT_TRUE(button()->isEnabled());
    // The grid's detection sends nothing: the one result is the plain
    // sheet's, where nothing is found.
    detect();
    EXPECT_EQ(detected.count(), 1);
    EXPECT_TRUE(detected.at(0).at(0).value<std::vector<double>>().empty());
    EXPECT_TRUE(detected.at(0).at(1).value<std::vector<double>>().empty());
}

}  // namespace
}  // namespace carvelle
