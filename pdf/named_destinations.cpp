#include "pdf/named_destinations.h"

#include <string_view>

namespace carvelle::pdf::detail {

namespace {

// Deeper trees are left to MuPDF (real ones have a handful of levels).
constexpr int kMaxTreeDepth = 64;

// The /Dests name tree's root as MuPDF finds it.
pdf_obj* tree_root(fz_context* ctx, pdf_document* doc) {
    pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    return pdf_dict_get(ctx, pdf_dict_get(ctx, root, PDF_NAME(Names)), PDF_NAME(Dests));
}

}  // namespace

void NamedDestinations::build(fz_context* ctx, pdf_document* doc) {
    indexed_ = false;
    strings_.clear();
    names_.clear();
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
    if (num > 0) visited.insert(num);
    indexed_ = index_node(ctx, tree, num, 0, visited);
    if (!indexed_) {
        strings_.clear();
        names_.clear();
    }
}

bool NamedDestinations::index_node(fz_context* ctx, pdf_obj* node, int num, int depth,
                                   std::unordered_set<int>& visited) {
    if (depth > kMaxTreeDepth) return false;
    pdf_obj* kids = nullptr;
    pdf_obj* names = nullptr;
    int kid_count = 0;
    int pair_count = 0;
    try {
        guarded(ctx, [&] {
            kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            names = pdf_dict_get(ctx, node, PDF_NAME(Names));
            if (pdf_is_array(ctx, kids)) kid_count = pdf_array_len(ctx, kids);
            if (pdf_is_array(ctx, names)) pair_count = pdf_array_len(ctx, names) / 2;
        });
        // Kids first, as MuPDF searches them; only indirect kids count.
        for (int i = 0; i < kid_count; ++i) {
            pdf_obj* kid = nullptr;
            int kid_num = 0;
            guarded(ctx, [&] {
                kid = pdf_array_get(ctx, kids, i);
                if (pdf_is_indirect(ctx, kid)) kid_num = pdf_to_num(ctx, kid);
            });
            if (kid_num <= 0 || !visited.insert(kid_num).second) continue;
            if (!index_node(ctx, kid, kid_num, depth + 1, visited)) return false;
        }
        for (int i = 0; i < pair_count; ++i) {
            const char* bytes = nullptr;
            std::size_t length = 0;
            bool is_string = false;
            guarded(ctx, [&] {
                // Keys are compared unresolved: an indirect key matches nothing.
                pdf_obj* key = pdf_array_get(ctx, names, 2 * i);
                if (pdf_is_indirect(ctx, key)) return;
                if (pdf_is_string(ctx, key)) {
                    is_string = true;
                    bytes = pdf_to_str_buf(ctx, key);
                    length = pdf_to_str_len(ctx, key);
                } else if (pdf_is_name(ctx, key)) {
                    bytes = pdf_to_name(ctx, key);
                    length = std::char_traits<char>::length(bytes);
                }
            });
            if (bytes == nullptr) continue;
            (is_string ? strings_ : names_).try_emplace(std::string(bytes, length), Place{num, i});
        }
    } catch (const PdfError&) {
        return false;
    }
    return true;
}

pdf_obj* NamedDestinations::lookup(fz_context* ctx, pdf_document* doc, pdf_obj* needle) const {
    if (!indexed_) return pdf_lookup_dest(ctx, doc, needle);
    // MuPDF compares the needle unresolved: a reference matches no key.
    if (pdf_is_indirect(ctx, needle)) return nullptr;
    const Map* map = nullptr;
    std::string_view key;
    if (pdf_is_string(ctx, needle)) {
        map = &strings_;
        key = std::string_view(pdf_to_str_buf(ctx, needle), pdf_to_str_len(ctx, needle));
    } else if (pdf_is_name(ctx, needle)) {
        map = &names_;
        key = std::string_view(pdf_to_name(ctx, needle));
    } else {
        return nullptr;
    }
    const auto found = map->find(key);
    if (found == map->end()) return nullptr;
    const Place& place = found->second;
    pdf_obj* node =
        place.node > 0 ? pdf_cache_object(ctx, doc, place.node)->obj : tree_root(ctx, doc);
    pdf_obj* names = pdf_dict_get(ctx, node, PDF_NAME(Names));
    // Not where it was found (the document changed since): MuPDF's search.
    if (pdf_objcmp(ctx, needle, pdf_array_get(ctx, names, 2 * place.index)) != 0)
        return pdf_lookup_dest(ctx, doc, needle);
    return pdf_array_get(ctx, names, 2 * place.index + 1);
}

}  // namespace carvelle::pdf::detail
