#pragma once

#include <optional>
#include <vector>

#include "pdf/mupdf_util.h"

namespace carvelle::pdf::detail {

// The page tree read as far as it is needed: the object number of every page
// reached so far, in page order, and once the whole tree is read the reverse
// map. MuPDF finds a page by walking the tree (linear in the page count for
// the flat Kids arrays that merge tools write), so without this every
// per-page step of opening and exporting would be quadratic. The walk goes
// on only as far as the pages asked for: reading a page's entry loads its
// object, and for a document of thousands of pages reading them all costs
// more than showing the first page.
//
// The index only serves pages exactly as MuPDF's own lookup gives them:
// every /Count matches the pages below it, every page is an indirect object,
// no cycle, a sane depth. A page is served once no count seen so far can
// send MuPDF's lookup elsewhere; when a damaged part of the tree turns up
// later the index fails (pages served before were right) and the callers go
// on with MuPDF's lookup, which tolerates more.
class PageIndex {
public:
    // Starts the walk of the tree of `doc`; nullopt when the tree's root does
    // not qualify. Never throws a MuPDF error out (nor do the calls below).
    static std::optional<PageIndex> start(fz_context* ctx, pdf_document* doc);
    // The whole tree read at once (start, then complete).
    static std::optional<PageIndex> build(fz_context* ctx, pdf_document* doc);

    PageIndex(PageIndex&&) = default;
    PageIndex& operator=(PageIndex&&) = default;
    ~PageIndex();

    // Walks on until `page` is indexed. False when the tree turned out not
    // to qualify: the index must not be used any more. A page beyond the
    // page count is simply not reached (size() stays below it).
    bool reach(fz_context* ctx, pdf_document* doc, int page);
    // Walks to the end and builds the reverse map; false as for reach.
    bool complete(fz_context* ctx, pdf_document* doc);
    bool is_complete() const { return path_.empty(); }

    // Pages indexed so far.
    int size() const { return static_cast<int>(objects_.size()); }
    int object_number(int page) const { return objects_[static_cast<std::size_t>(page)]; }
    // The page's entry in its Kids array: an indirect reference, as MuPDF's
    // tree walk returns it.
    pdf_obj* reference(int page) const { return references_[static_cast<std::size_t>(page)].get(); }
    // The page whose object is `num`, or -1. Only once complete.
    int page_of_object(int num) const;

    // MuPDF's own page maps, as pdf_load_page_tree would build them, for the
    // pages indexed so far; the reverse map is empty until complete.
    const std::vector<int>& forward_map() { return objects_; }
    std::vector<pdf_rev_page_map>& reverse_map() { return reverse_; }

    // One /Pages node being walked (public for the walk's helpers only).
    struct Node {
        pdf_obj* kids = nullptr;  // its Kids array, kept
        int length = 0;
        int next = 0;        // the next entry of Kids to read
        int count = 0;       // the /Count it claims
        int first_page = 0;  // pages indexed before it
        int end = 0;         // no page of it may reach this index (its own and its parents' counts)
        int num = 0;
    };

private:
    PageIndex() = default;
    bool step(fz_context* ctx, pdf_document* doc);

    std::vector<int> objects_;
    std::vector<ObjHolder> references_;
    std::vector<pdf_rev_page_map> reverse_;  // sorted by object number
    std::vector<Node> path_;                 // the nodes being walked, root first
    int total_ = 0;
};

}  // namespace carvelle::pdf::detail
