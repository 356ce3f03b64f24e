#pragma once

// Internal helpers of the PDF engine: owners for MuPDF objects and a bridge
// from MuPDF's setjmp/longjmp errors to C++ exceptions.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "pdf/context.h"
#include "pdf/error.h"

#if defined(_MSC_VER)
#define CARVELLE_NOINLINE __declspec(noinline)
#else
#define CARVELLE_NOINLINE __attribute__((noinline))
#endif

namespace carvelle::pdf::detail {

// Drops a MuPDF object with the calling thread's context. Drops never throw.
template <typename T, void (*Drop)(fz_context*, T*)>
struct Dropper {
    void operator()(T* object) const noexcept {
        if (object != nullptr) Drop(thread_context(), object);
    }
};

template <typename T, void (*Drop)(fz_context*, T*)>
using Holder = std::unique_ptr<T, Dropper<T, Drop>>;

inline void drop_pdf_page(fz_context* ctx, pdf_page* page) {
    fz_drop_page(ctx, &page->super);
}

using PdfPageHolder = Holder<pdf_page, drop_pdf_page>;
using PixmapHolder = Holder<fz_pixmap, fz_drop_pixmap>;
using DeviceHolder = Holder<fz_device, fz_drop_device>;
using BufferHolder = Holder<fz_buffer, fz_drop_buffer>;
using StreamHolder = Holder<fz_stream, fz_drop_stream>;
using ObjHolder = Holder<pdf_obj, pdf_drop_obj>;
using OutputHolder = Holder<fz_output, fz_drop_output>;
using PdfDocHolder = Holder<pdf_document, pdf_drop_document>;

// A failure the engine raises itself inside MuPDF's frames (with fz_throw,
// as nothing else may leave them), kept with the kind only the engine knows.
// Per thread, like MuPDF's own error slot; plain data, so it may be written
// between setjmp and longjmp.
struct OwnFailure {
    char message[256];
    ErrorKind kind;
    int error_number;
};
inline thread_local OwnFailure own_failure{};

// fz_throw with a kind (and for Io its errno) that guarded() gives the
// PdfError it throws, unless MuPDF replaced the error on its way out.
[[noreturn]] inline void throw_own(fz_context* ctx, ErrorKind kind, int error_number,
                                   const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(own_failure.message, sizeof own_failure.message, format, args);
    va_end(args);
    own_failure.kind = kind;
    own_failure.error_number = error_number;
    fz_throw(ctx, FZ_ERROR_GENERIC, "%s", own_failure.message);
}

// Runs `body` inside fz_try and turns a MuPDF error into PdfError carrying
// MuPDF's message and code, thrown after the try/catch block has been left.
// Its kind is the one throw_own() gave it, else the one MuPDF's code (or
// for generic errors its message) tells: see kind_of_mupdf_error().
//
// Rules for `body`, because a MuPDF error longjmps out of it:
//  - no local object with a destructor (no std::string, no holder, no lock);
//  - no C++ exception may leave it (call nothing that throws);
//  - results go to variables declared outside (captured by reference);
//    holders declared outside may be filled with reset(), which does not throw.
// Kept out of line so that the setjmp frame holds nothing but the message.
template <typename Body>
CARVELLE_NOINLINE void guarded(fz_context* ctx, Body&& body) {
    char message[256];
    bool failed = false;
    int code = FZ_ERROR_NONE;
    fz_try(ctx) {
        body();
    }
    fz_catch(ctx) {
        failed = true;
        code = fz_caught(ctx);
        const char* caught = fz_caught_message(ctx);
        std::strncpy(message, caught != nullptr ? caught : "", sizeof message - 1);
        message[sizeof message - 1] = '\0';
    }
    if (!failed) return;
    OwnFailure& own = own_failure;
    const bool own_kind = own.message[0] != '\0' && std::strcmp(own.message, message) == 0;
    own.message[0] = '\0';
    if (own_kind) {
        if (own.kind == ErrorKind::Io) throw PdfError::io(message, own.error_number);
        throw PdfError(message, own.kind, code);
    }
    throw PdfError(message, kind_of_mupdf_error(code, message), code);
}

// The page count of `doc`, for the source and the output documents alike.
// MuPDF reads the root's /Count as it stands; a negative one (damaged or
// hostile) means no pages, not a size for anything. Nor can a document have
// more pages than objects: a few hundred bytes claiming two billion pages
// must not make every per-page step (an export's page list, the page list
// view) that large.
inline int count_pages(pdf_document* doc) {
    fz_context* ctx = thread_context();
    int count = 0;
    int objects = 0;
    guarded(ctx, [&] {
        count = pdf_count_pages(ctx, doc);
        objects = pdf_xref_len(ctx, doc);
    });
    return std::clamp(count, 0, std::max(objects, 0));
}

}  // namespace carvelle::pdf::detail
