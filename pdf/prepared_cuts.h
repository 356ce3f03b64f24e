#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "layout/rect.h"

struct pdf_document;
struct pdf_graft_map;

namespace carvelle::pdf {

class Document;
using layout::Rect;

// True cuts made ahead on worker threads, for an export that places them in
// the order they were asked for. Each worker has a MuPDF base context of its
// own (no lock shared with the others) and opens the source file itself;
// what it makes (the filtered copies of the page and its forms, the cropped
// images) leaves it as bytes: object text whose references to the source
// keep their object numbers, which are the same in every opening of the same
// file, and raw stream data. OutputDocument::place rebuilds them in the
// output on its own thread, grafting the source's objects through its map,
// so that fonts shared by many pages are still copied once.
class PreparedCuts {
  public:
    // Null when workers cannot open the document as it is open here (opened
    // from memory, locked by a password, repaired when opened) or fewer than
    // two workers are asked for. Call with the document lock held.
    static std::unique_ptr<PreparedCuts> start(Document& source, int workers,
                                               std::size_t content_limit);
    // Stops the workers and waits for them.
    ~PreparedCuts();
    PreparedCuts(const PreparedCuts&) = delete;
    PreparedCuts& operator=(const PreparedCuts&) = delete;

    // Queues the cuts of `page` by `clips` (its page space), in the order
    // they will be placed. Call with the document lock held.
    void request(Document& source, int page, const std::vector<Rect>& clips);

    // For OutputDocument::place: the prepared cut of the page whose object
    // is `page_object` by `clip`, rebuilt in `out` (its graft map for `source`
    // is `map`), waiting for it when it is not ready yet. Cuts asked for
    // before it and not taken are passed over. Returns the form's object
    // number in `out`, 0 when nothing lay outside the region, -1 when no cut
    // was prepared for it or it failed (the caller then cuts it itself).
    int take(pdf_document* out, pdf_graft_map* map, pdf_document* source, int page_object,
             const Rect& clip);

    // How many take() calls were answered with a prepared cut.
    int used() const { return used_; }

    struct Slice;
    struct Page;
    struct Shared;

  private:
    PreparedCuts() = default;
    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> workers_;
    std::size_t next_page_ = 0;   // the page take() looks at first
    std::size_t next_slice_ = 0;  // and its slice
    int used_ = 0;
};

class DocumentSlot;

// The boxes of visible content (PageDrawing::content_box) of pages' slices,
// found on workers that each open the source file with a context of their
// own, record the pages and measure them.
struct PageBoxRequest {
    int page = 0;
    std::vector<Rect> clips;  // page space
};
struct PageContentBoxes {
    bool found = false;     // false: not found on a worker (the caller finds them itself)
    bool recorded = false;  // false: the page could not be recorded
    // One per clip: none where nothing shows; the clip itself where the box
    // could not be found.
    std::vector<std::optional<Rect>> boxes;
};
// One answer per request, in their order; every answer not found when
// workers cannot open the document as it is open here (see
// PreparedCuts::start) or fewer than two are asked for. Takes the document
// lock for a moment only, and not while the workers run.
std::vector<PageContentBoxes> content_boxes_on_workers(DocumentSlot& source,
                                                       const std::vector<PageBoxRequest>& pages,
                                                       int workers);

}  // namespace carvelle::pdf
