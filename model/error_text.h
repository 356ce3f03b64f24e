#pragma once

#include <QString>
#include <exception>
#include <string>

#include "layout/layout_file.h"
#include "layout/page_selection.h"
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

// Why a typed page list cannot be used, naming the item at fault.
QString page_list_text(const layout::PageSelectionParse& parsed);
// Why a file cannot be used as a layout, naming the part at fault.
QString layout_file_text(const layout::LayoutFileRead& read);

}  // namespace carvelle::model
