#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "pdf/document_lock.h"

namespace carvelle::pdf {

// The session of one open document, shared by the UI thread, the render and
// preview workers, gutter detection and an export job, and the one owner of
// the document lock outside the engine. Every use of the document is a step
// run under the lock (with_document); the slot's document is released under
// the lock when the slot goes, that is when its last user lets go, on
// whichever thread that is. The slot may be empty (no document open), and
// the program's slot has its document replaced when another one is opened.
class DocumentSlot {
  public:
    DocumentSlot() = default;
    explicit DocumentSlot(std::unique_ptr<Document> document)
        : doc_(std::move(document)), source_(doc_ ? doc_->source() : nullptr) {}
    // Releases the document under the lock: never called inside a step.
    ~DocumentSlot();
    DocumentSlot(const DocumentSlot&) = delete;
    DocumentSlot& operator=(const DocumentSlot&) = delete;

    // The one way to open a document: opens a PDF file (UTF-8 path) into a
    // new session, under the lock. A file that needs a user password is
    // opened with `password` and refused (kind PasswordRequired or
    // PasswordWrong) when none is given or it is wrong. Throws PdfError.
    static std::shared_ptr<DocumentSlot> open(const std::string& utf8_path,
                                              const std::optional<std::string>& password = {});
    // Opens a PDF held in memory (fuzzing and tests).
    static std::shared_ptr<DocumentSlot> open_memory(const std::vector<std::uint8_t>& bytes);

    // Runs `step(Document*)` under the document lock and returns what it
    // returns; the document is null when none is open. One step is one short
    // use (a page shown, a region recorded, a page exported): a step must not
    // run another step, nor let go of the last reference to a slot.
    template <class Step>
    decltype(auto) with_document(Step&& step) const {
        const SharedContext shared;
        std::lock_guard lock(document_mutex());
        return std::forward<Step>(step)(doc_.get());
    }

    // Runs `step(Document&)` under the lock; throws PdfError when no
    // document is open.
    template <class Step>
    decltype(auto) with_open_document(Step&& step) const {
        const SharedContext shared;
        std::lock_guard lock(document_mutex());
        if (!doc_) throw_no_document();
        return std::forward<Step>(step)(*doc_);
    }

    // Runs `step(Document&)` on this thread's private copy of the slot's
    // document, without the document lock (not waiting for a step of
    // another thread either), in the thread's private context
    // (pdf/context.h), and returns true: drawings on several threads then
    // wait for nothing of each other. The copy is opened from what the
    // document was read from on the thread's first step, and kept for the
    // next ones (one copy per thread, of the document last asked for). False,
    // without running the step, when no document is open or no copy can be
    // made (one opened with a password, a file changed since): the caller
    // then uses with_document. Nothing MuPDF made in the step may leave it,
    // nor the thread: a recording is drawn and let go on this thread. The
    // copy reads the file as it is, and edits of the slot's document (other
    // than the rotations every document clears as it reads a page) are not
    // in it.
    bool with_private_copy(const std::function<void(Document&)>& step) const;

    // Exchanges the documents of the two slots, under the lock: a step of
    // another thread on either ends before. The program puts a newly opened
    // session's document in its own slot this way and lets the new session
    // (now holding the previous document) go where its release is not in
    // the way.
    void swap_documents(DocumentSlot& other);

    // True while a document is open. Changed only by the thread that owns
    // the slot (under the lock), so that thread may ask without the lock.
    bool has_document() const { return doc_ != nullptr; }

  private:
    [[noreturn]] static void throw_no_document();

    // The slot's document belongs to the shared context: a step on it from
    // inside a step on a private copy leaves the private context meanwhile.
    struct SharedContext {
        SharedContext();
        ~SharedContext();
        SharedContext(const SharedContext&) = delete;
        SharedContext& operator=(const SharedContext&) = delete;
        int private_depth;
    };

    std::unique_ptr<Document> doc_;
    // doc_'s source, under a lock of its own: a private copy is found
    // without waiting for a step on the document.
    mutable std::mutex source_mutex_;
    std::shared_ptr<const DocumentSource> source_;
};

}  // namespace carvelle::pdf
