#pragma once

#include <string>

namespace carvelle::pdf {

// A failure as the user reads it: a short Chinese reason for the common
// failures (not a PDF, damaged, no pages, needs a password, missing file or
// folder, no permission, disk full, file in use), followed by the library's
// own text in parentheses so that nothing is lost for a bug report. Messages
// that are already Chinese, and unknown ones, are returned as they are.
std::string failure_reason(const std::string& library_message);

}  // namespace carvelle::pdf
