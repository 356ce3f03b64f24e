#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gutters/consensus.h"
#include "gutters/gutter.h"

namespace carvelle::pdf {
class DocumentSlot;
}

// Gutter detection on every page of a document, in parallel. Each worker
// opens a copy of the document of its own, from the same file or bytes, in a
// MuPDF context of its own made for it alone (not cloned from the process's
// base context, whose allocation lock the workers would otherwise contend
// for), and draws its pages as grey pictures at the detection resolution.
// The caller's own session of the document is never touched.
namespace carvelle::gutters {

// Where the workers read the document from: a file (UTF-8 path) or the
// file's bytes, and the user password it needs, if any.
struct DocumentSource {
    std::string path;
    std::vector<std::uint8_t> bytes;  // used when `path` is empty
    std::optional<std::string> password;
};

// The file of the document open in `slot`, for the workers to open again.
// Empty `path` for a document opened from memory (the caller gives its
// bytes instead) or when none is open. A password the document needs is
// the caller's to give: the session does not keep it.
DocumentSource document_source(const pdf::DocumentSlot& slot);

// What one document's detection may spend. Past either limit it stops and
// gives what it has found.
struct DetectionBudget {
    std::chrono::milliseconds time{120'000};
    std::size_t memory_bytes = std::size_t{1} << 30;  // MuPDF's allocations, all workers
    int workers = 0;                                  // 0: one per core, at most 8
};

struct DetectionCallbacks {
    // Pages finished so far (read or failed) of the total. Called on the
    // calling thread, at most every few milliseconds, and once at the end.
    std::function<void(int done, int total)> progress;
    // Polled on the calling thread: true stops the detection.
    std::function<bool()> stop;
};

enum class DetectionEnd {
    Complete,     // every page was looked at
    Stopped,      // the stop callback asked for it
    OutOfTime,    // the time budget ran out
    OutOfMemory,  // the memory budget ran out
    Unreadable,   // the document could not be opened
};

struct EveryPageGutters {
    // One per page: `read` false for a page that failed or was not reached;
    // sizes are the pages' visible boxes in points.
    std::vector<PageObservation> pages;
    DetectionEnd end = DetectionEnd::Complete;
    int read = 0;                       // pages whose gutters are known
    std::size_t peak_memory_bytes = 0;  // most MuPDF held at once, all workers
};

// The gutters of every page of the document. Never throws for the
// document's sake (an unreadable document ends as Unreadable); the
// callbacks must not throw.
EveryPageGutters detect_every_page(const DocumentSource& source, const DetectionBudget& budget = {},
                                   const DetectionCallbacks& callbacks = {});

// The layout the pages agree on (see agree_on_layout), from detect_every_page.
DocumentConsensus detect_document_layout(const DocumentSource& source,
                                         const DetectionBudget& budget = {},
                                         const DetectionCallbacks& callbacks = {});

}  // namespace carvelle::gutters
