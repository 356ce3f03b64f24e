#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace carvelle::pdf {

// The process-wide base context, created on first use with real locks and the
// document handlers registered. It lives for the whole process (background
// threads may still hold clones when the program ends).
fz_context* base_context();

// This thread's own context, cloned from the base on first use and dropped
// when the thread ends. Every MuPDF call of the engine uses it.
fz_context* thread_context();

}  // namespace carvelle::pdf
