// The keyboard: shortcuts of the menus, the view and the two big buttons,
// and menus that open with Alt and their letter.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/control_panel.h"
#include "ui/dialogs.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "tests/support/fixtures.h"
#include "tests/support/workspace_setup.h"
#include "workspace/page_area.h"
#include "workspace/page_list.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

// Key presses are sent to a shown MainWindow with a five-page document, and the tests read the
// outcome from the workspace, the page view and the widgets. CountingDialogs replaces the standard
// dialogs, so that no real one blocks a test; it counts requests to open a file and answers with
// an empty path. Most keys go through press(), which targets the window, while keys meant for a
// certain widget are sent to that widget. Shortcuts need an active window, so the fixture
// activates it before any test presses a key.
class CountingDialogs : public StandardDialogs {
  public:
    int opens = 0;
    QString open_file(QWidget*, const QString&, const QString&) override {
        ++opens;
        return {};
    }
    void show_error(QWidget*, const QString&, const QString&) override {}
    void show_warning(QWidget*, const QString&, const QString&) override {}
};

class Shortcuts : public ::testing::Test {
  protected:
    void SetUp() override {
        set_dialogs(&dialogs_);
        QApplication::setActiveWindow(&window_);
        // Keys and clicks are sent only once the window is on screen; a failed wait ends the
        // setup.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        fixtures::FixtureDoc doc;
        // Five equal pages, so the workspace's page indexes run from 0 to 4.
        doc.pages.assign(5, fixtures::FixturePage{.width = 595, .height = 842});
        fixtures::write_pdf(dir_.file("five.pdf"), doc);
        app_.open_document(QString::fromStdString(dir_.file("five.pdf").string()));
        ASSERT_TRUE(app_.has_document());
    }
    void TearDown() override { set_dialogs(nullptr); }

    // Sends only the first key combination of the sequence, which must therefore not be empty.
    // Pending events are handled before it returns, so callers can check the result at once.
    void press(QKeySequence keys) {
        const QKeyCombination combination = keys[0];
        QTest::keyClick(&window_, combination.key(), combination.keyboardModifiers());
        QApplication::processEvents();
    }
    // Expects the full button text with its "&", and gives nullptr when no button matches.
    QToolButton* menu_button(const QString& text) {
        for (auto* b : app_.menu_bar()->findChildren<QToolButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

    fixtures::TempDir dir_{"shortcuts"};
    CountingDialogs dialogs_;
    // Declared after the dialogs and the temporary folder, so the window is destroyed before both.
    MainWindow window_;
    MainWindow& app_ = window_;
};

TEST_F(Shortcuts, PagesAndZoomFromTheKeyboard) {
    // The steps build on each other: each starts from the page and zoom the one before it left.
    // Pages count from 0. Zooming in multiplies by 1.1, so two steps give 1.21, and one step out
    // gives 1.21 x 0.9 = 1.089.
    struct Step {
        QKeySequence keys;
        int page;
        double zoom;
    } steps[] = {
        {QKeySequence(Qt::Key_PageDown), 1, 1.0},
        {QKeySequence(Qt::Key_End), 4, 1.0},
        {QKeySequence(Qt::Key_PageDown), 4, 1.0},  // already the last page
        {QKeySequence(Qt::Key_PageUp), 3, 1.0},
        {QKeySequence(Qt::Key_Home), 0, 1.0},
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), 0, 1.1},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), 0, 1.21},   // plus without Shift
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), 0, 1.089},  // out is x 0.9
        {QKeySequence(Qt::CTRL | Qt::Key_0), 0, 1.0},
    };
    for (const Step& s : steps) {
        press(s.keys);
        EXPECT_EQ(app_.workspace().current_page(), s.page) << s.keys.toString().toStdString();
        EXPECT_NEAR(app_.page_view()->zoom(), s.zoom, 1e-6) << s.keys.toString().toStdString();
    }
    // The zoom is already 1.0 here, so the shortcut has only the pan to reset.
    app_.page_view()->set_view(1.0, QPoint(40, 0));
    press(QKeySequence(Qt::CTRL | Qt::Key_0));
    EXPECT_EQ(app_.page_view()->pan(), QPoint(0, 0));
}

// The zoom level beside the info bar follows every step; Ctrl+G puts the
// keyboard in the page field, whose cursor keys are its own; left and right
// turn pages unless the page view's selected line is a vertical one, which
// they move instead.
TEST_F(Shortcuts, ZoomShownPageFieldAndArrowsForTheSelectedLine) {
    QLabel* zoom = app_.page_area()->zoom_label();
    // The label need not be visible at once, so up to 20 seconds are allowed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->isVisible(); }, 20000));
    EXPECT_EQ(zoom->text(), QStringLiteral("100%"));
    press(QKeySequence(Qt::CTRL | Qt::Key_Plus));
    EXPECT_EQ(zoom->text(), QStringLiteral("110%"));
    press(QKeySequence(Qt::CTRL | Qt::Key_0));
    EXPECT_EQ(zoom->text(), QStringLiteral("100%"));

    QSpinBox* field = app_.page_list()->page_field();
    press(QKeySequence(Qt::CTRL | Qt::Key_G));
    ASSERT_TRUE(field->hasFocus());
    // press() would send keys to the window; typing has to reach the widget that holds the focus.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The field counts pages from 1 and the workspace from 0, so typing 4 leads to index 3.
    EXPECT_EQ(app_.workspace().current_page(), 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(app_.workspace().current_page(), 3);  // the field's cursor moved

    PageView* view = app_.page_view();
    // The focus has to leave the page field first, or Left would move its cursor again instead of
    // turning the page.
    view->setFocus();
    press(QKeySequence(Qt::Key_Left));
    EXPECT_EQ(app_.workspace().current_page(), 2);
    ASSERT_TRUE(app_.workspace().set_direction(layout::Axis::Vertical));
    test_support::set_lines(app_.workspace(), {}, {0.5});
    const layout::DrawParams p = view->page_rect();
    // A line at 0.5 crosses the middle of the page's width, so half of p.w lands on it at whatever
    // height. The page rectangle is relative to the view's contents, hence the added corner.
    const QPoint on_line = view->contentsRect().topLeft() + QPoint(p.x + p.w / 2, p.y + p.h / 3);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, on_line);
    ASSERT_EQ(view->interaction().selected_index(), 0);
    // One press moves the selected line by 0.001, from 0.5 to 0.499, and the page stays.
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(app_.workspace().current_page(), 2);
    EXPECT_NEAR(app_.workspace().lines_v()[0], 0.499, 1e-12);
    // Escape drops the selection, so the next arrow key turns the page again and leaves the line
    // where it is.
    QTest::keyClick(view, Qt::Key_Escape);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(app_.workspace().current_page(), 3);
    EXPECT_NEAR(app_.workspace().lines_v()[0], 0.499, 1e-12);
}

TEST_F(Shortcuts, OpenShortcutAndShortcutsShownWhereTheUserLooks) {
    press(QKeySequence(Qt::CTRL | Qt::Key_O));
    // The empty answer counts as a cancelled dialog, so only the request itself is checked.
    EXPECT_EQ(dialogs_.opens, 1);

    // Every menu entry with a shortcut shows it; the two big buttons name
    // theirs in their tooltips.
    QStringList shown;
    for (auto* b : app_.menu_bar()->findChildren<QToolButton*>())
        for (QAction* a : b->menu()->actions())
            if (!a->shortcut().isEmpty()) shown << a->text() + "=" + a->shortcut().toString();
    // Undo and redo appear without a step name because nothing has been edited yet. Further
    // entries with shortcuts would not fail this check, as it only looks for the listed ones.
    for (const char* entry : {"打开 PDF=Ctrl+O", "退出=Ctrl+Q", "撤销=Ctrl+Z", "重做=Ctrl+Y",
                              "放大=Ctrl++", "缩小=Ctrl+-", "适应窗口=Ctrl+0", "上一页=PgUp",
                              "下一页=PgDown", "第一页=Home", "最后一页=End", "操作说明=F1"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(entry))) << entry;
    QStringList tips;
    for (auto* b : app_.control_panel()->findChildren<QPushButton*>())
        if (!b->shortcut().isEmpty()) tips << b->toolTip();
    // Sorting makes the comparison independent of the order in which the buttons are found. Unlike
    // the menu check, this one is exact: a third button with a shortcut would fail it.
    tips.sort();
    EXPECT_EQ(tips, (QStringList{QStringLiteral("导出PDF (Ctrl+E)"),
                                 QStringLiteral("预览分割结果 (Ctrl+R)")}));
}

TEST_F(Shortcuts, AltAndTheLetterOpensItsMenu) {
    for (const char* text : {"文件(&F)", "编辑(&E)", "视图(&V)", "主题(&T)", "帮助(&H)"}) {
        QToolButton* button = menu_button(QString::fromUtf8(text));
        ASSERT_NE(button, nullptr) << text;
        // In "文件(&F)" the characters before the letter take indexes 0 to 3, so index 4 is F. Its
        // distance from 'A' is 5, and Qt::Key_A + 5 is Qt::Key_F. A title whose name is not two
        // characters long would break this.
        const QChar letter = QString::fromUtf8(text).at(4);
        bool opened = false;
        // Queued before the key press, so it runs from the event loop once the menu has had its
        // chance to open. It notes the visibility before hiding the menu; if the menu never
        // opened, opened stays false.
        QTimer::singleShot(0, [&] {
            opened = button->menu()->isVisible();
            button->menu()->hide();
        });
        QApplication::setActiveWindow(&window_);  // the last menu had taken it
        QTest::keyClick(&window_, static_cast<Qt::Key>(Qt::Key_A + (letter.unicode() - 'A')),
                        Qt::AltModifier);
        QApplication::processEvents();
        EXPECT_TRUE(opened) << text;
    }
}

// The open menu took the pointer's leave event: once it closes with the
// pointer elsewhere, the button is no longer drawn hovered.
TEST_F(Shortcuts, MenuButtonForgetsTheHoverWhenItsMenuCloses) {
    QToolButton* button = menu_button(QStringLiteral("文件(&F)"));
    ASSERT_NE(button, nullptr);
    // The pointer must really be over the button first, otherwise the final check would pass
    // without proving anything.
    QTest::mouseMove(button, button->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(button->underMouse());
    // showMenu() does not return until the menu is closed, so the closing has to be queued
    // beforehand. The pointer moves to the window's far corner while the menu is still open, which
    // is the case in which the button misses the leave event.
    QTimer::singleShot(0, [&] {
        QCursor::setPos(window_.mapToGlobal(QPoint(window_.width() - 2, window_.height() - 2)));
        button->menu()->hide();
    });
    button->showMenu();
    QApplication::processEvents();
    EXPECT_FALSE(button->underMouse());
}

}  // namespace
}  // namespace carvelle
