#include <QActionGroup>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/carvelle_app.h"
#include "app/main_window.h"
#include "app/theme/theme.h"

namespace carvelle {

void CarvelleApp::_setup_menu() {
    _apply_menu_style();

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
        button->setFocusPolicy(Qt::NoFocus);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        theme::set_style_name(button, "Custom.TMenubutton");
        auto* menu = new QMenu(button);
        menu->setTearOffEnabled(false);
        button->setMenu(menu);
        bar_layout->addWidget(button);
        return menu;
    };

    QMenu* file_menu = create_menu_button(QStringLiteral("文件"));
    file_menu->addAction(QStringLiteral("打开 PDF"), this, [this] { load_pdf(); });
    file_menu->addSeparator();
    file_menu->addAction(QStringLiteral("退出"), this, [] { QApplication::quit(); });

    QMenu* theme_menu = create_menu_button(QStringLiteral("主题"));
    auto* theme_group = new QActionGroup(theme_menu);
    theme_group->setExclusive(true);
    for (const QString& name : theme::theme_names()) {
        QAction* action = theme_menu->addAction(name);
        action->setCheckable(true);
        action->setChecked(name == current_theme_var.get());
        theme_group->addAction(action);
        connect(action, &QAction::triggered, this, [this, name] { change_theme(name); });
    }
    // The radio mark follows current_theme_var, also when it is set from code.
    connect(&current_theme_var, &StringVar::changed, theme_menu, [theme_group](const QString& v) {
        for (QAction* action : theme_group->actions()) action->setChecked(action->text() == v);
    });

    QMenu* help_menu = create_menu_button(QStringLiteral("帮助"));
    help_menu->addAction(QStringLiteral("操作说明"), this, [this] { show_help(); });
    bar_layout->addStretch(1);
}

}  // namespace carvelle
