#pragma once

// Private preview state of CarvelleApp (filled in by the preview subsystem).
namespace carvelle {
struct CarvelleApp::PreviewState {};
}  // namespace carvelle
