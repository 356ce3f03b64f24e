// The menu row on its own: its buttons and entries, the edit menu bound to
// the model's history, the recent files, and the requests of the others.
#include "app/menu_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <functional>

#include "model/recent_files.h"
#include "model/workspace_model.h"
#include "tests/support/workspace_setup.h"
#include "ui/theme/theme.h"

namespace carvelle {
namespace {

// These tests build a MenuBar directly on a WorkspaceModel, without a main window. They find
// entries by the text they show, trigger them, and then look either at the model, which undo and
// redo change directly, or at the signals the bar emits for the other requests. Nothing but the
// spies listens to those signals here, so a changed check mark is the work of the menu itself or
// of the theme code.
class MenuBarTest : public ::testing::Test {
  protected:
    QList<QToolButton*> buttons() const { return bar.findChildren<QToolButton*>(); }
    // Both texts must match exactly, including the "&" of the button. The undo and redo entries
    // change their text with the history, so they have to be looked up while it is empty and the
    // pointer kept. A missing menu or entry gives nullptr, which callers assert against before
    // use.
    QAction* entry(const QString& menu, const QString& text) const {
        for (QToolButton* b : buttons())
            if (b->text() == menu)
                for (QAction* a : b->menu()->actions())
                    if (a->text() == text) return a;
        return nullptr;
    }

    // The bar is given this model's address, so the model is declared first: it is built before
    // the bar and destroyed after it.
    model::WorkspaceModel workspace;
    MenuBar bar{&workspace};
};

TEST_F(MenuBarTest, ButtonsInOrderEachNamedByItsText) {
    QStringList texts;
    for (QToolButton* b : buttons()) {
        texts << b->text();
        // Without a focus policy a click on a menu button leaves the keyboard focus where it was.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        // An empty accessible name is accepted because Qt then offers the button's own text to
        // assistive tools.
        EXPECT_TRUE(b->accessibleName().isEmpty() || b->accessibleName() == b->text());
    }
    EXPECT_EQ(texts, (QStringList{"文件(&F)", "编辑(&E)", "视图(&V)", "主题(&T)", "语言(&L)",
                                  "帮助(&H)"}));
    EXPECT_EQ(bar.objectName(), QStringLiteral("menu_bar_frame"));
}

// The undo and redo entries follow the history, whoever edits the layout,
// and run the model's undo and redo.
TEST_F(MenuBarTest, UndoAndRedoFollowTheHistory) {
    QAction* undo = entry(QStringLiteral("编辑(&E)"), QStringLiteral("撤销"));
    QAction* redo = entry(QStringLiteral("编辑(&E)"), QStringLiteral("重做"));
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    // Each call counts as one step in the history, so two undos lead from {0.3, 0.6} through {0.3}
    // to no lines.
    test_support::set_lines(workspace, {0.3}, {});
    test_support::set_lines(workspace, {0.3, 0.6}, {});
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    undo->trigger();
    EXPECT_EQ(workspace.lines_h(), (std::vector<double>{0.3}));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    undo->trigger();
    EXPECT_TRUE(workspace.lines_h().empty());
    // Both steps are now undone; the redo that follows brings back only the first.
    EXPECT_FALSE(undo->isEnabled());
    redo->trigger();
    EXPECT_EQ(workspace.lines_h(), (std::vector<double>{0.3}));

    // A new edit drops what could be redone.
    test_support::set_lines(workspace, {0.8}, {});
    // The step to {0.3, 0.6} could still be redone until this edit.
    EXPECT_FALSE(redo->isEnabled());
    // A new document starts a new history.
    workspace.start_layout({}, {}, layout::Axis::Horizontal);
    // Two steps, {0.3} and {0.8}, could be undone just before the layout was started anew.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
}

// The entries name the step they would undo or redo.
TEST_F(MenuBarTest, UndoAndRedoSayWhatTheyDo) {
    QAction* undo = entry(QStringLiteral("编辑(&E)"), QStringLiteral("撤销"));
    QAction* redo = entry(QStringLiteral("编辑(&E)"), QStringLiteral("重做"));
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    workspace.add_cut_line_at(0.4, layout::Axis::Horizontal);
    workspace.move_line(layout::Axis::Horizontal, 0, 0.45);
    // The move and the end of the drag together make one step, so the history now holds two:
    // adding the line, then moving it.
    workspace.finish_drag();
    EXPECT_EQ(undo->text(), QStringLiteral("撤销 移动分割线"));
    // With nothing to redo, the entry shows the bare word without a step name.
    EXPECT_EQ(redo->text(), QStringLiteral("重做"));
    // The undone move passes to the redo entry, while undo names the step before it, the adding of
    // the line.
    undo->trigger();
    EXPECT_EQ(undo->text(), QStringLiteral("撤销 添加分割线"));
    EXPECT_EQ(redo->text(), QStringLiteral("重做 移动分割线"));
    undo->trigger();
    EXPECT_EQ(undo->text(), QStringLiteral("撤销"));
    EXPECT_EQ(redo->text(), QStringLiteral("重做 添加分割线"));
}

// "吸附到间隙" is a switch of the view menu, on at first.
TEST_F(MenuBarTest, SnapSwitchInTheViewMenu) {
    QAction* snap = entry(QStringLiteral("视图(&V)"), QStringLiteral("吸附到间隙"));
    ASSERT_NE(snap, nullptr);
    // The accessor and the visible entry are the same object, so code that uses snap_action() sees
    // what the user switches.
    EXPECT_EQ(snap, bar.snap_action());
    EXPECT_TRUE(snap->isCheckable());
    EXPECT_TRUE(snap->isChecked());
}

TEST_F(MenuBarTest, EntriesSendTheirRequests) {
    using Signal = void (MenuBar::*)();
    // Only requests without arguments fit this table, since Signal is a pointer to a member
    // function taking none. Those that carry a path, a theme or a language have tests of their
    // own.
    const struct {
        const char* menu;
        const char* text;
        Signal request;
    } cases[] = {
        {"文件(&F)", "打开 PDF", &MenuBar::open_requested},
        {"文件(&F)", "退出", &MenuBar::quit_requested},
        {"视图(&V)", "放大", &MenuBar::zoom_in_requested},
        {"视图(&V)", "缩小", &MenuBar::zoom_out_requested},
        {"视图(&V)", "适应窗口", &MenuBar::fit_view_requested},
        {"视图(&V)", "上一页", &MenuBar::previous_page_requested},
        {"视图(&V)", "下一页", &MenuBar::next_page_requested},
        {"视图(&V)", "第一页", &MenuBar::first_page_requested},
        {"视图(&V)", "最后一页", &MenuBar::last_page_requested},
        {"帮助(&H)", "操作说明", &MenuBar::help_requested},
    };
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // All spies are attached before the first trigger, so an entry that also sends another entry's
    // request is noticed.
    for (const auto& c : cases) spies.push_back(std::make_unique<QSignalSpy>(&bar, c.request));
    for (size_t i = 0; i < std::size(cases); ++i) {
        QAction* action = entry(QString::fromUtf8(cases[i].menu), QString::fromUtf8(cases[i].text));
        ASSERT_NE(action, nullptr) << cases[i].text;
        action->trigger();
        // Counts add up over the loop: after the third entry (i = 2) spies 0 to 2 must stand at 1
        // and the later ones at 0. A request sent twice or by the wrong entry breaks this pattern.
        for (size_t j = 0; j < spies.size(); ++j)
            EXPECT_EQ(spies[j]->count(), j <= i ? 1 : 0) << cases[i].text << " / " << cases[j].text;
    }
}

// The theme menu lists every theme, asks for the one picked, and marks the
// theme in use however it was chosen.
TEST_F(MenuBarTest, ThemeMenuAsksForTheThemeAndMarksTheOneInUse) {
    // The theme is set outside the fixture and outlives it, so the test starts from a known one
    // and puts it back at the end.
    theme::use_theme(QStringLiteral("cosmo"));
    // Index 3 is the theme menu in the button order checked by the first test.
    QMenu* menu = buttons().at(3)->menu();
    QStringList names;
    for (QAction* a : menu->actions()) names << a->text();
    EXPECT_EQ(names, theme::theme_names());

    QSignalSpy asked(&bar, &MenuBar::theme_requested);
    entry(QStringLiteral("主题(&T)"), QStringLiteral("darkly"))->trigger();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("darkly"));

    // Set directly rather than through an entry: the marks must follow the theme in use, not the
    // last click, which was on "darkly".
    theme::use_theme(QStringLiteral("sandstone"));
    for (QAction* a : menu->actions())
        EXPECT_EQ(a->isChecked(), a->text() == QStringLiteral("sandstone"))
            << a->text().toStdString();
    theme::use_theme(QStringLiteral("cosmo"));
}

// The language menu names each language in itself, marks the language of
// the run, asks for the one picked and moves the mark to it.
TEST_F(MenuBarTest, LanguageMenuAsksForTheLanguagePicked) {
    QMenu* menu = buttons().at(4)->menu();
    QStringList names;
    for (QAction* a : menu->actions()) names << a->text();
    EXPECT_EQ(names, (QStringList{"中文", "English"}));
    // The expected marks hold only for a run in Chinese, so this is asserted first.
    ASSERT_EQ(current_language(), Language::chinese);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());

    QSignalSpy asked(&bar, &MenuBar::language_requested);
    menu->actions()[1]->trigger();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).value<Language>(), Language::english);
    // Nobody handles the request here, so the mark moves as soon as the entry is triggered.
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    EXPECT_TRUE(menu->actions()[1]->isChecked());
}

TEST_F(MenuBarTest, RecentFilesAreReadWhenTheMenuOpens) {
    QMenu* recent = bar.recent_files_menu();
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->title(), QStringLiteral("最近打开"));
    // An empty list still has one entry, a disabled placeholder.
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions()[0]->text(), QStringLiteral("（无）"));
    EXPECT_FALSE(recent->actions()[0]->isEnabled());

    // The test never creates this file; the menu is expected to list the path all the same.
    const QString path = QDir::temp().absoluteFilePath(QStringLiteral("recent-menu-test.pdf"));
    RecentFiles::add(path);
    // Emitting the signal by hand refills the menu without popping it up. The actions are fetched
    // again afterwards, since the placeholder has given way to the path.
    emit recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), 1);
    QAction* first = recent->actions()[0];
    // The "&1" makes the digit the entry's access key. Only the text uses native separators; the
    // signal below carries the path as it was added.
    EXPECT_EQ(first->text(), QStringLiteral("&1  ") + QDir::toNativeSeparators(path));
    QSignalSpy open(&bar, &MenuBar::open_path_requested);
    first->trigger();
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open.at(0).at(0).toString(), path);
}

}  // namespace
}  // namespace carvelle
