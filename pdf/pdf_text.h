#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/mupdf_util.h"

// PDF syntax the engine writes as text of its own, for objects it emits
// without building them in MuPDF's object model first: tens of thousands of
// small link annotations are much cheaper to write this way.
namespace carvelle::pdf::detail {

// A number as MuPDF keeps a real (single precision), in the shortest plain
// decimal form that reads back as the same value: no exponent, which PDF
// does not allow. A value that is not finite is written as 0.
void append_real(std::string& out, double value);
void append_int(std::string& out, std::int64_t value);
// "N 0 R".
void append_reference(std::string& out, int num);
// A string object: a literal string when every byte is printable ASCII
// (with "(", ")" and "\" escaped), a hexadecimal one otherwise.
void append_string(std::string& out, std::string_view bytes);

// MuPDF's own text for `obj` (compact form). Throws PdfError.
std::string object_text(fz_context* ctx, pdf_obj* obj);

}  // namespace carvelle::pdf::detail
