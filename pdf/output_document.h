#pragma once

#include <compare>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "layout/rect.h"
#include "pdf/appended_objects.h"
#include "pdf/slice_placement.h"

struct pdf_crypt;
struct pdf_document;
struct pdf_graft_map;

namespace carvelle::pdf {

class Document;
class PreparedCuts;
using layout::Rect;

namespace detail {
class StripCache;

// What a source page's form is made of: pages that share their content
// stream(s), resources and MediaBox share one form.
struct FormKey {
    pdf_document* source = nullptr;
    std::vector<int> contents;  // object numbers of the content stream(s)
    int resources = 0;          // object number holding the resources (0: none)
    int page = -1;              // the page index when the content cannot be identified
    std::vector<double> media;
    auto operator<=>(const FormKey&) const = default;
};
}  // namespace detail

inline constexpr std::size_t kMaxDecodedContent = std::size_t{256} << 20;

// A new PDF being assembled by an export. It belongs to one thread; calls that
// read a source Document must hold document_mutex() (as the Document demands).
class OutputDocument {
  public:
    OutputDocument();
    // Drops the per-source graft maps under the document lock, then the document.
    ~OutputDocument();
    OutputDocument(const OutputDocument&) = delete;
    OutputDocument& operator=(const OutputDocument&) = delete;

    // Appends an empty page of width x height points; returns its 0-based index.
    int add_page(double width, double height);
    int page_count();

    // Places `clip` (page space of `source`, page `source_page`) into `target`
    // (PDF space of page `target_page`, y up, as (x0, y0, x1, y1)) as vector
    // content, turned by `angle` degrees counter-clockwise (a multiple of 90),
    // scaled to fit and centred (keep_proportions) or stretched to fill.
    // The source page becomes one shared Form XObject per source page.
    void place(int target_page, const Rect& target, Document& source, int source_page,
               const Rect& clip, int angle, bool keep_proportions);

    // Writes the document to `path` through a temporary file in the same
    // folder that is renamed over the target only after a complete write.
    void save(const std::string& path);

    // Reserves `count` object numbers for objects whose PDF text the caller
    // gives with append(); returns the first. Until saved they are free in
    // the document: references to them may be stored, but nothing may
    // resolve them. Throws PdfError.
    int reserve_appended(int count);
    // The text of reserved objects (what goes between "obj" and "endobj"),
    // written after the objects MuPDF writes.
    void append(detail::AppendedObjects objects);

    // Decoded page content larger than this is refused (the slice fails): a
    // few kilobytes of nested filters can otherwise expand to gigabytes.
    void limit_decoded_content(std::size_t bytes) { content_limit_ = bytes; }
    std::size_t decoded_content_limit() const { return content_limit_; }

    // The slice placed last stands for `region` (page space of its source),
    // of which its clip is a part (see SlicePlacement::region_pdf).
    void set_last_region(const Rect& region) {
        if (placements_.empty()) return;
        SlicePlacement& p = placements_.back();
        // The clip's two spaces differ by a flip of y about the page's top.
        const double top = p.clip_pdf.y1 + p.clip.y0;
        p.region_pdf = Rect{region.x0, top - region.y1, region.x1, top - region.y0};
    }

    // Every slice placed so far, in the order of placement (failed ones not).
    const std::vector<SlicePlacement>& placements() const { return placements_; }
    // Slices whose true cut failed and that were placed as without it (the
    // whole page drawn, clipped to the region), with the library's reason.
    struct PlainFallback {
        int source_page = 0;
        std::string reason;
    };
    const std::vector<PlainFallback>& plain_fallbacks() const { return plain_fallbacks_; }
    // Source pages (0-based) of slices placed without part of their content:
    // decoding it needed more memory than a slice may take (MemoryBudget),
    // and MuPDF went on without it. One entry per slice, in placement order.
    const std::vector<int>& over_budget() const { return over_budget_; }
    pdf_document* raw() { return doc_; }
    // A true cut for the slices placed from now on: each gets its own copy of
    // its page with what lies wholly outside its region removed (text, and
    // images cropped), instead of the page's shared form. Off by default.
    void strip_outside(bool on) { strip_outside_ = on; }
    // True cuts made ahead by workers, taken by place() when it has one for
    // the slice (null: none). The caller keeps `cuts` alive while placing.
    void use_prepared_cuts(PreparedCuts* cuts) { prepared_cuts_ = cuts; }

    // Encrypts the saved document as `source` is encrypted: its encryption
    // dictionary and file identifier are carried over, so the output opens
    // with the same user password, answers to the same owner password (known
    // to this program or not) and grants the same permissions, by the same
    // method and key length. Nothing happens for an unencrypted source. Call
    // it holding the document lock. Throws PdfError when the encryption
    // cannot be rebuilt with the password that opened `source`.
    void keep_encryption(Document& source);
    bool keeps_encryption() const { return crypt_ != nullptr; }

    // Test seam: makes the next place() call throw PdfError with `message`.
    void fail_next_placement(std::string message) { injected_failure_ = std::move(message); }

    // The object numbers this document hands out to the pages, contents and
    // forms it makes, reserved in blocks: MuPDF grows its cross-reference
    // table by one entry per new object, copying the whole table each time.
    struct NumberBlock {
        int next = 0;
        int end = 0;
    };

  private:
    pdf_document* doc_;
    NumberBlock numbers_;
    std::map<pdf_document*, pdf_graft_map*> graft_maps_;
    std::map<detail::FormKey, int> page_forms_;  // -> xobject num
    std::vector<int> page_objects_;              // object numbers of the added pages, in order
    std::vector<SlicePlacement> placements_;
    std::vector<PlainFallback> plain_fallbacks_;
    std::vector<int> over_budget_;
    std::string injected_failure_;
    std::size_t content_limit_ = kMaxDecodedContent;
    bool strip_outside_ = false;
    PreparedCuts* prepared_cuts_ = nullptr;
    std::unique_ptr<detail::StripCache> strip_cache_;  // made by the first true cut
    detail::AppendedObjects appended_;
    pdf_crypt* crypt_ = nullptr;  // set by keep_encryption, handed to doc_ by save
};

// Removes the temporary files of saves still being written (on any thread).
// For a program that ends at once in the middle of an export: the target is
// never partial, and this leaves no temporary file beside it either.
void discard_unfinished_saves();

}  // namespace carvelle::pdf
