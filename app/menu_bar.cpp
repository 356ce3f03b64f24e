/*
 * Builds the menus behind a row of tool buttons and turns the user's choices into signals, which
 * the window carries out. Undo and redo are the exception: they call the workspace model directly,
 * and the snap switch is a bare checkable action left to its owner. State flows the other way
 * through signals: the layout history enables and renames undo and redo, and the theme notifier
 * moves the theme mark, so changes made elsewhere show here too. The recent-files submenu is
 * rebuilt whenever it is about to open.
 */
#include "app/menu_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QDir>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QToolButton>

#include "model/layout_history.h"
#include "model/recent_files.h"
#include "model/workspace_model.h"
#include "ui/theme/theme.h"
#include "ui/translations.h"

namespace carvelle {

MenuBar::MenuBar(model::WorkspaceModel* workspace, QWidget* parent)
    : QFrame(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("menu_bar_frame"));
    theme::set_role(this, "bg", "frame");
    // Polished again after a theme switch, so the bar takes the new background.
    connect(theme::notifier(), &theme::Notifier::theme_changed, this,
            [this] { theme::set_role(this, "bg", "frame"); });
    // Passing `this` installs the layout on the bar. It has to exist before the first
    // add_menu_button call, which appends its button through layout().
    auto* bar_layout = new QHBoxLayout(this);
    bar_layout->setContentsMargins(0, 0, 0, 0);
    bar_layout->setSpacing(0);

    // Menu entries show their shortcuts; the bar owns the actions too, so
    // that the shortcuts work while their menu is closed.
    const auto add_entry = [this](QMenu* menu, const QString& text, const QList<QKeySequence>& keys,
                                  auto operation) {
        // The bar is the context object of the connection, so the operation, which captures the
        // bar, cannot run once the bar is gone.
        QAction* action = menu->addAction(text, this, operation);
        action->setShortcuts(keys);
        // Entries without keys, such as those for layout files, stay with their menu alone.
        if (!keys.isEmpty()) addAction(action);
        return action;
    };

    QMenu* file_menu = add_menu_button(tr("文件(&F)"));
    // The platform decides the keys for opening, and there may be several, hence a list.
    add_entry(file_menu, tr("打开 PDF"), QKeySequence::keyBindings(QKeySequence::Open),
              [this] { emit open_requested(); });
    recent_files_menu_ = file_menu->addMenu(tr("最近打开"));
    connect(recent_files_menu_, &QMenu::aboutToShow, this, &MenuBar::fill_recent_files_menu);
    // Filled once here as well, so that the submenu has an entry before its first aboutToShow.
    fill_recent_files_menu();
    file_menu->addSeparator();
    add_entry(file_menu, tr("保存布局..."), {}, [this] { emit save_layout_requested(); });
    add_entry(file_menu, tr("载入布局..."), {}, [this] { emit load_layout_requested(); });
    file_menu->addSeparator();
    add_entry(file_menu, tr("退出"), {QKeySequence(Qt::CTRL | Qt::Key_Q)},
              [this] { emit quit_requested(); });

    QMenu* edit_menu = add_menu_button(tr("编辑(&E)"));
    QAction* undo = add_entry(edit_menu, tr("撤销"), {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                              [this] { workspace_->undo(); });
    // Both key sequences trigger the same action; the menu shows the first, Ctrl+Y.
    QAction* redo = add_entry(
        edit_menu, tr("重做"),
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        [this] { workspace_->redo(); });
    model::LayoutHistory* history = &workspace_->history();
    // The history's signals only tell of later changes, so the state at start is read by hand.
    undo->setEnabled(history->can_undo());
    redo->setEnabled(history->can_redo());
    connect(history, &model::LayoutHistory::can_undo_changed, undo, &QAction::setEnabled);
    connect(history, &model::LayoutHistory::can_redo_changed, redo, &QAction::setEnabled);
    // The entries say what they would undo or redo, in the words of its step.
    const auto name_step = [](QAction* action, const QString& bare, const QString& named,
                              const QString& step) {
        // With the step "X" the undo entry reads "撤销 X"; an empty step brings back the bare "撤销".
        action->setText(step.isEmpty() ? bare : named.arg(step));
    };
    connect(history, &model::LayoutHistory::undo_text_changed, undo,
            [undo, name_step](const QString& step) {
                name_step(undo, tr("撤销"), tr("撤销 %1"), step);
            });
    connect(history, &model::LayoutHistory::redo_text_changed, redo,
            [redo, name_step](const QString& step) {
                name_step(redo, tr("重做"), tr("重做 %1"), step);
            });

    QMenu* view_menu = add_menu_button(tr("视图(&V)"));
    // Ctrl+= is accepted too, so that keyboards with plus and equals on one key need no Shift.
    add_entry(view_menu, tr("放大"),
              {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
              [this] { emit zoom_in_requested(); });
    add_entry(view_menu, tr("缩小"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
              [this] { emit zoom_out_requested(); });
    add_entry(view_menu, tr("适应窗口"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
              [this] { emit fit_view_requested(); });
    // Added without add_entry because no signal of the bar goes with it: whoever needs the switch
    // takes the action from snap_action(). It starts checked.
    snap_action_ = view_menu->addAction(tr("吸附到间隙"));
    snap_action_->setObjectName(QStringLiteral("snap_to_gutters"));
    snap_action_->setCheckable(true);
    snap_action_->setChecked(true);
    view_menu->addSeparator();
    add_entry(view_menu, tr("上一页"), {QKeySequence(Qt::Key_PageUp)},
              [this] { emit previous_page_requested(); });
    add_entry(view_menu, tr("下一页"), {QKeySequence(Qt::Key_PageDown)},
              [this] { emit next_page_requested(); });
    add_entry(view_menu, tr("第一页"), {QKeySequence(Qt::Key_Home)},
              [this] { emit first_page_requested(); });
    add_entry(view_menu, tr("最后一页"), {QKeySequence(Qt::Key_End)},
              [this] { emit last_page_requested(); });

    QMenu* theme_menu = add_menu_button(tr("主题(&T)"));
    auto* theme_group = new QActionGroup(theme_menu);
    theme_group->setExclusive(true);
    for (const QString& name : theme::theme_names()) {
        // The text is the theme's name exactly as listed; the handler below compares it with the
        // current theme's name, so translating it would lose the mark.
        QAction* action = theme_menu->addAction(name);
        action->setCheckable(true);
        action->setChecked(name == theme::current_theme().name);
        theme_group->addAction(action);
        // Connected to triggered, not toggled: when the handler below moves the mark with
        // setChecked, no new theme request goes out.
        connect(action, &QAction::triggered, this, [this, name] { emit theme_requested(name); });
    }
    // The radio mark follows the theme in use, however it was chosen.
    connect(theme::notifier(), &theme::Notifier::theme_changed, theme_menu, [theme_group] {
        const QString now = theme::current_theme().name;
        for (QAction* action : theme_group->actions()) action->setChecked(action->text() == now);
    });

    // Each language is named in itself, in every language, so that it is
    // found whichever one is shown: these names are not translated. The
    // mark starts at the language of this run and follows the choice.
    QMenu* language_menu = add_menu_button(tr("语言(&L)"));
    auto* language_group = new QActionGroup(language_menu);
    language_group->setExclusive(true);
    const struct {
        Language language;
        QString name;
    } languages[] = {{Language::chinese, QStringLiteral("中文")},
                     {Language::english, QStringLiteral("English")}};
    for (const auto& entry : languages) {
        QAction* action = language_menu->addAction(entry.name);
        action->setCheckable(true);
        action->setChecked(entry.language == current_language());
        language_group->addAction(action);
        // A copy for the lambda, since `languages` is gone when the constructor returns.
        const Language language = entry.language;
        connect(action, &QAction::triggered, this,
                [this, language] { emit language_requested(language); });
    }

    QMenu* help_menu = add_menu_button(tr("帮助(&H)"));
    add_entry(help_menu, tr("操作说明"), {QKeySequence(Qt::Key_F1)},
              [this] { emit help_requested(); });
    // The stretch takes up the spare width and keeps the buttons packed at the left, so every menu
    // button must be added before it.
    bar_layout->addStretch(1);
}

QMenu* MenuBar::add_menu_button(const QString& label) {
    // A row of menu buttons (not a native menu bar).
    auto* button = new QToolButton(this);
    button->setText(label);
    // Clicking a menu button leaves the keyboard focus where it was, for instance in the page
    // list.
    button->setFocusPolicy(Qt::NoFocus);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    // The name must match the one the shared "menu_button" style is defined under, or the button
    // loses its flat look.
    theme::set_style_name(button, "menu_button");
    // QToolButton::setMenu does not take ownership, so the button is made the menu's parent to
    // have both deleted together.
    auto* menu = new QMenu(button);
    menu->setTearOffEnabled(false);
    button->setMenu(menu);
    // The open menu takes the pointer's leave event from the button, so
    // the button would keep its hover colour after the menu closes: look
    // again where the pointer is.
    connect(menu, &QMenu::aboutToHide, button, [button] {
        // The pointer's position is global while rect() starts at (0, 0), hence the mapping: for a
        // button at global (200, 100), a pointer at (230, 110) becomes (30, 10).
        const bool under = button->rect().contains(button->mapFromGlobal(QCursor::pos()));
        button->setAttribute(Qt::WA_UnderMouse, under);
        button->update();
    });
    layout()->addWidget(button);
    return menu;
}

void MenuBar::fill_recent_files_menu() {
    if (!recent_files_menu_) return;
    // clear() also deletes the old actions, since the menu owns them, and their connections go
    // with them.
    recent_files_menu_->clear();
    const QStringList entries = RecentFiles::list();
    if (entries.isEmpty()) {
        // The placeholder is disabled, so it can be read but not chosen.
        recent_files_menu_->addAction(tr("（无）"))->setEnabled(false);
        return;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const QString path = entries[i];
        // "&1" ... "&9", then "1&0": each entry has its own key in the menu.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        // Only the label has native separators; the signal and the tooltip carry the path as
        // stored.
        QAction* action = recent_files_menu_->addAction(
            number + QStringLiteral("  ") + QDir::toNativeSeparators(path), this,
            [this, path] { emit open_path_requested(path); });
        action->setToolTip(path);
    }
}

}  // namespace carvelle
