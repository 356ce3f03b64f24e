#include "model/recorded_pages.h"

#include <cstdint>
#include <deque>
#include <utility>

namespace carvelle::model {

namespace {

// Used under the document lock only, which orders every use (or by one
// thread only).
class RecordedPages {
  public:
    std::shared_ptr<const pdf::PageDrawing> get(pdf::Document& document, int page) {
        const Key key{document.serial(), page};
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->key != key) continue;
            // The newest use goes last, so that the page in use stays.
            Entry found = std::move(*entry);
            entries_.erase(entry);
            entries_.push_back(std::move(found));
            return entries_.back().drawing;
        }
        std::shared_ptr<const pdf::PageDrawing> drawing = pdf::PageDrawing::record(document, page);
        if (entries_.size() >= static_cast<std::size_t>(kRecordedPagesKept)) entries_.pop_front();
        entries_.push_back({key, drawing});
        return drawing;
    }

  private:
    using Key = std::pair<std::uint64_t, int>;
    struct Entry {
        Key key;
        std::shared_ptr<const pdf::PageDrawing> drawing;
    };
    std::deque<Entry> entries_;
};

RecordedPages& recorded_pages() {
    static RecordedPages* pages = new RecordedPages;  // used until the process ends
    return *pages;
}

// The recordings of this thread's private copies: made in its private
// context, used and let go on this thread only (first made inside a step on
// a copy, after that context, so they go before it as the thread ends).
RecordedPages& private_recorded_pages() {
    thread_local RecordedPages pages;
    return pages;
}

}  // namespace

std::shared_ptr<const pdf::PageDrawing> recorded_page(pdf::Document& document, int page) {
    if (document.private_copy()) return private_recorded_pages().get(document, page);
    return recorded_pages().get(document, page);
}

}  // namespace carvelle::model
