// Theme switching and the program-wide named styles. Each style is defined
// from the colours of the theme in use, at start-up and again after every
// switch.
#include "app/theme_manager.h"

#include <QApplication>

#include "ui/theme/theme.h"
#include "ui/theme/themed_style.h"
#include "model/settings_store.h"
#include "platform/dpi.h"

namespace carvelle {

namespace {

// The page list: the item area alone (no focus rectangle or branch
// indicators), 42-pixel rows whatever the font (room for the page's small
// picture beside its name), selected row in primary. Its
// 1-pixel frame is invisible until the list has the keyboard focus. The font
// is left to the application default.
void define_treeview_style() {
    theme::define_themed_style(
        "QTreeView", "NoBorder.Treeview",
        "%1 { border: 1px solid %2; background-color: %2; color: %3; outline: 0;"
        " show-decoration-selected: 1; qproperty-indentation: 0;"
        " qproperty-rootIsDecorated: false; qproperty-uniformRowHeights: true; }\n"
        "%1::item { height: 42px; border: none; padding: 0px; color: %3; }\n"
        "%1::item:selected { background-color: %4; color: %5; }\n"
        "%1::branch { image: none; border-image: none; background-color: transparent; }\n"
        "%1::branch:selected { background-color: %4; }\n"
        "%1:focus { border-color: %4; }\n",
        {"bg", "fg/bg", "primary", "on:primary"});
}

// The menu bar buttons: flat label-only buttons without a drop-down arrow;
// under the pointer or pressed only the text turns primary.
void define_menu_button_style() {
    theme::define_themed_style(
        "QToolButton", "menu_button",
        "%1 { background-color: %2; color: %3; border: none; padding: 5px 10px;"
        " margin: 0px; font-family: \"Segoe UI\"; font-size: 10pt; font-weight: normal; }\n"
        "%1:hover, %1:pressed { background-color: %2; color: %4; border: none; }\n"
        "%1::menu-indicator { image: none; width: 0px; height: 0px; }\n",
        {"bg", "fg/bg", "primary/bg"});
}

}  // namespace

ThemeManager::ThemeManager(QObject* parent) : QObject(parent) {
    default_font_ = QFont(QStringLiteral("Microsoft YaHei"));
    default_font_.setPointSize(platform::default_font_size(platform::system_dpi()));
    QApplication::setFont(default_font_);
    define_styles();
    // However the theme was switched, the shared styles follow it.
    connect(theme::notifier(), &theme::Notifier::theme_changed, this, &ThemeManager::define_styles);
}

void ThemeManager::define_styles() {
    define_treeview_style();
    define_menu_button_style();
}

void ThemeManager::change_theme(const QString& name) {
    // The widgets are restyled once, when the theme and every named style
    // (defined again by whoever follows theme_changed) are in place.
    theme::StyleBatch batch;
    theme::use_theme(name);
    model::SettingsStore().set_theme(name);
    // Widgets without a font of their own keep the DPI-sized default font,
    // not whatever the style would give them.
    QApplication::setFont(default_font_);
}

}  // namespace carvelle
