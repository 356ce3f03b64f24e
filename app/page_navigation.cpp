// Page navigation: menu entries and arrow keys.
#include "app/carvelle_app.h"

namespace carvelle {

void CarvelleApp::prev_page() {
    go_to_page(workspace_->current_page() - 1);
}

void CarvelleApp::next_page() {
    go_to_page(workspace_->current_page() + 1);
}

void CarvelleApp::go_to_page(int page) {
    // The views follow the model's current page; a page outside the
    // document leaves everything as it is.
    workspace_->set_current_page(page);
}

}  // namespace carvelle
