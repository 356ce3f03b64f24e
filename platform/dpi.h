#pragma once

#include <string>

// Platform shims: the process DPI set-up, the system DPI and the operating
// system's name. On Windows they call the real API (loaded dynamically);
// elsewhere they give the failure values the program falls back to.
namespace carvelle::platform {

// SetProcessDpiAwareness(1) from shcore, else SetProcessDPIAware from user32;
// results ignored. Does nothing off Windows.
void set_process_dpi_awareness();

// GetDpiForSystem from user32, or 96 when it cannot be loaded or fails.
int system_dpi();

// The default font size for a DPI: 10, or 10 / (dpi / 96) truncated and
// raised to at least 7 when the scale exceeds 1.
int default_font_size(int dpi);

// "Windows", "Darwin", "Linux", ... (the name the emoji font choice reads).
std::string operating_system_name();

}  // namespace carvelle::platform
