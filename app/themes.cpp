// Theme switching and the custom styles of the page list and the menu bar
// (the page area keeps its own in step with the theme). Each style is
// defined from the colours of the theme in use at the moment of definition,
// once at start-up and again after every switch.
#include <QApplication>
#include <QFrame>
#include <initializer_list>

#include "app/carvelle_app.h"
#include "app/theme/theme.h"
#include "model/settings_store.h"

namespace carvelle {

namespace {

// Defines the custom style `name` for widgets of `widget_class` from the
// theme in use: in `rules`, %1 stands for the style's selector and %2, %3, ...
// for the colours of `roles`, in order.
void define_themed_style(const char* widget_class, const char* name, const char* rules,
                         std::initializer_list<const char*> roles) {
    const theme::Theme& t = theme::current_theme();
    QString sheet = QString(rules).arg(theme::style_selector(widget_class, name));
    for (const char* role : roles) sheet = sheet.arg(t.hex(role));
    theme::define_style(name, sheet);
}

}  // namespace

// The page list: the item area alone (no focus rectangle or branch
// indicators), 25-pixel rows whatever the font, selected row in primary. Its
// 1-pixel frame is invisible until the list has the keyboard focus. The font
// is left to the application default.
void CarvelleApp::apply_treeview_style() {
    define_themed_style(
        "QTreeView", "NoBorder.Treeview",
        "%1 { border: 1px solid %2; background-color: %2; color: %3; outline: 0;"
        " show-decoration-selected: 1; qproperty-indentation: 0;"
        " qproperty-rootIsDecorated: false; qproperty-uniformRowHeights: true; }\n"
        "%1::item { height: 25px; border: none; padding: 0px; color: %3; }\n"
        "%1::item:selected { background-color: %4; color: %5; }\n"
        "%1::branch { image: none; border-image: none; background-color: transparent; }\n"
        "%1::branch:selected { background-color: %4; }\n"
        "%1:focus { border-color: %4; }\n",
        {"bg", "fg", "primary", "selectfg"});
}

// The menu bar buttons: flat label-only buttons without a drop-down arrow;
// under the pointer or pressed only the text turns primary.
void CarvelleApp::apply_menu_style() {
    define_themed_style(
        "QToolButton", "menu_button",
        "%1 { background-color: %2; color: %3; border: none; padding: 5px 10px;"
        " margin: 0px; font-family: \"Segoe UI\"; font-size: 10pt; font-weight: normal; }\n"
        "%1:hover, %1:pressed { background-color: %2; color: %4; border: none; }\n"
        "%1::menu-indicator { image: none; width: 0px; height: 0px; }\n",
        {"bg", "fg", "primary"});
    if (menu_bar_frame) theme::set_role(menu_bar_frame, "bg", "frame");
}

void CarvelleApp::change_theme(const QString& name) {
    {
        // The widgets are restyled once, when the theme and every custom
        // style are in place.
        theme::StyleBatch batch;
        theme::use_theme(name);
        model::SettingsStore().set_theme(name);
        // Widgets without a font of their own keep the DPI-sized default
        // font, not whatever the style would give them.
        QApplication::setFont(default_font);
        apply_treeview_style();
        apply_menu_style();
    }
}

}  // namespace carvelle
