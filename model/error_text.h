#pragma once

#include <QString>
#include <exception>
#include <string>

#include "pdf/error.h"

namespace carvelle::model {

// A failure as the user reads it. The common kinds get a short reason
// (not a PDF, damaged, no pages, and for a file system failure the missing
// file or folder, the missing permission, the full disk, the file in use)
// followed by the library's own text in parentheses, so that nothing is lost
// for a bug report. A password missing or wrong and an export without any
// region are said in full by their reason alone. Anything else is the
// library's text as it is.
QString error_text(pdf::ErrorKind kind, const std::string& library_message, int error_number = 0);
QString error_text(const pdf::PdfError& error);
// A PdfError as above; any other exception is its own text.
QString error_text(const std::exception& error);

}  // namespace carvelle::model
