#include "pdf/page_index.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "pdf/mupdf_util.h"

namespace carvelle::pdf::detail {

namespace {

// Deeper trees than this are damaged or hostile; MuPDF's lookup takes them.
constexpr std::size_t kMaxDepth = 256;

// One entry of a Kids array, classified the way MuPDF's page lookup does it.
struct Kid {
    bool is_node = false;     // an intermediate /Pages node
    int num = 0;              // object number, 0 for a direct object
    int count = 0;            // the node's /Count
    pdf_obj* page = nullptr;  // a page's reference, kept until taken over
};

struct Node {
    Node() = default;
    Node(Node&&) = default;
    Node& operator=(Node&&) = default;
    ~Node() {
        for (Kid& kid : kids) pdf_drop_obj(thread_context(), kid.page);
    }
    std::vector<Kid> kids;
    std::size_t next = 0;
    int count = 0;       // the /Count it claims
    int first_page = 0;  // pages indexed before it
    int num = 0;
};

// Reads the Kids of `node` into `out` (the same node classification as
// pdf_lookup_page_loc: /Type decides, else Kids without MediaBox is a node).
void read_kids(fz_context* ctx, pdf_obj* node, Node* out) {
    pdf_obj* kids = nullptr;
    int len = 0;
    guarded(ctx, [&] {
        kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        len = pdf_array_len(ctx, kids);
        out->count = pdf_dict_get_int(ctx, node, PDF_NAME(Count));
    });
    out->kids.resize(static_cast<std::size_t>(len));
    Kid* entries = out->kids.data();
    guarded(ctx, [&] {
        for (int i = 0; i < len; ++i) {
            pdf_obj* kid = pdf_array_get(ctx, kids, i);
            pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
            Kid& entry = entries[i];
            entry.is_node = type != nullptr
                                ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                                : pdf_dict_get(ctx, kid, PDF_NAME(Kids)) != nullptr &&
                                      pdf_dict_get(ctx, kid, PDF_NAME(MediaBox)) == nullptr;
            entry.num = pdf_is_indirect(ctx, kid) ? pdf_to_num(ctx, kid) : 0;
            if (entry.is_node)
                entry.count = pdf_dict_get_int(ctx, kid, PDF_NAME(Count));
            else
                entry.page = pdf_keep_obj(ctx, kid);
        }
    });
}

}  // namespace

std::optional<PageIndex> PageIndex::build(fz_context* ctx, pdf_document* doc) {
    try {
        int total = 0;
        ObjHolder root;
        guarded(ctx, [&] {
            total = pdf_count_pages(ctx, doc);
            root.reset(pdf_keep_obj(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages")));
        });
        if (root == nullptr || total < 0) return std::nullopt;

        PageIndex index;
        index.objects_.reserve(static_cast<std::size_t>(total));
        std::vector<Node> path(1);
        read_kids(ctx, root.get(), &path.back());
        // MuPDF trusts the root's /Count for the page count, not the tree.
        path.back().count = total;
        while (!path.empty()) {
            Node& node = path.back();
            const int pages = static_cast<int>(index.objects_.size());
            if (node.next == node.kids.size()) {
                // Lookups skip whole subtrees by /Count: it must be exact.
                if (pages - node.first_page != node.count) return std::nullopt;
                path.pop_back();
                continue;
            }
            Kid& kid = node.kids[node.next++];
            // Pages must be indirect for MuPDF's maps; nodes to be revisited.
            if (kid.num <= 0) return std::nullopt;
            if (!kid.is_node) {
                if (pages >= total) return std::nullopt;
                index.objects_.push_back(kid.num);
                index.references_.emplace_back(std::exchange(kid.page, nullptr));
                continue;
            }
            if (kid.count == 0) continue;  // skipped whole by lookups too
            if (path.size() >= kMaxDepth) return std::nullopt;
            for (const Node& above : path)
                if (above.num == kid.num) return std::nullopt;  // a cycle
            ObjHolder child;
            const int num = kid.num;
            const int count = kid.count;
            guarded(ctx, [&] { child.reset(pdf_load_object(ctx, doc, num)); });
            Node next;
            next.num = num;
            next.first_page = pages;
            read_kids(ctx, child.get(), &next);
            next.count = count;
            path.push_back(std::move(next));
        }
        if (index.size() != total) return std::nullopt;

        index.reverse_.resize(index.objects_.size());
        for (int page = 0; page < total; ++page)
            index.reverse_[static_cast<std::size_t>(page)] = {
                page, index.objects_[static_cast<std::size_t>(page)]};
        // By object, then page: the first page wins for an object listed twice.
        std::sort(index.reverse_.begin(), index.reverse_.end(),
                  [](const pdf_rev_page_map& a, const pdf_rev_page_map& b) {
                      return a.object != b.object ? a.object < b.object : a.page < b.page;
                  });
        return index;
    } catch (const PdfError&) {
        return std::nullopt;
    }
}

int PageIndex::page_of_object(int num) const {
    const auto found = std::lower_bound(
        reverse_.begin(), reverse_.end(), num,
        [](const pdf_rev_page_map& entry, int wanted) { return entry.object < wanted; });
    return found != reverse_.end() && found->object == num ? found->page : -1;
}

}  // namespace carvelle::pdf::detail
