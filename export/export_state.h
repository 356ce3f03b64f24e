#pragma once

// Private export state of CarvelleApp (filled in by the export subsystem).
namespace carvelle {
struct CarvelleApp::ExportState {};
}  // namespace carvelle
