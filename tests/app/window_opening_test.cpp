// Opening documents through the main window: a file dropped on it, the
// recent-files menu, and the page keys wherever the window's focus is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include "app/control_panel.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "model/recent_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/widgets/elided_label.h"
#include "workspace/page_area.h"
#include "workspace/page_list.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

using fixtures::FixtureDoc;
using fixtures::FixturePage;
using test_support::ScriptedDialogs;

class WindowOpeningTest : public ::testing::Test {
  protected:
    void SetUp() override { set_dialogs(&dialogs_); }
    void TearDown() override { set_dialogs(nullptr); }

    QString write(const std::string& name, const FixtureDoc& fixture) {
        fixtures::fs::path path = dir_.file(name);
        fixtures::write_pdf(path, fixture);
        return QString::fromStdString(path.string());
    }
    static FixtureDoc pages(std::initializer_list<std::pair<double, double>> sizes) {
        FixtureDoc fixture;
        for (auto [w, h] : sizes) fixture.pages.push_back(FixturePage{.width = w, .height = h});
        return fixture;
    }
    // The open dialog's choice is opened in the background: waits for the
    // opening to end (opened, refused or cancelled).
    void open(const QString& path) {
        dialogs_.next_open = path;
        app_.load_pdf();
        wait_for_opening();
    }
    void wait_for_opening() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app_.is_opening(); }, 20000));
    }
    // Pages are rendered in the background: waits for the page's picture,
    // which brings the info bar and the page buttons up to date.
    void wait_for_page() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app_.page_view()->render_pending(); }, 20000));
    }
    // The row the page list shows as chosen (-1: none).
    int selected_row() {
        const QModelIndexList rows = app_.page_list()->view()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    fixtures::TempDir dir_{"window_opening"};
    ScriptedDialogs dialogs_;
    MainWindow window_;
    MainWindow& app_ = window_;
};

// A PDF dropped on the window opens; anything else is refused at the door.
TEST_F(WindowOpeningTest, DroppedPdfOpens) {
    const QString pdf = write("dropped.pdf", pages({{595, 842}, {595, 842}}));
    const auto drop = [this](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&window_, &enter);
        if (enter.isAccepted()) {
            QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton,
                               Qt::NoModifier);
            QApplication::sendEvent(&window_, &dropped);
        }
        QApplication::processEvents();
        return enter.isAccepted();
    };
    const QString text = write("notes.txt", pages({{595, 842}}));
    EXPECT_FALSE(drop({QUrl::fromLocalFile(text)}));
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.com/a.pdf"))}));
    EXPECT_FALSE(app_.has_document());
    // Two PDFs at once: taken, to say why neither opens.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(pdf)}));
    EXPECT_FALSE(app_.has_document());
    EXPECT_EQ(app_.page_area()->info_bar()->text(), QStringLiteral("一次只能打开一个 PDF 文件"));
    EXPECT_TRUE(drop({QUrl::fromLocalFile(pdf)}));
    wait_for_opening();
    EXPECT_EQ(app_.workspace().document_path(), pdf);
    EXPECT_EQ(app_.workspace().page_count(), 2);
}

// The export's 保留加密 switch is offered while an encrypted document is
// open, and gone again with an unencrypted one.
TEST_F(WindowOpeningTest, KeepEncryptionIsOfferedForEncryptedDocumentsOnly) {
    auto* keep = app_.control_panel()->findChild<QWidget*>(QStringLiteral("keep_encryption"));
    ASSERT_NE(keep, nullptr);
    const fixtures::fs::path locked = dir_.file("locked.pdf");
    fixtures::write_encrypted_pdf(locked, pages({{595, 842}}), "", "owner");
    const QString plain = write("plain.pdf", pages({{595, 842}}));
    const struct {
        QString path;
        bool offered;
    } steps[] = {{QString::fromStdString(locked.string()), true},
                 {plain, false},
                 {QString::fromStdString(locked.string()), true}};
    for (const auto& step : steps) {
        open(step.path);
        ASSERT_EQ(app_.workspace().document_path(), step.path);
        EXPECT_EQ(!keep->isHidden(), step.offered) << step.path.toStdString();
    }
}

// The last ten documents, newest first, each once; a file that has gone
// leaves the list when it fails to open from it.
TEST_F(WindowOpeningTest, RecentFilesMenu) {
    QSettings().remove(QStringLiteral("recent_files"));
    std::vector<QString> paths;
    for (int i = 0; i < 12; ++i)
        paths.push_back(write("recent" + std::to_string(i) + ".pdf", pages({{595, 842}})));
    for (const QString& path : paths) open(path);
    open(paths[5]);  // moves up instead of appearing twice

    QStringList expected{paths[5]};
    for (int i = 11; expected.size() < 10; --i)
        if (i != 5) expected << paths[i];
    EXPECT_EQ(RecentFiles::list(), expected);

    QMenu* recent = nullptr;
    for (auto* menu : app_.menu_bar()->findChildren<QMenu*>())
        if (menu->title() == QStringLiteral("最近打开")) recent = menu;
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), 10);
    EXPECT_TRUE(recent->actions()[0]->text().startsWith(QStringLiteral("&1  ")));
    recent->actions()[1]->trigger();  // paths[11]
    wait_for_opening();
    EXPECT_EQ(app_.workspace().document_path(), paths[11]);
    EXPECT_EQ(RecentFiles::list().first(), paths[11]);

    fixtures::fs::remove(paths[11].toStdString());
    emit recent->aboutToShow();
    recent->actions()[0]->trigger();
    wait_for_opening();
    EXPECT_EQ(dialogs_.errors.size(), 1);
    EXPECT_FALSE(RecentFiles::list().contains(paths[11]));
}

TEST_F(WindowOpeningTest, NavigationByKeysButtonsAndList) {
    open(write("five.pdf", pages({{595, 842}, {595, 842}, {595, 842}, {595, 842}, {595, 842}})));
    EXPECT_FALSE(app_.page_area()->previous_button()->isVisible());
    EXPECT_TRUE(app_.page_area()->next_button()->isVisible());
    app_.prev_page();
    EXPECT_EQ(app_.workspace().current_page(), 0);

    // Keys reach the page change whichever widget of the window has focus.
    app_.page_list()->view()->setFocus();
    QTest::keyClick(app_.page_list()->view(), Qt::Key_Right);
    EXPECT_EQ(app_.workspace().current_page(), 1);
    QTest::keyClick(app_.control_panel(), Qt::Key_Right);
    EXPECT_EQ(app_.workspace().current_page(), 2);
    QTest::keyClick(app_.page_view(), Qt::Key_Right);
    EXPECT_EQ(app_.workspace().current_page(), 3);
    EXPECT_EQ(selected_row(), 3);
    wait_for_page();
    EXPECT_TRUE(app_.page_area()->info_bar()->text().endsWith(QStringLiteral("第 4 / 5 页")));
    EXPECT_TRUE(app_.page_area()->previous_button()->isVisible());
    EXPECT_TRUE(app_.page_area()->next_button()->isVisible());

    QTest::mouseClick(app_.page_area()->next_button(), Qt::LeftButton);
    EXPECT_EQ(app_.workspace().current_page(), 4);
    wait_for_page();
    EXPECT_FALSE(app_.page_area()->next_button()->isVisible());
    app_.next_page();
    EXPECT_EQ(app_.workspace().current_page(), 4);
    QTest::mouseClick(app_.page_area()->previous_button(), Qt::LeftButton);
    EXPECT_EQ(app_.workspace().current_page(), 3);

    // Selecting an item in the list shows that page.
    QTreeView* list = app_.page_list()->view();
    list->setCurrentIndex(list->model()->index(1, 0));
    EXPECT_EQ(app_.workspace().current_page(), 1);
    wait_for_page();
    EXPECT_TRUE(app_.page_area()->info_bar()->text().endsWith(QStringLiteral("第 2 / 5 页")));
}

TEST_F(WindowOpeningTest, KeysDoNotReachOtherWindows) {
    open(write("two.pdf", pages({{595, 842}, {595, 842}})));
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Right);
    EXPECT_EQ(app_.workspace().current_page(), 0);
}

}  // namespace
}  // namespace carvelle
