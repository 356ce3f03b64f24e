// Preview (placeholder until the preview window lands).
#include "app/carvelle_app.h"

namespace carvelle {

void CarvelleApp::preview_cut() {}
void CarvelleApp::center_popup(QWidget*) {}
void CarvelleApp::_close_preview() {}
void CarvelleApp::go_prev_page() {}
void CarvelleApp::go_next_page() {}
void CarvelleApp::load_current_preview_page() {}
void CarvelleApp::_generate_page_preview_content(QWidget*, const std::vector<int>&) {}
void CarvelleApp::show_large_preview_window(const PreviewMeta&) {}

}  // namespace carvelle
