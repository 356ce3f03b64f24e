// Theme switching and the program's custom styles (placeholder until the theming layer lands).
#include "app/carvelle_app.h"
#include "app/theme/theme.h"

namespace carvelle {

void CarvelleApp::_apply_treeview_style() {}
void CarvelleApp::_apply_menu_style() {}
void CarvelleApp::_apply_float_btn_style() {}
void CarvelleApp::change_theme(const QString& name) {
    theme::use_theme(name);
    current_theme_var.set(name);
}

}  // namespace carvelle
