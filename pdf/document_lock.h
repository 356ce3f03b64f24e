#pragma once

#include <mutex>

namespace carvelle::pdf {

// The document lock: serialises every use of an open document (and of any
// object derived from it) across threads. Inside the engine only: everything
// outside it reaches a document through a DocumentSlot, which takes the lock
// for one step at a time (DocumentSlot::with_document) and releases its
// document under it. The engine's own tests use it with bare Documents.
std::mutex& document_mutex();

}  // namespace carvelle::pdf
