#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "pdf/mupdf_util.h"

namespace carvelle::pdf::detail {

// The named destinations of a document read once into a hash table, with the
// answers of MuPDF's pdf_lookup_dest. MuPDF searches the /Dests name tree
// from its root for every lookup (and walks the whole tree for a name that
// is missing): for the tens of thousands of named links of a large manual
// that search was a good part of the export.
//
// The table holds where each name's value sits (its tree node's object
// number and position), not the value: nothing of the source is kept between
// holds of the document lock. A tree that cannot be read whole, an old-style
// /Dests dictionary or a value that is no longer where it was found sends
// the lookup to MuPDF's own.
//
// The names are kept in one block of bytes and found through an open
// addressing table of entry numbers: no allocation per name, and a lookup
// touches a few neighbouring slots instead of a chain of nodes.
class NamedDestinations {
  public:
    // Reads the tree of `doc`. Never throws a MuPDF error out: a damaged
    // tree only makes the index incomplete.
    void build(fz_context* ctx, pdf_document* doc);

    // Whether the table answers every lookup (else find() knows nothing and
    // lookup() asks MuPDF).
    bool indexed() const { return indexed_; }

    // The entry of the name `needle` (a string or a name): a number from 0
    // to size() - 1, the same for the same name; -1 when no entry has that
    // name or the table is not indexed(). Reads only the needle. MuPDF calls
    // only: runs inside guarded(), may throw a MuPDF error.
    int find(fz_context* ctx, pdf_obj* needle) const;

    // The value of entry `entry` (found for `needle`), borrowed from the
    // document: what pdf_lookup_dest returns for `needle`. MuPDF calls only.
    pdf_obj* value(fz_context* ctx, pdf_document* doc, int entry, pdf_obj* needle) const;

    // The value that `needle` (a string or a name) names, borrowed from the
    // document, or null: what pdf_lookup_dest returns. MuPDF calls only: runs
    // inside guarded(), may throw a MuPDF error.
    pdf_obj* lookup(fz_context* ctx, pdf_document* doc, pdf_obj* needle) const;

    // Distinct names in the table.
    int size() const { return static_cast<int>(entries_.size()); }

  private:
    // One name: its bytes in `bytes_`, whether it was a name (MuPDF compares
    // a string and a name as different keys) and where its value is: the
    // /Names array of tree node `node` (its object number; 0 for a root that
    // is no object of its own) at pair `index`.
    struct Entry {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::size_t hash = 0;
        bool is_name = false;
        int node = 0;
        int index = 0;
    };

    // Adds the names below `node` (object `num`) to `entries_`, kids first
    // as MuPDF searches them; false when the subtree could not be read whole.
    bool index_node(fz_context* ctx, pdf_obj* node, int num, int depth,
                    std::unordered_set<int>& visited);
    // Keeps the first entry of each name (as MuPDF's search finds it) and
    // fills the table with them.
    void make_table();
    // The slot holding the entry of `entries` with these bytes, or the empty
    // slot where it would go.
    std::size_t slot_of(const std::vector<Entry>& entries, const char* bytes, std::size_t length,
                        bool is_name, std::size_t hash) const;

    bool indexed_ = false;
    std::string bytes_;           // every name read, one after the other
    std::vector<Entry> entries_;  // the names in tree order
    // A slot of the table: an entry number (-1: empty) with part of its
    // name's hash, so that a probe passes other names without reading them.
    struct Slot {
        int entry = -1;
        std::uint32_t tag = 0;
    };
    std::vector<Slot> slots_;  // a power of two long
};

}  // namespace carvelle::pdf::detail
