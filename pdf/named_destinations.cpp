/*
 * Answers lookups in a PDF's /Dests name tree from a hash table instead of searching the tree for
 * each name. build walks the tree through index_node, which copies the keys into bytes_ and notes
 * in entries_ where each was found; make_table then drops duplicates and fills slots_. lookup uses
 * find to get an entry and value to read the destination from the live document, as no destination
 * is stored here. When build gives up, indexed_ stays false and lookup hands the needle to MuPDF.
 * find, value and lookup call MuPDF unguarded, so their caller needs an fz_try around them.
 */
#include "pdf/named_destinations.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace carvelle::pdf::detail {

namespace {

// Deeper trees are left to MuPDF (real ones have a handful of levels).
constexpr int kMaxTreeDepth = 64;

// The /Dests name tree's root as MuPDF finds it.
pdf_obj* tree_root(fz_context* ctx, pdf_document* doc) {
    pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    return pdf_dict_get(ctx, pdf_dict_get(ctx, root, PDF_NAME(Names)), PDF_NAME(Dests));
}

// The bytes of a key or needle as MuPDF compares them: a string's or a
// name's; null for anything else. It compares them unresolved, so an
// indirect one matches nothing. MuPDF calls only.
const char* key_bytes(fz_context* ctx, pdf_obj* key, std::size_t* length, bool* is_name) {
    if (pdf_is_indirect(ctx, key)) return nullptr;
    // A string may contain zero bytes, so its length comes from MuPDF and not from strlen.
    if (pdf_is_string(ctx, key)) {
        *is_name = false;
        *length = pdf_to_str_len(ctx, key);
        return pdf_to_str_buf(ctx, key);
    }
    if (pdf_is_name(ctx, key)) {
        *is_name = true;
        const char* name = pdf_to_name(ctx, key);
        *length = std::strlen(name);
        return name;
    }
    return nullptr;
}

// The upper half of a hash: what a slot keeps of it (the lower bits choose
// the slot).
std::uint32_t tag_of(std::size_t hash) {
    // Half the bits of size_t: where it has 64, the shift is 32.
    return static_cast<std::uint32_t>(hash >> (sizeof(std::size_t) * 4));
}

std::size_t hash_key(const char* bytes, std::size_t length, bool is_name) {
    const std::size_t hash = std::hash<std::string_view>{}(std::string_view(bytes, length));
    // Complemented so that a name and a string with the same bytes hash apart: low bits 0011
    // become 1100, slot 12 instead of 3 in a table of 16.
    return is_name ? ~hash : hash;
}

}  // namespace

void NamedDestinations::build(fz_context* ctx, pdf_document* doc) {
    indexed_ = false;
    bytes_.clear();
    entries_.clear();
    slots_.clear();
    pdf_obj* tree = nullptr;
    bool old_style = false;
    int num = 0;
    try {
        guarded(ctx, [&] {
            pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
            old_style = pdf_dict_get(ctx, root, PDF_NAME(Dests)) != nullptr;
            tree = tree_root(ctx, doc);
            if (pdf_is_indirect(ctx, tree)) num = pdf_to_num(ctx, tree);
        });
    } catch (const PdfError&) {
        return;
    }
    // A PDF 1.1 /Dests dictionary is all MuPDF looks at when there is one.
    if (old_style) return;
    std::unordered_set<int> visited;
    // A kid that points back to the root is then skipped. A direct root keeps number 0, which
    // value() reads as "fetch the tree root again".
    if (num > 0) visited.insert(num);
    // A document without the tree passes null here: no kids, no names, and a complete index of
    // zero entries.
    indexed_ = index_node(ctx, tree, num, 0, visited);
    if (indexed_) {
        make_table();
    } else {
        bytes_.clear();
        entries_.clear();
    }
}

// Appends the names of the kids' subtrees, then the node's own. False abandons the whole index:
// with a partial one, lookup would report a name that exists as missing.
bool NamedDestinations::index_node(fz_context* ctx, pdf_obj* node, int num, int depth,
                                   std::unordered_set<int>& visited) {
    if (depth > kMaxTreeDepth) return false;
    try {
        pdf_obj* kids = nullptr;
        int kid_count = 0;
        guarded(ctx, [&] {
            kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            if (pdf_is_array(ctx, kids)) kid_count = pdf_array_len(ctx, kids);
        });
        // Kids first, as MuPDF searches them; only indirect kids count.
        for (int i = 0; i < kid_count; ++i) {
            pdf_obj* kid = nullptr;
            int kid_num = 0;
            guarded(ctx, [&] {
                kid = pdf_array_get(ctx, kids, i);
                if (pdf_is_indirect(ctx, kid)) kid_num = pdf_to_num(ctx, kid);
            });
            // The visited set ends cycles and keeps a shared kid from being indexed twice.
            if (kid_num <= 0 || !visited.insert(kid_num).second) continue;
            if (!index_node(ctx, kid, kid_num, depth + 1, visited)) return false;
        }

        // The node's own names in two steps: their sizes, then (with room
        // made outside, where allocating is allowed) their bytes.
        pdf_obj* names = nullptr;
        int pair_count = 0;
        std::size_t total = 0;
        guarded(ctx, [&] {
            names = pdf_dict_get(ctx, node, PDF_NAME(Names));
            // A last key without a value is ignored: 5 items make 2 pairs.
            if (pdf_is_array(ctx, names)) pair_count = pdf_array_len(ctx, names) / 2;
            for (int i = 0; i < pair_count; ++i) {
                std::size_t length = 0;
                bool is_name = false;
                if (key_bytes(ctx, pdf_array_get(ctx, names, 2 * i), &length, &is_name) != nullptr)
                    total += length;
            }
        });
        if (pair_count == 0) return true;
        // Read only after the kids, whose calls grow both vectors. The raw pointers below hold
        // because nothing resizes until the copy is over.
        const std::size_t first = entries_.size();
        const std::size_t start = bytes_.size();
        entries_.resize(first + static_cast<std::size_t>(pair_count));
        bytes_.resize(start + total);
        Entry* entry = entries_.data() + first;
        char* out = bytes_.data() + start;
        std::size_t used = 0;
        std::size_t kept = 0;
        bool complete = true;
        try {
            guarded(ctx, [&] {
                for (int i = 0; i < pair_count; ++i) {
                    std::size_t length = 0;
                    bool is_name = false;
                    const char* bytes =
                        key_bytes(ctx, pdf_array_get(ctx, names, 2 * i), &length, &is_name);
                    if (bytes == nullptr) continue;
                    // used never exceeds total, so the subtraction cannot wrap.
                    if (length > total - used) {
                        complete = false;  // not what was measured: read no further
                        return;
                    }
                    if (length > 0) std::memcpy(out + used, bytes, length);
                    Entry& e = entry[kept++];
                    e.offset = start + used;
                    e.length = length;
                    e.is_name = is_name;
                    e.node = num;
                    // The pair's place in Names, which differs from its place in entries_ once a
                    // key has been skipped.
                    e.index = i;
                    used += length;
                }
            });
        } catch (const PdfError&) {
            complete = false;
        }
        entries_.resize(first + kept);
        bytes_.resize(start + used);
        return complete;
    } catch (const PdfError&) {
        return false;
    }
}

// Returns the slot that holds the key, or the empty one where its probe ends. Slots number into
// `entries`, which is the list still being filled while make_table runs.
std::size_t NamedDestinations::slot_of(const std::vector<Entry>& entries, const char* bytes,
                                       std::size_t length, bool is_name, std::size_t hash) const {
    // Works as a mask because the capacity is a power of two; the loop ends because at least half
    // the slots are empty.
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = tag_of(hash);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& s = slots_[slot];
        if (s.entry < 0) return slot;
        if (s.tag != tag) continue;
        const Entry& e = entries[static_cast<std::size_t>(s.entry)];
        if (e.hash == hash && e.is_name == is_name && e.length == length &&
            (length == 0 || std::memcmp(bytes_.data() + e.offset, bytes, length) == 0))
            return slot;
    }
}

void NamedDestinations::make_table() {
    // At most half full, so that a probe ends soon.
    std::size_t capacity = 16;
    while (capacity < 2 * entries_.size()) capacity *= 2;
    // 8 entries get 16 slots, 9 need 18 and get 32.
    slots_.assign(capacity, Slot{});
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (Entry& e : entries_) {
        e.hash = hash_key(bytes_.data() + e.offset, e.length, e.is_name);
        const std::size_t slot =
            slot_of(kept, bytes_.data() + e.offset, e.length, e.is_name, e.hash);
        if (slots_[slot].entry >= 0) continue;  // the same name came earlier
        // Numbered by position in kept, which replaces entries_ below.
        slots_[slot] = Slot{static_cast<int>(kept.size()), tag_of(e.hash)};
        kept.push_back(e);
    }
    entries_ = std::move(kept);
}

int NamedDestinations::find(fz_context* ctx, pdf_obj* needle) const {
    // Without an index slots_ is empty, and the mask in slot_of would wrap.
    if (!indexed_) return -1;
    std::size_t length = 0;
    bool is_name = false;
    const char* bytes = key_bytes(ctx, needle, &length, &is_name);
    if (bytes == nullptr) return -1;
    // An empty slot's negative entry serves as the "not found" result.
    return slots_[slot_of(entries_, bytes, length, is_name, hash_key(bytes, length, is_name))]
        .entry;
}

pdf_obj* NamedDestinations::value(fz_context* ctx, pdf_document* doc, int entry,
                                  pdf_obj* needle) const {
    const Entry& e = entries_[static_cast<std::size_t>(entry)];
    // The node is fetched anew by number, so no object pointer is kept between calls.
    pdf_obj* node = e.node > 0 ? pdf_cache_object(ctx, doc, e.node)->obj : tree_root(ctx, doc);
    pdf_obj* names = pdf_dict_get(ctx, node, PDF_NAME(Names));
    // Not where it was found (the document changed since): MuPDF's search.
    if (pdf_objcmp(ctx, needle, pdf_array_get(ctx, names, 2 * e.index)) != 0)
        return pdf_lookup_dest(ctx, doc, needle);
    // Keys and values alternate: pair 3 has its key at 6 and its value at 7.
    return pdf_array_get(ctx, names, 2 * e.index + 1);
}

pdf_obj* NamedDestinations::lookup(fz_context* ctx, pdf_document* doc, pdf_obj* needle) const {
    if (!indexed_) return pdf_lookup_dest(ctx, doc, needle);
    const int entry = find(ctx, needle);
    // A miss is final here, since the index covers the whole tree as build read it.
    return entry < 0 ? nullptr : value(ctx, doc, entry, needle);
}

}  // namespace carvelle::pdf::detail
