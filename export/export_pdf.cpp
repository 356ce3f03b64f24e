// Export (placeholder until the export job lands).
#include "app/carvelle_app.h"

namespace carvelle {

void CarvelleApp::export_pdf() {}

}  // namespace carvelle
