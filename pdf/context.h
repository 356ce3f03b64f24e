#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace carvelle::pdf {

// The process-wide base context, created on first use with real locks and the
// document handlers registered. It lives for the whole process (background
// threads may still hold clones when the program ends).
fz_context* base_context();

// The context every MuPDF call of the engine on this thread uses: this
// thread's clone of the base context, created on first use and dropped when
// the thread ends; inside a PrivateContextScope, this thread's private
// context instead.
fz_context* thread_context();

// A base context of the calling thread alone, made on first use and dropped
// when the thread ends: its own store, glyph cache and font library, behind
// no lock, so that threads drawing at once never wait for each other in
// MuPDF. Objects made in it (a private copy of a document, its pages and
// recordings) belong to it: they are used and dropped on this thread only,
// inside a PrivateContextScope. Throws PdfError when it cannot be made.
fz_context* private_context();

// While one lives, thread_context() gives this thread's private context.
// Scopes nest; each restores what was in use before it.
class PrivateContextScope {
  public:
    PrivateContextScope();
    ~PrivateContextScope();
    PrivateContextScope(const PrivateContextScope&) = delete;
    PrivateContextScope& operator=(const PrivateContextScope&) = delete;
};

// Whether thread_context() gives the private context now.
bool in_private_context();

// Leaves any PrivateContextScope of this thread until the depth returned is
// given back to restore_private_context(): for a step on a shared document
// run from inside one.
int leave_private_context();
void restore_private_context(int depth);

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
