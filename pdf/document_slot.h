#pragma once

#include <memory>

#include "pdf/document.h"

namespace carvelle::pdf {

// Holds the open document, shared by the UI thread, the preview worker and
// an export job. Both get() and replace() require document_mutex() held, so a
// document is never released while another thread uses it.
class DocumentSlot {
public:
    Document* get() const { return doc_.get(); }
    // The previous document is dropped here, under the caller's lock.
    void replace(std::unique_ptr<Document> document) { doc_ = std::move(document); }
    // Puts `document` in and hands the previous one back, for the caller to
    // release later (under the lock) where its cost is not in the way.
    std::unique_ptr<Document> exchange(std::unique_ptr<Document> document) {
        doc_.swap(document);
        return document;
    }
    // True while a document is open. Written only by the UI thread (under the
    // lock), so the UI thread may ask without the lock.
    bool has_document() const { return doc_ != nullptr; }

private:
    std::unique_ptr<Document> doc_;
};

}  // namespace carvelle::pdf
