#pragma once

#include <optional>
#include <vector>

#include "pdf/mupdf_util.h"

namespace carvelle::pdf::detail {

// The page tree read once: the object number of every page, in page order,
// and the reverse map. MuPDF finds a page by walking the tree (linear in the
// page count for the flat Kids arrays that merge tools write), so without
// this every per-page step of opening and exporting would be quadratic.
//
// The index only exists when it gives exactly the pages MuPDF's own lookup
// would give: every /Count matches the pages below it, every page is an
// indirect object, no cycle, a sane depth. A damaged tree gets no index and
// the callers go on with MuPDF's lookup, which tolerates more.
class PageIndex {
public:
    // Walks the tree of `doc`; nullopt when the tree does not qualify.
    // Never throws a MuPDF error out (a tree that cannot be read has no index).
    static std::optional<PageIndex> build(fz_context* ctx, pdf_document* doc);

    int size() const { return static_cast<int>(objects_.size()); }
    int object_number(int page) const { return objects_[static_cast<std::size_t>(page)]; }
    // The page's entry in its Kids array: an indirect reference, as MuPDF's
    // tree walk returns it.
    pdf_obj* reference(int page) const { return references_[static_cast<std::size_t>(page)].get(); }
    // The page whose object is `num`, or -1.
    int page_of_object(int num) const;

    // MuPDF's own page maps, as pdf_load_page_tree would build them.
    const std::vector<int>& forward_map() { return objects_; }
    std::vector<pdf_rev_page_map>& reverse_map() { return reverse_; }

private:
    std::vector<int> objects_;
    std::vector<ObjHolder> references_;
    std::vector<pdf_rev_page_map> reverse_;  // sorted by object number
};

}  // namespace carvelle::pdf::detail
