// Undo and redo of cut-line edits as the user works them: the edit menu and
// its keys, every kind of edit, a whole drag as one step, the region choices
// an edit emptied, and the rules that bound the history.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/control_panel.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "tests/support/fixtures.h"
#include "tests/support/workspace_setup.h"
#include "ui/dialogs.h"
#include "ui/widgets/toggle_switch.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

class SilentDialogs : public StandardDialogs {
  public:
    void show_error(QWidget*, const QString&, const QString&) override {}
    void show_warning(QWidget*, const QString&, const QString&) override {}
};

class UndoRedo : public ::testing::Test {
  protected:
    void SetUp() override {
        set_dialogs(&dialogs_);
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        fixtures::FixtureDoc doc;
        doc.pages.assign(2, fixtures::FixturePage{.width = 595, .height = 842});
        fixtures::write_pdf(dir_.file("a4.pdf"), doc);
        open();
    }
    void TearDown() override { set_dialogs(nullptr); }

    void open() {
        app_.open_document(QString::fromStdString(dir_.file("a4.pdf").string()));
        ASSERT_TRUE(app_.has_document());
    }
    void keys(QKeySequence sequence) {
        const QKeyCombination combination = sequence[0];
        QTest::keyClick(&window_, combination.key(), combination.keyboardModifiers());
        QApplication::processEvents();
    }
    void undo() { keys(QKeySequence(Qt::CTRL | Qt::Key_Z)); }
    QAction* edit_entry(const QString& text) {
        for (auto* b : app_.menu_bar()->findChildren<QToolButton*>())
            if (b->text() == QStringLiteral("编辑(&E)"))
                for (QAction* a : b->menu()->actions())
                    if (a->text() == text) return a;
        return nullptr;
    }
    // The control panel's button showing `text`, clicked.
    void click_panel_button(const QString& text) {
        for (auto* b : app_.control_panel()->findChildren<QPushButton*>())
            if (b->text() == text) QTest::mouseClick(b, Qt::LeftButton);
    }
    void add_line() { click_panel_button(QStringLiteral("+ 添加分割线")); }
    void mouse(QEvent::Type type, double fy, Qt::MouseButtons held) {
        PageView* target = app_.page_view();
        const layout::DrawParams p = target->page_rect();
        const QPoint at = target->contentsRect().topLeft() +
                          QPoint(p.x + p.w / 2, p.y + static_cast<int>(fy * p.h + 0.5));
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    fixtures::TempDir dir_{"undo_redo"};
    SilentDialogs dialogs_;
    MainWindow window_;
    MainWindow& app_ = window_;
};

TEST_F(UndoRedo, EditMenuSitsAfterFileAndFollowsTheHistory) {
    QStringList menus;
    for (auto* b : app_.menu_bar()->findChildren<QToolButton*>()) menus << b->text();
    ASSERT_GE(menus.size(), 3);
    EXPECT_EQ(menus.mid(0, 2), (QStringList{"文件(&F)", "编辑(&E)"}));
    EXPECT_LT(menus.indexOf("编辑(&E)"), menus.indexOf("主题(&T)"));

    QAction* undo_entry = edit_entry(QStringLiteral("撤销"));
    QAction* redo_entry = edit_entry(QStringLiteral("重做"));
    ASSERT_NE(undo_entry, nullptr);
    ASSERT_NE(redo_entry, nullptr);
    EXPECT_EQ(undo_entry->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Z)});
    EXPECT_EQ(redo_entry->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
    EXPECT_FALSE(undo_entry->isEnabled());
    EXPECT_FALSE(redo_entry->isEnabled());
    add_line();
    EXPECT_TRUE(undo_entry->isEnabled());
    undo();
    EXPECT_FALSE(undo_entry->isEnabled());
    EXPECT_TRUE(redo_entry->isEnabled());

    // Opening a document starts a new history: the steps made before are
    // gone. The layout remembered for the document comes back as the one
    // step there is, and undoing it leaves nothing more to undo.
    keys(QKeySequence(Qt::CTRL | Qt::Key_Y));
    open();
    EXPECT_FALSE(redo_entry->isEnabled());
    ASSERT_TRUE(undo_entry->isEnabled());
    EXPECT_EQ(app_.workspace().history().count(), 1);
    undo();
    EXPECT_FALSE(undo_entry->isEnabled());
}

// Each kind of edit is one step: undo puts back the layout before it,
// including the region choices it emptied, and both redo keys put it back.
TEST_F(UndoRedo, EveryKindOfEditIsOneStep) {
    ToggleSwitch* grid = nullptr;
    for (auto* t : app_.control_panel()->findChildren<ToggleSwitch*>())
        if (t->accessibleName() == QStringLiteral("启用网格模式")) grid = t;
    QToolButton* vertical = nullptr;
    for (auto* b : app_.control_panel()->findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("\u2AF4 纵向分割")) vertical = b;
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(vertical, nullptr);

    const struct {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        {"add", [&] { add_line(); }},
        {"equal split", [&] { app_.workspace().split_equally(3); }},
        {"add at a point",
         [&] { app_.workspace().add_cut_line_at(0.9, layout::Axis::Horizontal); }},
        {"delete", [&] { app_.workspace().delete_cut_line(0, layout::Axis::Horizontal); }},
        {"direction", [&] { QTest::mouseClick(vertical, Qt::LeftButton); }},
        {"grid on", [&] { QTest::mouseClick(grid, Qt::LeftButton); }},
        {"add in grid", [&] { app_.workspace().add_cut_line_at(0.2, layout::Axis::Vertical); }},
        {"clear", [&] { click_panel_button(QStringLiteral("- 清除所有线")); }},
    };
    const model::LayoutSnapshot opened = app_.workspace().layout();
    for (const auto& e : edits) {
        test_support::set_choices(app_.workspace(),
                                  {true, false, true});  // as chosen in the preview
        const model::LayoutSnapshot before = app_.workspace().layout();
        e.edit();
        const model::LayoutSnapshot after = app_.workspace().layout();
        ASSERT_NE(after, before) << e.name;

        undo();
        EXPECT_EQ(app_.workspace().layout(), before) << e.name;
        keys(QKeySequence(Qt::CTRL | Qt::Key_Y));
        EXPECT_EQ(app_.workspace().layout(), after) << e.name;
        undo();
        keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        EXPECT_EQ(app_.workspace().layout(), after) << e.name;
    }
    // The panel shows the restored direction and grid mode.
    for (size_t i = 0; i < std::size(edits); ++i) undo();
    model::LayoutSnapshot back = app_.workspace().layout();
    back.region_choices = opened.region_choices;
    EXPECT_EQ(back, opened);
    EXPECT_FALSE(grid->isChecked());
    EXPECT_FALSE(vertical->isChecked());
}

// A drag is one step however many moves it took, and undo puts the line
// back exactly where it was.
TEST_F(UndoRedo, WholeDragIsOneStep) {
    app_.workspace().split_equally(3);
    const std::vector<double> before = app_.workspace().lines_h();
    mouse(QEvent::MouseButtonPress, before[0], Qt::LeftButton);
    for (double fy : {0.4, 0.45, 0.8, 0.55}) mouse(QEvent::MouseMove, fy, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 0.55, Qt::NoButton);
    const std::vector<double> dragged = app_.workspace().lines_h();
    ASSERT_NE(dragged, before);

    undo();
    EXPECT_EQ(app_.workspace().lines_h(), before);  // bit for bit
    keys(QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(app_.workspace().lines_h(), dragged);
    undo();
    undo();  // the equal split
    EXPECT_NE(app_.workspace().lines_h().size(), before.size());

    // A click on a line that does not move it is no step.
    keys(QKeySequence(Qt::CTRL | Qt::Key_Y));
    const int steps = app_.workspace().history().count();
    mouse(QEvent::MouseButtonPress, before[1], Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, before[1], Qt::NoButton);
    EXPECT_EQ(app_.workspace().history().count(), steps);
}

// While the preview is open the layout is frozen: undo and redo too.
TEST_F(UndoRedo, RefusedWhileThePreviewIsOpen) {
    add_line();
    const model::LayoutSnapshot edited = app_.workspace().layout();
    // What the preview window tells the model while it is open.
    app_.workspace().set_previewing(true);
    keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(app_.workspace().layout(), edited);
    app_.workspace().set_previewing(false);
    keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_NE(app_.workspace().layout(), edited);
}

}  // namespace
}  // namespace carvelle
