// The control panel's detect button in the main window: where it sits, its
// state while the detection runs, the layout edit it brings, and a new
// document ending its detection.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

#include "app/control_panel.h"
#include "app/main_window.h"
#include "gutters/pdf/every_page.h"
#include "gutters/pdf/laid_pages.h"
#include "gutters/pdf/page_gutters.h"
#include "model/gutter_service.h"
#include "tests/support/multi_up_fixture.h"
#include "tests/support/workspace_setup.h"
#include "ui/dialogs.h"

namespace carvelle {
namespace {

class NoDialogs : public StandardDialogs {
  public:
    void show_error(QWidget*, const QString& title, const QString& text) override {
        ADD_FAILURE() << title.toStdString() << ": " << text.toStdString();
    }
    void show_warning(QWidget* parent, const QString& title, const QString& text) override {
        show_error(parent, title, text);
    }
};

class DetectButtonTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new fixtures::TempDir("detect_button");
        fixtures::write_pdf(
            dir->file("grid.pdf"),
            fixtures::multi_up_doc(
                {.width = 595, .height = 842, .vertical = {0.52}, .horizontal = {0.45}}, 2));
        fixtures::write_pdf(dir->file("plain.pdf"), fixtures::multi_up_doc({}, 2));
        // A cover, 16 spreads whose gutter drifts from 40 % to 60 %, a back
        // cover.
        fixtures::FixtureDoc book;
        book.pages.push_back(fixtures::multi_up_page({.width = 421, .height = 595}));
        for (int i = 0; i < 16; ++i)
            book.pages.push_back(fixtures::multi_up_page({.vertical = {0.40 + 0.20 * i / 15}}));
        book.pages.push_back(fixtures::multi_up_page({.width = 421, .height = 595}));
        fixtures::write_pdf(dir->file("book.pdf"), book);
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

    static inline fixtures::TempDir* dir = nullptr;
    NoDialogs dialogs_;
    MainWindow window;
    MainWindow& app = window;
};

TEST_F(DetectButtonTest, ButtonSitsUnderTheCutLineButtonsAndNamesItself) {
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

TEST_F(DetectButtonTest, DetectionReplacesBothDirectionsAsOneLayoutEdit) {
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
    // The lines that carvelle-split --detect prints for the same file: every
    // page looked at, the layout they agree on.
    const gutters::LaidPages same = gutters::laid_pages(
        gutters::detect_document_layout({app.workspace().document_path().toStdString(), {}, {}}));
    EXPECT_EQ(app.workspace().lines_h(), same.common.lines_h);
    EXPECT_EQ(app.workspace().lines_v(), same.common.lines_v);
}

// Every page is looked at: the covers stay whole and each spread is cut at
// its own gutter, in one undoable step.
TEST_F(DetectButtonTest, EveryPageIsLookedAtAndPagesThatDifferGetSetsOfTheirOwn) {
    open("book.pdf");
    const layout::DocumentLayout before = app.workspace().document_layout();
    detect();
    const model::WorkspaceModel& workspace = app.workspace();
    ASSERT_TRUE(workspace.document_layout().has_sets());
    EXPECT_TRUE(workspace.page_layout(0).whole);
    EXPECT_TRUE(workspace.page_layout(17).whole);
    for (int page = 1; page <= 16; ++page) {
        SCOPED_TRACE(page);
        const layout::CutLayout& cut = workspace.page_layout(page);
        EXPECT_FALSE(cut.whole);
        ASSERT_EQ(cut.lines_v.size(), 1u);
        EXPECT_TRUE(cut.lines_h.empty());
        EXPECT_NEAR(cut.lines_v[0], 0.40 + 0.20 * (page - 1) / 15, 0.01);
    }
    app.workspace().undo();
    EXPECT_EQ(app.workspace().document_layout(), before);
}

// Escape ends a detection under way: nothing is laid, and the button is
// ready for the next one.
TEST_F(DetectButtonTest, EscapeCancelsADetection) {
    open("book.pdf");
    const layout::DocumentLayout before = app.workspace().document_layout();
    QSignalSpy detected(&app.gutter_service(), &model::GutterService::document_layout_detected);
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(app.is_detecting_gutters());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(app.is_detecting_gutters());
    EXPECT_TRUE(button()->isEnabled());
    QTest::qWait(200);  // a result on its way is dropped
    EXPECT_EQ(detected.count(), 0);
    EXPECT_EQ(app.workspace().document_layout(), before);
    detect();
    EXPECT_EQ(detected.count(), 1);
}

TEST_F(DetectButtonTest, ANewDocumentEndsADetectionWithoutAResult) {
    open("grid.pdf");
    QSignalSpy detected(&app.gutter_service(), &model::GutterService::document_layout_detected);
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(app.is_detecting_gutters());
    open("plain.pdf");
    EXPECT_FALSE(app.is_detecting_gutters());
    EXPECT_TRUE(button()->isEnabled());
    // The grid's detection sends nothing: the one result is the plain
    // sheet's, where nothing is found.
    detect();
    ASSERT_EQ(detected.count(), 1);
    EXPECT_FALSE(detected.at(0).at(0).value<gutters::LaidPages>().found);
}

}  // namespace
}  // namespace carvelle
