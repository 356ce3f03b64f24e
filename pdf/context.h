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

// A base context of this thread's own, for a worker that opens its own
// documents and hands nothing MuPDF made to another thread: while it lives,
// thread_context() on this thread answers it. It has no clones and only this
// thread uses it, so it takes no locks at all (a clone of the shared base
// takes the shared allocation lock for every object kept or dropped, and
// contends for it). Everything made with it is dropped before it is.
class OwnThreadContext {
  public:
    OwnThreadContext();  // throws PdfError
    ~OwnThreadContext();
    OwnThreadContext(const OwnThreadContext&) = delete;
    OwnThreadContext& operator=(const OwnThreadContext&) = delete;

  private:
    fz_context* ctx_ = nullptr;
    fz_context* previous_ = nullptr;
};

}  // namespace carvelle::pdf
