/*
 * Builds the row of menu buttons at the top of the window and connects its entries to the
 * application's operations. The entries hold no logic of their own: they call methods of the same
 * object, which reach the page view and the workspace when the entry is triggered. State flows
 * back through signals, from the layout history to the undo and redo entries and from the theme
 * notifier to the radio marks. The recent files submenu is rebuilt from the stored list each time
 * it is about to open.
 */
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/carvelle_app.h"
#include "app/main_window.h"
#include "app/recent_files.h"
#include "app/theme/theme.h"
#include "workspace/page_view.h"

namespace carvelle {

// Needs `root` and `workspace_` to exist, since it reads the layout history while building. It
// must also run before setup_main_layout, which adds its container to the layout that `root` is
// given here.
void CarvelleApp::setup_menu() {
    apply_menu_style();

    menu_bar_frame = new QFrame(root);
    menu_bar_frame->setObjectName("menu_bar_frame");
    theme::set_role(menu_bar_frame, "bg", "frame");
    auto* bar_layout = new QHBoxLayout(menu_bar_frame);
    bar_layout->setContentsMargins(0, 0, 0, 0);
    bar_layout->setSpacing(0);
    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);
    root_layout->addWidget(menu_bar_frame);

    // A row of menu buttons (not a native menu bar).
    auto create_menu_button = [this, bar_layout](const QString& label) {
        auto* button = new QToolButton(menu_bar_frame);
        button->setText(label);
        // Clicking a menu button leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        theme::set_style_name(button, "menu_button");
        auto* menu = new QMenu(button);
        menu->setTearOffEnabled(false);
        button->setMenu(menu);
        // The open menu takes the pointer's leave event from the button, so
        // the button would keep its hover colour after the menu closes: look
        // again where the pointer is.
        connect(menu, &QMenu::aboutToHide, button, [button] {
            // The button's rect is in its own coordinates, so the global pointer position is
            // mapped into them before the test.
            const bool under = button->rect().contains(button->mapFromGlobal(QCursor::pos()));
            button->setAttribute(Qt::WA_UnderMouse, under);
            button->update();
        });
        bar_layout->addWidget(button);
        return menu;
    };

    // Menu entries show their shortcuts; the window owns the actions too, so
    // that the shortcuts work while their menu is closed.
    const auto add_entry = [this](QMenu* menu, const QString& text, const QList<QKeySequence>& keys,
                                  auto operation) {
        // `this` is the connection's context object, so the operation is no longer called once the
        // application object is destroyed.
        QAction* action = menu->addAction(text, this, operation);
        action->setShortcuts(keys);
        if (!keys.isEmpty()) root->addAction(action);
        return action;
    };

    QMenu* file_menu = create_menu_button(QStringLiteral("文件(&F)"));
    add_entry(file_menu, QStringLiteral("打开 PDF"), QKeySequence::keyBindings(QKeySequence::Open),
              [this] { load_pdf(); });
    recent_files_menu_ = file_menu->addMenu(QStringLiteral("最近打开"));
    connect(recent_files_menu_, &QMenu::aboutToShow, this, [this] { fill_recent_files_menu(); });
    // Filled now as well, so the submenu already has content before its first aboutToShow.
    fill_recent_files_menu();
    file_menu->addSeparator();
    add_entry(file_menu, QStringLiteral("退出"), {QKeySequence(Qt::CTRL | Qt::Key_Q)},
              [] { QApplication::quit(); });

    QMenu* edit_menu = create_menu_button(QStringLiteral("编辑(&E)"));
    QAction* undo = add_entry(edit_menu, QStringLiteral("撤销"),
                              {QKeySequence(Qt::CTRL | Qt::Key_Z)}, [this] { undo_layout_edit(); });
    QAction* redo = add_entry(
        edit_menu, QStringLiteral("重做"),
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        [this] { redo_layout_edit(); });
    model::LayoutHistory* history = &workspace_->history();
    // The signals below report only later changes, so the starting state is read by hand.
    undo->setEnabled(history->can_undo());
    redo->setEnabled(history->can_redo());
    connect(history, &model::LayoutHistory::can_undo_changed, undo, &QAction::setEnabled);
    connect(history, &model::LayoutHistory::can_redo_changed, redo, &QAction::setEnabled);

    QMenu* view_menu = create_menu_button(QStringLiteral("视图(&V)"));
    // On keyboards where plus is Shift with the equals key, Ctrl+= zooms in without Shift.
    add_entry(view_menu, QStringLiteral("放大"),
              {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
              [this] { page_view()->zoom_in(); });
    add_entry(view_menu, QStringLiteral("缩小"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
              [this] { page_view()->zoom_out(); });
    add_entry(view_menu, QStringLiteral("适应窗口"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
              [this] { page_view()->fit_view(); });
    view_menu->addSeparator();
    add_entry(view_menu, QStringLiteral("上一页"), {QKeySequence(Qt::Key_PageUp)},
              [this] { prev_page(); });
    add_entry(view_menu, QStringLiteral("下一页"), {QKeySequence(Qt::Key_PageDown)},
              [this] { next_page(); });
    add_entry(view_menu, QStringLiteral("第一页"), {QKeySequence(Qt::Key_Home)},
              [this] { go_to_page(0); });
    // Pages count from 0, so with 12 pages this goes to page 11. The count is read when the entry
    // is triggered, so it fits the document open at that moment.
    add_entry(view_menu, QStringLiteral("最后一页"), {QKeySequence(Qt::Key_End)},
              [this] { go_to_page(workspace_->page_count() - 1); });

    QMenu* theme_menu = create_menu_button(QStringLiteral("主题(&T)"));
    auto* theme_group = new QActionGroup(theme_menu);
    theme_group->setExclusive(true);
    for (const QString& name : theme::theme_names()) {
        QAction* action = theme_menu->addAction(name);
        action->setCheckable(true);
        action->setChecked(name == theme::current_theme().name);
        theme_group->addAction(action);
        // `name` is captured by value because the loop's reference does not outlive the loop.
        // triggered comes from the user's choice and not from setChecked, so moving the mark in
        // the handler below does not change the theme again.
        connect(action, &QAction::triggered, this, [this, name] { change_theme(name); });
    }
    // The radio mark follows the theme in use, however it was chosen.
    connect(theme::notifier(), &theme::Notifier::theme_changed, theme_menu, [theme_group] {
        const QString now = theme::current_theme().name;
        // Entries are matched by their text, so that text must stay exactly the theme's name.
        for (QAction* action : theme_group->actions()) action->setChecked(action->text() == now);
    });

    QMenu* help_menu = create_menu_button(QStringLiteral("帮助(&H)"));
    add_entry(help_menu, QStringLiteral("操作说明"), {QKeySequence(Qt::Key_F1)},
              [this] { show_help(); });
    // The stretch takes the spare width, keeping the buttons together at the start of the row.
    bar_layout->addStretch(1);
}

// Safe to repeat: clear() deletes the actions the menu owns, along with their connections, before
// the new ones are added.
void CarvelleApp::fill_recent_files_menu() {
    if (!recent_files_menu_) return;
    recent_files_menu_->clear();
    const QStringList entries = RecentFiles::list();
    if (entries.isEmpty()) {
        // A disabled placeholder stands in for an empty list.
        recent_files_menu_->addAction(QStringLiteral("（无）"))->setEnabled(false);
        return;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const QString path = entries[i];
        // "&1" ... "&9", then "1&0": each entry has its own key in the menu.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        // Only the label uses native separators; open_document receives the path as it was stored.
        // Index 0 is labelled with key 1 and index 9 shows as 10 with key 0, so the keys are
        // distinct for up to ten entries.
        QAction* action = recent_files_menu_->addAction(
            number + QStringLiteral("  ") + QDir::toNativeSeparators(path), this,
            [this, path] { open_document(path); });
        action->setToolTip(path);
    }
}

}  // namespace carvelle
