#include "app/carvelle_app.h"

namespace carvelle {

void CarvelleApp::show_help() {}

}  // namespace carvelle
