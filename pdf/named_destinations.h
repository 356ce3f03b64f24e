#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "pdf/mupdf_util.h"

namespace carvelle::pdf::detail {

// The named destinations of a document read once into a hash map, with the
// answers of MuPDF's pdf_lookup_dest. MuPDF searches the /Dests name tree
// from its root for every lookup (and walks the whole tree for a name that
// is missing): for the tens of thousands of named links of a large manual
// that search was a good part of the export.
//
// The map holds where each name's value sits (its tree node's object number
// and position), not the value: nothing of the source is kept between holds
// of the document lock. A tree that cannot be read whole, an old-style
// /Dests dictionary or a value that is no longer where it was found sends
// the lookup to MuPDF's own.
class NamedDestinations {
  public:
    // Reads the tree of `doc`. Never throws a MuPDF error out: a damaged
    // tree only makes the index incomplete.
    void build(fz_context* ctx, pdf_document* doc);

    // The value that `needle` (a string or a name) names, borrowed from the
    // document, or null: what pdf_lookup_dest returns. MuPDF calls only: runs
    // inside guarded(), may throw a MuPDF error.
    pdf_obj* lookup(fz_context* ctx, pdf_document* doc, pdf_obj* needle) const;

    int size() const { return static_cast<int>(strings_.size() + names_.size()); }

  private:
    // Where a name's value is: the /Names array of tree node `node` (its
    // object number; 0 for a root that is no object of its own) at pair
    // `index`.
    struct Place {
        int node = 0;
        int index = 0;
    };
    // Looked up by the needle's bytes without a copy (the lookup runs where
    // nothing may allocate).
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };

    using Map = std::unordered_map<std::string, Place, Hash, Equal>;

    // Adds the names below `node` (object `num`); false when the subtree
    // could not be read whole.
    bool index_node(fz_context* ctx, pdf_obj* node, int num, int depth,
                    std::unordered_set<int>& visited);

    bool indexed_ = false;  // the maps answer every lookup
    // MuPDF compares a string and a name as different keys: one map each.
    Map strings_;
    Map names_;
};

}  // namespace carvelle::pdf::detail
