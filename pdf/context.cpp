#include "pdf/context.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "pdf/error.h"
#include "pdf/memory_budget.h"

namespace carvelle::pdf {
namespace {

// MuPDF's own locks (store, glyph cache, ...). The mutexes are allocated once
// and never destroyed: a detached background thread may still be inside
// MuPDF while static destructors run at process exit.
std::mutex* mupdf_mutexes() {
    static std::mutex* mutexes = new std::mutex[FZ_LOCK_MAX];
    return mutexes;
}

// The callbacks run inside MuPDF frames, so they must never throw; a failure
// of std::mutex::lock would be a broken process anyway, so noexcept turns it
// into std::terminate instead of an exception crossing C code.
void lock_mupdf(void* user, int lock) noexcept {
    static_cast<std::mutex*>(user)[lock].lock();
}

void unlock_mupdf(void* user, int lock) noexcept {
    static_cast<std::mutex*>(user)[lock].unlock();
}

// MuPDF reports recovered problems too (for example "cannot find startxref"
// before it repairs a file). The user need not see those and standard output
// is reserved for the program's own diagnostic lines, so they are dropped
// unless CARVELLE_MUPDF_LOG is set, in which case they go to standard error.
// fputs locks the stream itself, so this is safe from every thread.
bool mupdf_logging_enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("CARVELLE_MUPDF_LOG");
        return value != nullptr && *value != '\0';
    }();
    return enabled;
}

void report_error(void*, const char* message) {
    if (!mupdf_logging_enabled()) return;
    std::fputs("mupdf error: ", stderr);
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
}

void report_warning(void*, const char* message) {
    if (!mupdf_logging_enabled()) return;
    std::fputs("mupdf warning: ", stderr);
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
}

// A base context with `locks` (null: none, for a context of one thread).
fz_context* create_base_context(const fz_locks_context* locks, size_t store_size) {
    mupdf_logging_enabled();  // read the environment before any thread can race on it
    // The allocator lets a MemoryBudget bound what one piece of work takes;
    // clones share it.
    fz_context* ctx = fz_new_context(budgeted_allocator(), locks, store_size);
    if (ctx == nullptr) throw PdfError("cannot create MuPDF context");
    // Callbacks are copied into every clone, so set them before any cloning.
    fz_set_error_callback(ctx, report_error, nullptr);
    fz_set_warning_callback(ctx, report_warning, nullptr);
    bool failed = false;
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
    }
    fz_catch(ctx) {
        failed = true;
    }
    if (failed) {
        fz_drop_context(ctx);
        throw PdfError("cannot register MuPDF document handlers");
    }
    return ctx;
}

fz_context* create_shared_context() {
    static fz_locks_context locks{mupdf_mutexes(), lock_mupdf, unlock_mupdf};
    return create_base_context(&locks, FZ_STORE_DEFAULT);
}

// The store of a private context: a quarter of the shared one's, as every
// drawing thread has one, and each holds the resources of one document.
constexpr size_t kPrivateStoreSize = FZ_STORE_DEFAULT / 4;

// Owns this thread's private context. Made before anything made in it (the
// first private object is made inside a scope, after the context), so it is
// dropped after every other thread-local object that holds one.
struct PrivateContext {
    fz_context* ctx = nullptr;
    ~PrivateContext() {
        if (ctx != nullptr) fz_drop_context(ctx);
    }
};

thread_local PrivateContext private_holder;
thread_local int private_depth = 0;

// Owns this thread's clone of the base context and drops it when the thread
// ends. Every object made with it has been dropped by then (documents are
// dropped under the document lock by whichever thread releases them last).
struct ThreadContext {
    fz_context* ctx = nullptr;
    ~ThreadContext() {
        if (ctx != nullptr) fz_drop_context(ctx);
    }
};

// The context an OwnThreadContext gives this thread, if any.
thread_local fz_context* own_context = nullptr;

}  // namespace

fz_context* base_context() {
    // Created once, thread-safely, and intentionally never dropped: detached
    // background threads may still hold clones (which need the base) when the
    // process exits, and the operating system reclaims the memory anyway.
    static fz_context* const base = create_shared_context();
    return base;
}

fz_context* thread_context() {
    if (private_depth > 0) return private_holder.ctx;
    if (own_context != nullptr) return own_context;
    thread_local ThreadContext holder;
    if (holder.ctx == nullptr) {
        holder.ctx = fz_clone_context(base_context());
        if (holder.ctx == nullptr) throw PdfError("cannot clone MuPDF context");
    }
    return holder.ctx;
}

fz_context* private_context() {
    // Without locks: no other thread ever uses it or anything made in it.
    if (private_holder.ctx == nullptr)
        private_holder.ctx = create_base_context(nullptr, kPrivateStoreSize);
    return private_holder.ctx;
}

PrivateContextScope::PrivateContextScope() {
    private_context();
    ++private_depth;
}

PrivateContextScope::~PrivateContextScope() {
    --private_depth;
}

bool in_private_context() {
    return private_depth > 0;
}

int leave_private_context() {
    const int depth = private_depth;
    private_depth = 0;
    return depth;
}

void restore_private_context(int depth) {
    private_depth = depth;
}

// A worker's store keeps what its own pages reuse (fonts, pictures drawn
// again): a quarter of the shared one's, as several workers run at once.
constexpr std::size_t kOwnStore = FZ_STORE_DEFAULT / 4;

OwnThreadContext::OwnThreadContext() : ctx_(create_base_context(nullptr, kOwnStore)) {
    previous_ = own_context;
    own_context = ctx_;
}

OwnThreadContext::~OwnThreadContext() {
    own_context = previous_;
    fz_drop_context(ctx_);
}

}  // namespace carvelle::pdf
