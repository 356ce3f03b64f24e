#pragma once

// Private export state of CarvelleApp. An export keeps nothing here: the job
// gets copies of everything it reads, and the progress dialog belongs to
// itself (a child of the main window that deletes itself when closed).
namespace carvelle {
struct CarvelleApp::ExportState {};
}  // namespace carvelle
