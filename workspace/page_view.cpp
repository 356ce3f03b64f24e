// Page view (placeholder until the page view lands).
#include "app/carvelle_app.h"

namespace carvelle {

void CarvelleApp::show_page() {}
void CarvelleApp::refresh_canvas() {}
void CarvelleApp::draw_placeholder() {}
layout::DrawParams CarvelleApp::get_draw_params() const { return {}; }
double CarvelleApp::screen_to_ratio(double, double, const std::string&) const { return 0; }
void CarvelleApp::on_zoom(const CanvasEvent&) {}
void CarvelleApp::start_pan(const CanvasEvent&) {}
void CarvelleApp::on_pan(const CanvasEvent&) {}
void CarvelleApp::end_pan(const CanvasEvent&) {}
void CarvelleApp::on_resize(QObject*) {}

}  // namespace carvelle
