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
    pdf_obj* page = nullptr;  // a page's reference (borrowed from Kids)
};

// Entry `i` of `kids` (the same node classification as pdf_lookup_page_loc:
// /Type decides, else Kids without MediaBox is a node). Loads the entry's
// object, which is the cost the index saves by reading entries on demand.
Kid read_kid(fz_context* ctx, pdf_obj* kids, int i) {
    Kid entry;
    guarded(ctx, [&] {
        pdf_obj* kid = pdf_array_get(ctx, kids, i);
        pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
        entry.is_node = type != nullptr ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                                        : pdf_dict_get(ctx, kid, PDF_NAME(Kids)) != nullptr &&
                                              pdf_dict_get(ctx, kid, PDF_NAME(MediaBox)) == nullptr;
        entry.num = pdf_is_indirect(ctx, kid) ? pdf_to_num(ctx, kid) : 0;
        if (entry.is_node)
            entry.count = pdf_dict_get_int(ctx, kid, PDF_NAME(Count));
        else
            entry.page = kid;
    });
    return entry;
}

// The node `node` (a dictionary) as a walk entry: its Kids kept.
PageIndex::Node open_node(fz_context* ctx, pdf_obj* node) {
    PageIndex::Node opened;
    guarded(ctx, [&] {
        opened.kids = pdf_keep_obj(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)));
        opened.length = pdf_array_len(ctx, opened.kids);
    });
    return opened;
}

}  // namespace

PageIndex::~PageIndex() {
    if (path_.empty()) return;
    fz_context* ctx = thread_context();
    for (Node& node : path_) pdf_drop_obj(ctx, node.kids);
}

std::optional<PageIndex> PageIndex::start(fz_context* ctx, pdf_document* doc) {
    try {
        int total = 0;
        ObjHolder root;
        guarded(ctx, [&] {
            total = pdf_count_pages(ctx, doc);
            root.reset(pdf_keep_obj(ctx, pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages")));
        });
        if (root == nullptr || total < 0) return std::nullopt;
        PageIndex index;
        index.total_ = total;
        Node node = open_node(ctx, root.get());
        // MuPDF trusts the root's /Count for the page count, not the tree.
        node.count = total;
        node.end = total;
        index.path_.push_back(node);
        index.objects_.reserve(static_cast<std::size_t>(total));
        return index;
    } catch (const PdfError&) {
        return std::nullopt;
    }
}

std::optional<PageIndex> PageIndex::build(fz_context* ctx, pdf_document* doc) {
    std::optional<PageIndex> index = start(ctx, doc);
    if (index && !index->complete(ctx, doc)) index.reset();
    return index;
}

// One step of the walk: one Kids entry read, or one finished node left.
bool PageIndex::step(fz_context* ctx, pdf_document* doc) {
    Node& node = path_.back();
    const int pages = size();
    if (node.next == node.length) {
        // Lookups skip whole subtrees by /Count: it must be exact.
        if (pages - node.first_page != node.count) return false;
        pdf_drop_obj(ctx, node.kids);
        path_.pop_back();
        return true;
    }
    const Kid kid = read_kid(ctx, node.kids, node.next++);
    // Pages must be indirect for MuPDF's maps; nodes to be revisited.
    if (kid.num <= 0) return false;
    if (!kid.is_node) {
        // A page past a count above it is elsewhere for MuPDF's lookup.
        if (pages >= node.end) return false;
        objects_.push_back(kid.num);
        references_.emplace_back(pdf_keep_obj(ctx, kid.page));
        return true;
    }
    if (kid.count == 0) return true;  // skipped whole by lookups too
    if (path_.size() >= kMaxDepth) return false;
    for (const Node& above : path_)
        if (above.num == kid.num) return false;  // a cycle
    ObjHolder child;
    guarded(ctx, [&] { child.reset(pdf_load_object(ctx, doc, kid.num)); });
    Node next = open_node(ctx, child.get());
    next.num = kid.num;
    next.first_page = pages;
    next.count = kid.count;
    next.end = kid.count > 0 ? std::min(node.end, pages + kid.count) : pages;
    path_.push_back(next);  // `node` is not used after this
    return true;
}

bool PageIndex::reach(fz_context* ctx, pdf_document* doc, int page) {
    try {
        while (size() <= page && !path_.empty())
            if (!step(ctx, doc)) return false;
        return true;
    } catch (const PdfError&) {
        return false;
    }
}

bool PageIndex::complete(fz_context* ctx, pdf_document* doc) {
    if (is_complete() && reverse_.size() == objects_.size()) return true;
    if (!reach(ctx, doc, total_)) return false;
    if (size() != total_) return false;
    reverse_.resize(objects_.size());
    for (int page = 0; page < total_; ++page)
        reverse_[static_cast<std::size_t>(page)] = {page, objects_[static_cast<std::size_t>(page)]};
    // By object, then page: the first page wins for an object listed twice.
    std::sort(reverse_.begin(), reverse_.end(),
              [](const pdf_rev_page_map& a, const pdf_rev_page_map& b) {
                  return a.object != b.object ? a.object < b.object : a.page < b.page;
              });
    return true;
}

int PageIndex::page_of_object(int num) const {
    const auto found = std::lower_bound(
        reverse_.begin(), reverse_.end(), num,
        [](const pdf_rev_page_map& entry, int wanted) { return entry.object < wanted; });
    return found != reverse_.end() && found->object == num ? found->page : -1;
}

}  // namespace carvelle::pdf::detail
