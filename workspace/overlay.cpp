// Cut-line overlay and pointer editing (placeholder until it lands).
#include "app/carvelle_app.h"

namespace carvelle {

bool CarvelleApp::_is_previewing() const { return !preview_window.isNull(); }
void CarvelleApp::draw_region_numbers() {}
void CarvelleApp::draw_lines() {}
void CarvelleApp::on_mouse_hover(const CanvasEvent&) {}
void CarvelleApp::on_mouse_down(const CanvasEvent&) {}
void CarvelleApp::on_mouse_drag(const CanvasEvent&) {}
void CarvelleApp::on_mouse_up(const CanvasEvent&) {}
void CarvelleApp::on_right_click(const CanvasEvent&) {}
void CarvelleApp::_bind_page_view_input() {}

}  // namespace carvelle
