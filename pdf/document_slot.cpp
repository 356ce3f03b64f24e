#include "pdf/document_slot.h"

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
    std::lock_guard lock(document_mutex());
    doc_.reset();
}

std::shared_ptr<DocumentSlot> DocumentSlot::open(const std::string& utf8_path,
                                                 const std::optional<std::string>& password) {
    auto slot = std::make_shared<DocumentSlot>();
    std::lock_guard lock(document_mutex());
    slot->doc_ = Document::open(utf8_path, password);
    return slot;
}

std::shared_ptr<DocumentSlot> DocumentSlot::open_memory(const std::vector<std::uint8_t>& bytes) {
    auto slot = std::make_shared<DocumentSlot>();
    std::lock_guard lock(document_mutex());
    slot->doc_ = Document::open_memory(bytes);
    return slot;
}

void DocumentSlot::swap_documents(DocumentSlot& other) {
    std::lock_guard lock(document_mutex());
    doc_.swap(other.doc_);
}

void DocumentSlot::throw_no_document() {
    throw PdfError("no document is open");
}

}  // namespace carvelle::pdf
