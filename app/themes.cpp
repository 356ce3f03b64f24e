// Theme switching and the program's three custom styles. Each style is
// defined from the colours of the theme in use at the moment of definition,
// once at start-up and again after every switch.
#include <QApplication>

#include "app/carvelle_app.h"
#include "app/theme/theme.h"
#include "app/widgets/item_canvas.h"

namespace carvelle {

// The page list: the item area alone (no frame, focus rectangle or branch
// indicators), 25-pixel rows whatever the font, selected row in primary. The
// font is left to the application default.
void CarvelleApp::_apply_treeview_style() {
    const theme::Theme& t = theme::current_theme();
    const QString s = theme::style_selector("QTreeView", "NoBorder.Treeview");
    theme::define_style(
        "NoBorder.Treeview",
        QString("%1 { border: none; background-color: %2; color: %3; outline: 0;"
                " show-decoration-selected: 1; qproperty-indentation: 0;"
                " qproperty-rootIsDecorated: false; qproperty-uniformRowHeights: true; }\n"
                "%1::item { height: 25px; border: none; padding: 0px; color: %3; }\n"
                "%1::item:selected { background-color: %4; color: %5; }\n"
                "%1::branch { image: none; border-image: none; background-color: transparent; }\n"
                "%1::branch:selected { background-color: %4; }\n")
            .arg(s, t.hex("bg"), t.hex("fg"), t.hex("primary"), t.hex("selectfg")));
}

// The menu bar buttons: flat label-only buttons without a drop-down arrow;
// under the pointer or pressed only the text turns primary.
void CarvelleApp::_apply_menu_style() {
    const theme::Theme& t = theme::current_theme();
    const QString s = theme::style_selector("QToolButton", "Custom.TMenubutton");
    theme::define_style(
        "Custom.TMenubutton",
        QString("%1 { background-color: %2; color: %3; border: none; padding: 5px 10px;"
                " margin: 0px; font-family: \"Segoe UI\"; font-size: 10pt; font-weight: normal; }\n"
                "%1:hover, %1:pressed { background-color: %2; color: %4; border: none; }\n"
                "%1::menu-indicator { image: none; width: 0px; height: 0px; }\n")
            .arg(s, t.hex("bg"), t.hex("fg"), t.hex("primary")));
    if (menu_bar_frame) theme::set_role(menu_bar_frame, "bg", "frame");
}

// The floating page buttons: a 1-pixel border in the border colour around a
// centred bold label; under the pointer or pressed, selection colours.
void CarvelleApp::_apply_float_btn_style() {
    const theme::Theme& t = theme::current_theme();
    const QString s = theme::style_selector("QPushButton", "Float.TButton");
    theme::define_style(
        "Float.TButton",
        QString("%1 { background-color: %2; color: %3; border: 1px solid %4; padding: 0px;"
                " font-family: \"Segoe UI\"; font-size: 12pt; font-weight: bold; text-align: "
                "center; }\n"
                "%1:hover, %1:pressed { background-color: %5; color: %6; border: 1px solid %4; }\n")
            .arg(s, t.hex("bg"), t.hex("fg"), t.hex("border"), t.hex("selectbg"),
                 t.hex("selectfg")));
}

void CarvelleApp::change_theme(const QString& name) {
    {
        // The widgets are restyled once, when the theme and all three
        // custom styles are in place.
        theme::StyleBatch batch;
        theme::use_theme(name);
        current_theme_var.set(name);
        // Widgets without a font of their own keep the DPI-sized default
        // font, not whatever the style would give them.
        QApplication::setFont(default_font);
        _apply_treeview_style();
        _apply_menu_style();
        _apply_float_btn_style();
    }
    const theme::Theme& colors = theme::current_theme();
    if (canvas) {
        theme::set_focus_border(canvas, 1, colors.color("secondary"), colors.color("primary"));
        // Only the background changes: the items drawn stay as they are.
        canvas->set_background(doc && doc->has_document() ? QColor("#555555") : colors.color("bg"));
    }
}

}  // namespace carvelle
