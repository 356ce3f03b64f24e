// The page view's part of the theme: the floating page buttons' style, the
// view's border and its background, restyled after every theme switch.
#include "app/carvelle_app.h"
#include "app/theme/theme.h"
#include "app/theme/themed_style.h"
#include "app/widgets/item_canvas.h"
#include "workspace/page_view_background.h"

namespace carvelle {

// The floating page buttons: a 1-pixel border in the border colour around a
// centred bold label; under the pointer or pressed, selection colours.
void CarvelleApp::apply_float_btn_style() {
    theme::define_themed_style(
        "QPushButton", "float_button",
        "%1 { background-color: %2; color: %3; border: 1px solid %4; padding: 0px;"
        " font-family: \"Segoe UI\"; font-size: 12pt; font-weight: bold; text-align: center; }\n"
        "%1:hover, %1:pressed { background-color: %5; color: %6; border: 1px solid %4; }\n",
        {"bg", "fg", "border", "selectbg", "selectfg"});
}

// The page view's 1-pixel border: secondary, primary while it has the
// keyboard focus.
void CarvelleApp::apply_page_view_border() {
    const theme::Theme& t = theme::current_theme();
    theme::set_focus_border(canvas, 1, t.color("secondary"), t.color("primary"));
}

void CarvelleApp::restyle_page_view() {
    apply_float_btn_style();
    if (canvas) {
        apply_page_view_border();
        // Only the background changes: the items drawn stay as they are.
        canvas->set_background(has_document() ? kPageViewBackground
                                              : theme::current_theme().color("bg"));
    }
}

}  // namespace carvelle
