#include "pdf/document_slot.h"

#include "pdf/context.h"
#include "pdf/error.h"

namespace carvelle::pdf {

std::mutex& document_mutex() {
    // Never destroyed: a pool thread may still release a document while
    // static destructors run at process exit.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

DocumentSlot::~DocumentSlot() {
    if (!doc_) return;
    const SharedContext shared;
    std::lock_guard lock(document_mutex());
    doc_.reset();
}

std::shared_ptr<DocumentSlot> DocumentSlot::open(const std::string& utf8_path,
                                                 const std::optional<std::string>& password) {
    auto slot = std::make_shared<DocumentSlot>();
    const SharedContext shared;
    std::lock_guard lock(document_mutex());
    slot->doc_ = Document::open(utf8_path, password);
    slot->source_ = slot->doc_->source();
    return slot;
}

std::shared_ptr<DocumentSlot> DocumentSlot::open_memory(const std::vector<std::uint8_t>& bytes) {
    auto slot = std::make_shared<DocumentSlot>();
    const SharedContext shared;
    std::lock_guard lock(document_mutex());
    slot->doc_ = Document::open_memory(bytes);
    slot->source_ = slot->doc_->source();
    return slot;
}

namespace {

// This thread's private copy, of the document whose source it was opened
// from (or the failure to open it, which is not tried again).
struct PrivateCopy {
    std::weak_ptr<const DocumentSource> source;
    std::unique_ptr<Document> copy;  // released in the private context it was made in
};

// The copy of `source` on this thread: the one kept, or opened now in place
// of the one kept. Null when it cannot be opened.
Document* private_copy_of(const std::shared_ptr<const DocumentSource>& source) {
    // The private context is made first, so that it outlives the copy when
    // the thread ends (thread-local objects go in the reverse order).
    private_context();
    thread_local PrivateCopy held;
    const std::shared_ptr<const DocumentSource> kept = held.source.lock();
    if (kept == source) return held.copy.get();
    held.copy.reset();
    held.source = source;
    const PrivateContextScope scope;
    try {
        held.copy = Document::open_copy(*source);
    } catch (const PdfError&) {
        held.copy.reset();
    }
    return held.copy.get();
}

}  // namespace

bool DocumentSlot::with_private_copy(const std::function<void(Document&)>& step) const {
    std::shared_ptr<const DocumentSource> source;
    {
        std::lock_guard lock(source_mutex_);
        source = source_;
    }
    if (!source) return false;
    Document* copy = nullptr;
    try {
        copy = private_copy_of(source);
    } catch (const PdfError&) {
        return false;  // no private context
    }
    if (copy == nullptr) return false;
    const PrivateContextScope scope;
    step(*copy);
    return true;
}

void DocumentSlot::swap_documents(DocumentSlot& other) {
    if (&other == this) return;
    std::lock_guard lock(document_mutex());
    doc_.swap(other.doc_);
    std::scoped_lock sources(source_mutex_, other.source_mutex_);
    source_.swap(other.source_);
}

DocumentSlot::SharedContext::SharedContext() : private_depth(leave_private_context()) {}

DocumentSlot::SharedContext::~SharedContext() {
    restore_private_context(private_depth);
}

void DocumentSlot::throw_no_document() {
    throw PdfError("no document is open");
}

}  // namespace carvelle::pdf
