// The preview inside the application: the preview button opens the dialog
// (and raises the one open), layout edits wait while it is open, closing it
// through the application or its close button, and the application going
// away while the workers render.
#include <QPushButton>
#include <QTest>

#include "app/control_panel.h"
#include "app/main_window.h"
#include "tests/preview/preview_test_support.h"
#include "tests/support/workspace_setup.h"

namespace carvelle::preview_test {
namespace {

class PreviewAppTest : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"preview-app"};
    MainWindow window;
    MainWindow& app = window;

    void open(const fixtures::FixtureDoc& fixture) {
        fixtures::write_pdf(dir.file("doc.pdf"), fixture);
        app.open_document(QString::fromStdString(dir.file("doc.pdf").string()));
        ASSERT_EQ(app.workspace().page_count(), static_cast<int>(fixture.pages.size()));
    }

    QPushButton* preview_button() const {
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("\u25CE 预览分割结果")) return button;
        }
        return nullptr;
    }
    // Clicks the control panel's button showing `text`.
    void click_panel_button(const QString& text) {
        for (QPushButton* button : app.control_panel()->findChildren<QPushButton*>())
            if (button->text() == text) QTest::mouseClick(button, Qt::LeftButton);
    }
};

TEST_F(PreviewAppTest, ThePreviewButtonOpensTheDialogAndPressingAgainRaisesWithoutRebuilding) {
    open(pages(3, 595, 842));
    test_support::set_lines(app.workspace(), {}, {0.1});  // the left region has a bad ratio
    QPushButton* button = preview_button();
    ASSERT_NE(button, nullptr);
    button->click();
    QPointer<PreviewDialog> first = app.preview_dialog();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->parentWidget(), &window);
    wait_until_built(first);
    const QList<RegionPicture*> first_cards = first->findChildren<RegionPicture*>();
    ASSERT_EQ(first_cards.size(), 6);

    // A rebuild would write the entry back and make new cards.
    test_support::set_option(app.workspace(), &exporting::ExportOptions::filter_by_ratio, false);
    app.preview_cut();
    EXPECT_EQ(app.preview_dialog(), first.data());
    EXPECT_EQ(first->findChildren<RegionPicture*>(), first_cards);
    EXPECT_FALSE(app.workspace().region_choices()[0]);
}

TEST_F(PreviewAppTest, LayoutEditsWaitWhileThePreviewIsOpen) {
    open(pages(2));
    const std::vector<double> lines = app.workspace().lines_h();
    app.preview_cut();
    ASSERT_NE(app.preview_dialog(), nullptr);
    EXPECT_TRUE(app.workspace().is_previewing());
    // The control panel's buttons and undo leave the layout alone meanwhile.
    click_panel_button(QStringLiteral("+ 添加分割线"));
    click_panel_button(QStringLiteral("- 清除所有线"));
    app.workspace().undo();
    EXPECT_EQ(app.workspace().lines_h(), lines);

    app.close_preview();
    EXPECT_FALSE(app.workspace().is_previewing());
    click_panel_button(QStringLiteral("+ 添加分割线"));
    EXPECT_EQ(app.workspace().lines_h().size(), lines.size() + 1);
}

TEST_F(PreviewAppTest, ClosingThroughTheApplicationOrTheWindowEndsThePreview) {
    open(pages(12));
    for (bool close_button : {false, true}) {
        SCOPED_TRACE(close_button ? "the window's close button" : "close_preview");
        app.preview_cut();
        QPointer<PreviewDialog> shown = app.preview_dialog();
        ASSERT_FALSE(shown.isNull());
        if (close_button)
            shown->close();
        else
            app.close_preview();
        EXPECT_EQ(app.preview_dialog(), nullptr);
        EXPECT_FALSE(app.workspace().is_previewing());
        EXPECT_FALSE(shown->isVisible());
        flush_deletes();
        EXPECT_TRUE(shown.isNull());
    }
    // Opens again afterwards, at the first batch.
    app.preview_cut();
    ASSERT_NE(app.preview_dialog(), nullptr);
    EXPECT_EQ(app.preview_dialog()->batch(), 1);
}

TEST(PreviewLifetime, DestroyingTheApplicationWhileTheWorkerRendersIsSafe) {
    fixtures::TempDir dir("lifetime");
    fixtures::write_pdf(dir.file("doc.pdf"), pages(10, 595, 842));
    for (int round = 0; round < 8; ++round) {
        {
            MainWindow window;
            MainWindow& app = window;
            app.open_document(QString::fromStdString(dir.file("doc.pdf").string()));
            test_support::set_lines(app.workspace(), {0.5}, {0.5});
            app.preview_cut();
            for (int i = 0; i < round; ++i) QCoreApplication::processEvents();
            if (round % 2) app.preview_dialog()->go_next_batch();
        }
        // Pictures posted for the destroyed cards arrive here.
        QCoreApplication::processEvents();
    }
    QTest::qWait(50);
    QCoreApplication::processEvents();
    SUCCEED();
}

}  // namespace
}  // namespace carvelle::preview_test
