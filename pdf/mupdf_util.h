#pragma once

// Internal helpers of the PDF engine: owners for MuPDF objects and a bridge
// from MuPDF's setjmp/longjmp errors to C++ exceptions.

#include <algorithm>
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

// Runs `body` inside fz_try and turns a MuPDF error into PdfError carrying
// MuPDF's message, thrown after the try/catch block has been left.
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
    fz_try(ctx) {
        body();
    }
    fz_catch(ctx) {
        failed = true;
        const char* caught = fz_caught_message(ctx);
        std::strncpy(message, caught != nullptr ? caught : "", sizeof message - 1);
        message[sizeof message - 1] = '\0';
    }
    if (failed) throw PdfError(message);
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
