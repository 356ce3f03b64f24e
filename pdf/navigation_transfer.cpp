#include "pdf/navigation_transfer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/mupdf_util.h"
#include "pdf/named_destinations.h"
#include "pdf/output_document.h"

namespace carvelle::pdf {

using namespace detail;
using layout::Rect;

namespace {

// Bounds against hostile input: copied objects stay small and shallow, and
// an outline nested deeper than any real one is cut off there.
constexpr int kMaxCopyDepth = 8;
constexpr int kMaxCopyEntries = 256;
constexpr int kMaxOutlineDepth = 64;

// What is known of where the links to one named destination land in the
// output: not worked out yet, nowhere (its page was not exported, or it names
// no page), or else the index of the shared destination array they take.
constexpr int kUnknownLanding = -2;
constexpr int kNoLanding = -1;

// ---------------------------------------------------------------------------
// Reading destinations. MuPDF calls only: these run inside guarded().

// A destination array as found: the page as an object number (indirect
// reference) or as a number (some writers use page numbers), and the point.
// A destination given by name also tells which of the source's named
// destinations it is.
struct RawDestination {
    bool found = false;
    int page_object = 0;
    int page_number = -1;
    bool has_x = false;
    bool has_y = false;
    double x = 0;
    double y = 0;
    int named = -1;      // the named destination's entry; -1: none, or not indexed
    bool known = false;  // that entry's landing place is known already: nothing read
};

// What read_destination() knows of named destinations already: per entry of
// the index, whether its landing place was worked out before. Null: nothing.
using KnownNames = const int*;

// The explicit destination array behind `dest`: the array itself, or the
// named destination (name or string) it refers to, whose value may be a
// dictionary holding the array under /D. Null when there is none, or when
// `dest` is a name whose landing place `known` holds (raw->known is set).
pdf_obj* explicit_destination(fz_context* ctx, pdf_document* doc, const NamedDestinations& named,
                              KnownNames known, pdf_obj* dest, RawDestination* raw) {
    if (pdf_is_name(ctx, dest) || pdf_is_string(ctx, dest)) {
        if (named.indexed()) {
            raw->named = named.find(ctx, dest);
            if (raw->named < 0) return nullptr;
            if (known != nullptr && known[raw->named] != kUnknownLanding) {
                raw->known = true;
                return nullptr;
            }
            dest = named.value(ctx, doc, raw->named, dest);
        } else {
            dest = named.lookup(ctx, doc, dest);
        }
    }
    if (pdf_is_dict(ctx, dest)) dest = pdf_dict_get(ctx, dest, PDF_NAME(D));
    return pdf_is_array(ctx, dest) ? dest : nullptr;
}

void read_destination(fz_context* ctx, pdf_document* doc, const NamedDestinations& named,
                      KnownNames known, pdf_obj* dest, RawDestination* out) {
    pdf_obj* array = explicit_destination(ctx, doc, named, known, dest, out);
    if (array == nullptr) return;
    pdf_obj* page = pdf_array_get(ctx, array, 0);
    if (pdf_is_indirect(ctx, page))
        out->page_object = pdf_to_num(ctx, page);
    else if (pdf_is_int(ctx, page))
        out->page_number = pdf_to_int(ctx, page);
    else
        return;
    out->found = true;
    const auto coordinate = [&](int index, bool* has, double* value) {
        pdf_obj* number = pdf_array_get(ctx, array, index);
        if (pdf_is_number(ctx, number) && std::isfinite(pdf_to_real(ctx, number))) {
            *has = true;
            *value = pdf_to_real(ctx, number);
        }
    };
    pdf_obj* kind = pdf_array_get(ctx, array, 1);
    if (pdf_name_eq(ctx, kind, PDF_NAME(XYZ))) {
        coordinate(2, &out->has_x, &out->x);
        coordinate(3, &out->has_y, &out->y);
    } else if (pdf_name_eq(ctx, kind, PDF_NAME(FitH)) || pdf_name_eq(ctx, kind, PDF_NAME(FitBH))) {
        coordinate(2, &out->has_y, &out->y);
    } else if (pdf_name_eq(ctx, kind, PDF_NAME(FitV)) || pdf_name_eq(ctx, kind, PDF_NAME(FitBV))) {
        coordinate(2, &out->has_x, &out->x);
    } else if (pdf_name_eq(ctx, kind, PDF_NAME(FitR))) {
        coordinate(2, &out->has_x, &out->x);  // left
        coordinate(5, &out->has_y, &out->y);  // top
    }
}

SourceDestination source_destination(const RawDestination& raw, int page) {
    SourceDestination dest;
    if (!raw.found) return dest;
    dest.page = page;
    dest.has_x = raw.has_x;
    dest.has_y = raw.has_y;
    dest.x = raw.x;
    dest.y = raw.y;
    return dest;
}

// What a link or outline entry does.
enum class Target { none, internal, external };

// Reads the /Dest or /A of a link annotation or outline item. An action that
// leaves the document (URI, launch, another file) is external and copied as
// it is; a GoTo is internal; anything else (scripts, forms) is not carried.
Target read_target(fz_context* ctx, pdf_document* doc, const NamedDestinations& named,
                   KnownNames known, pdf_obj* item, RawDestination* dest) {
    if (pdf_obj* direct = pdf_dict_get(ctx, item, PDF_NAME(Dest))) {
        read_destination(ctx, doc, named, known, direct, dest);
        return Target::internal;
    }
    pdf_obj* action = pdf_dict_get(ctx, item, PDF_NAME(A));
    pdf_obj* type = pdf_dict_get(ctx, action, PDF_NAME(S));
    if (pdf_name_eq(ctx, type, PDF_NAME(GoTo))) {
        read_destination(ctx, doc, named, known, pdf_dict_get(ctx, action, PDF_NAME(D)), dest);
        return Target::internal;
    }
    if (pdf_name_eq(ctx, type, PDF_NAME(URI)) || pdf_name_eq(ctx, type, PDF_NAME(Launch)) ||
        pdf_name_eq(ctx, type, PDF_NAME(GoToR)))
        return Target::external;
    return Target::none;
}

// ---------------------------------------------------------------------------
// Writing. MuPDF calls only: these run inside guarded().

// A copy of `obj` made of direct objects of `out` only. Page objects,
// streams and the keys that lead back into the source's structure (/P,
// /Parent, /Next) become null or are left out, so that a copied action can
// never drag the source's page tree or content into the output.
pdf_obj* copy_plain(fz_context* ctx, pdf_document* out, pdf_obj* original, int depth) {
    if (depth > kMaxCopyDepth || pdf_is_stream(ctx, original)) return PDF_NULL;
    pdf_obj* const obj = pdf_resolve_indirect_chain(ctx, original);
    if (pdf_is_int(ctx, obj)) return pdf_new_int(ctx, pdf_to_int64(ctx, obj));
    if (pdf_is_real(ctx, obj)) return pdf_new_real(ctx, pdf_to_real(ctx, obj));
    if (pdf_is_bool(ctx, obj)) return pdf_to_bool(ctx, obj) ? PDF_TRUE : PDF_FALSE;
    if (pdf_is_name(ctx, obj)) return pdf_new_name(ctx, pdf_to_name(ctx, obj));
    if (pdf_is_string(ctx, obj))
        return pdf_new_string(ctx, pdf_to_str_buf(ctx, obj), pdf_to_str_len(ctx, obj));
    pdf_obj* copy = nullptr;
    fz_var(copy);
    fz_try(ctx) {
        if (pdf_is_array(ctx, obj)) {
            const int n = std::min(pdf_array_len(ctx, obj), kMaxCopyEntries);
            copy = pdf_new_array(ctx, out, n);
            for (int i = 0; i < n; ++i)
                pdf_array_push_drop(ctx, copy,
                                    copy_plain(ctx, out, pdf_array_get(ctx, obj, i), depth + 1));
        } else if (pdf_is_dict(ctx, obj)) {
            pdf_obj* type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
            if (!pdf_name_eq(ctx, type, PDF_NAME(Page)) &&
                !pdf_name_eq(ctx, type, PDF_NAME(Pages))) {
                const int n = std::min(pdf_dict_len(ctx, obj), kMaxCopyEntries);
                copy = pdf_new_dict(ctx, out, n);
                for (int i = 0; i < n; ++i) {
                    pdf_obj* key = pdf_dict_get_key(ctx, obj, i);
                    if (pdf_name_eq(ctx, key, PDF_NAME(P)) ||
                        pdf_name_eq(ctx, key, PDF_NAME(Parent)) ||
                        pdf_name_eq(ctx, key, PDF_NAME(Next)))
                        continue;
                    pdf_dict_put_drop(
                        ctx, copy, key,
                        copy_plain(ctx, out, pdf_dict_get_val(ctx, obj, i), depth + 1));
                }
            }
        }
    }
    fz_catch(ctx) {
        pdf_drop_obj(ctx, copy);
        fz_rethrow(ctx);
    }
    return copy != nullptr ? copy : PDF_NULL;
}

// An explicit destination in the output: the point when there is one, the
// whole page otherwise. The zoom is left to the reader.
pdf_obj* new_destination(fz_context* ctx, pdf_document* out, const OutputDestination& target) {
    pdf_obj* dest = pdf_new_array(ctx, out, 5);
    fz_try(ctx) {
        pdf_array_push_drop(ctx, dest, pdf_new_indirect(ctx, out, target.page_object, 0));
        if (target.has_point) {
            pdf_array_push(ctx, dest, PDF_NAME(XYZ));
            pdf_array_push_real(ctx, dest, target.x);
            pdf_array_push_real(ctx, dest, target.y);
            pdf_array_push(ctx, dest, PDF_NULL);
        } else {
            pdf_array_push(ctx, dest, PDF_NAME(Fit));
        }
    }
    fz_catch(ctx) {
        pdf_drop_obj(ctx, dest);
        fz_rethrow(ctx);
    }
    return dest;
}

// Makes `count` new object numbers in one step and returns the first. One
// at a time, MuPDF grows its cross-reference table by one entry per object,
// reallocating and copying it each time: for tens of thousands of links that
// copying outweighed everything else. The entries are set up exactly as
// pdf_create_object sets up one; pdf_update_object then fills them.
int reserve_objects(fz_context* ctx, pdf_document* doc, int count) {
    const int first = pdf_xref_len(ctx, doc);
    if (count <= 0) return first;
    if (count > PDF_MAX_OBJECT_NUMBER - first)
        fz_throw(ctx, FZ_ERROR_GENERIC, "too many objects stored in pdf");
    pdf_get_incremental_xref_entry(ctx, doc, first + count - 1);
    for (int num = first; num < first + count; ++num) {
        pdf_xref_entry* entry = pdf_get_incremental_xref_entry(ctx, doc, num);
        entry->type = 'f';
        entry->ofs = -1;
        entry->gen = 0;
        entry->num = num;
        entry->stm_ofs = 0;
        entry->stm_buf = nullptr;
        entry->obj = nullptr;
    }
    return first;
}

// Stores `dict` as object `num` (reserved above).
void store_object(fz_context* ctx, pdf_document* doc, int num, pdf_obj* dict) {
    pdf_update_object(ctx, doc, num, dict);
}

// A new, empty dictionary stored as object `num` (reserved above); returns
// an indirect reference to it, which the caller drops. MuPDF throws.
pdf_obj* new_stored_dict(fz_context* ctx, pdf_document* doc, int num, int capacity) {
    pdf_obj* dict = pdf_new_dict(ctx, doc, capacity);
    fz_try(ctx) {
        store_object(ctx, doc, num, dict);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, dict);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return pdf_new_indirect(ctx, doc, num, 0);
}

// The keys that give a link its look, copied as they are.
constexpr int kStyleKeys = 5;
pdf_obj* style_key(int index) {
    switch (index) {
        case 0:
            return PDF_NAME(Border);
        case 1:
            return PDF_NAME(BS);
        case 2:
            return PDF_NAME(C);
        case 3:
            return PDF_NAME(H);
        default:
            return PDF_NAME(F);
    }
}

// ---------------------------------------------------------------------------
// Geometry.

struct Point {
    double x = 0, y = 0;
};

Point apply(const SlicePlacement& s, double x, double y) {
    return {x * s.a + y * s.c + s.e, x * s.b + y * s.d + s.f};
}

Rect transform_bounds(const SlicePlacement& s, const Rect& r) {
    const Point corners[4] = {apply(s, r.x0, r.y0), apply(s, r.x1, r.y0), apply(s, r.x0, r.y1),
                              apply(s, r.x1, r.y1)};
    Rect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point& p : corners) {
        out.x0 = std::min(out.x0, p.x);
        out.y0 = std::min(out.y0, p.y);
        out.x1 = std::max(out.x1, p.x);
        out.y1 = std::max(out.y1, p.y);
    }
    return out;
}

bool within(double value, double low, double high) {
    return value >= low && value <= high;
}

// ---------------------------------------------------------------------------
// The outline as read from the source, before it is written.

struct OutlineEntry {
    std::string title;
    int colour_count = 0;
    double colour[3] = {0, 0, 0};
    bool has_style = false;
    int style = 0;
    bool open = false;
    Target target = Target::none;
    OutputDestination destination;  // for an internal target; page -1: gone
    pdf_obj* action = nullptr;      // for an external target; borrowed from the source
    std::vector<OutlineEntry> children;
};

// Entries shown below `entry` when it is open (the size of its /Count).
int descendants_shown(const OutlineEntry& entry) {
    int n = 0;
    for (const OutlineEntry& child : entry.children)
        n += 1 + (child.open ? descendants_shown(child) : 0);
    return n;
}

int count_entries(const std::vector<OutlineEntry>& entries) {
    int n = 0;
    for (const OutlineEntry& e : entries) n += 1 + count_entries(e.children);
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------

NavigationTransfer::NavigationTransfer(Document& source, OutputDocument& out)
    : source_(source), out_(out), pages_(source.page_count()) {
    fz_context* ctx = thread_context();
    pdf_document* doc = source.raw();

    // Only pages with slices take links or are link targets (a destination
    // on any other page has nowhere to land), so only they are looked up:
    // the work follows what was placed, not the page count the file claims.
    for (const SlicePlacement& placement : out.placements())
        if (placement.source == doc && placement.source_page >= 0 && placement.source_page < pages_)
            slices_[placement.source_page].push_back(placement);

    // Their object numbers, through the document's page index (constant time
    // per page on a well-formed tree). A page that cannot be found takes no
    // links and is no link target. In page order, so that an object listed
    // as two pages is the first of them, as MuPDF's own lookup has it.
    std::vector<int> placed;
    placed.reserve(slices_.size());
    for (const auto& [page, slices] : slices_) placed.push_back(page);
    std::sort(placed.begin(), placed.end());
    for (const int page : placed) {
        int object = 0;
        try {
            object = pdf_to_num(ctx, source.page_object(page));
        } catch (const PdfError&) {
            object = 0;
        }
        if (object <= 0) continue;
        page_objects_.emplace(page, object);
        page_by_object_.try_emplace(object, page);
    }

    named_ = std::make_unique<NamedDestinations>();
    named_->build(ctx, doc);
    named_landings_.assign(static_cast<std::size_t>(named_->size()), kUnknownLanding);
}

std::size_t NavigationTransfer::DestinationHash::operator()(
    const DestinationKey& key) const noexcept {
    std::size_t h = std::hash<int>{}(key.page_object);
    for (std::size_t part :
         {std::hash<bool>{}(key.has_point), std::hash<double>{}(key.x), std::hash<double>{}(key.y)})
        h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

int NavigationTransfer::page_index(int page_object, int page_number) const {
    if (page_object > 0) {
        const auto it = page_by_object_.find(page_object);
        return it == page_by_object_.end() ? -1 : it->second;
    }
    return page_number >= 0 && page_number < pages_ ? page_number : -1;
}

OutputDestination NavigationTransfer::retarget(const SourceDestination& dest) const {
    OutputDestination target;
    const auto placed = slices_.find(dest.page);
    if (placed == slices_.end() || placed->second.empty()) return target;
    const std::vector<SlicePlacement>& slices = placed->second;
    // The slice showing the point; a coordinate the destination leaves open
    // matches any slice. Failing that, the page's first slice.
    const SlicePlacement* chosen = &slices.front();
    bool inside = false;
    for (const SlicePlacement& s : slices) {
        if ((!dest.has_x || within(dest.x, s.clip_pdf.x0, s.clip_pdf.x1)) &&
            (!dest.has_y || within(dest.y, s.clip_pdf.y0, s.clip_pdf.y1))) {
            chosen = &s;
            inside = true;
            break;
        }
    }
    target.page = chosen->target_page;
    target.page_object = chosen->target_object;
    if (inside && (dest.has_x || dest.has_y)) {
        // Open coordinates take the slice's top-left corner.
        const Point p = apply(*chosen, dest.has_x ? dest.x : chosen->clip_pdf.x0,
                              dest.has_y ? dest.y : chosen->clip_pdf.y1);
        target.has_point = true;
        target.x = p.x;
        target.y = p.y;
    }
    return target;
}

int NavigationTransfer::shared_destination(const OutputDestination& destination) {
    const DestinationKey key{destination.page_object, destination.has_point, destination.x,
                             destination.y};
    const auto found = destinations_.find(key);
    if (found != destinations_.end()) return found->second;
    fz_context* ctx = thread_context();
    pdf_document* out = out_.raw();
    if (shared_destinations_.size() == shared_destinations_.capacity())
        shared_destinations_.reserve(
            std::max<std::size_t>(64, 2 * shared_destinations_.capacity()));
    pdf_obj* made = nullptr;
    guarded(ctx, [&] { made = new_destination(ctx, out, destination); });
    const int index = static_cast<int>(shared_destinations_.size());
    shared_destinations_.push_back(made);  // room made above: does not throw
    try {
        destinations_.emplace(key, index);
    } catch (...) {
        // Still owned through shared_destinations_; only not found again.
    }
    return index;
}

int NavigationTransfer::transfer_links(int source_page) {
    const auto placed = slices_.find(source_page);
    const auto object = page_objects_.find(source_page);
    if (placed == slices_.end() || object == page_objects_.end()) return 0;
    const std::vector<SlicePlacement>& slices = placed->second;
    const int page_object = object->second;

    fz_context* ctx = thread_context();
    pdf_document* src = source_.raw();
    pdf_document* out = out_.raw();
    ObjHolder page;
    pdf_obj* annots = nullptr;
    int count = 0;
    guarded(ctx, [&] {
        page.reset(pdf_load_object(ctx, src, page_object));
        annots = pdf_dict_get(ctx, page.get(), PDF_NAME(Annots));
        count = pdf_array_len(ctx, annots);
    });

    // One copy of a link per slice it overlaps.
    struct Copy {
        const SlicePlacement* slice;
        Rect rect;
    };
    std::vector<Copy> copies;
    copies.reserve(slices.size());
    const NamedDestinations& named = *named_;
    const int* known = named_landings_.data();
    int added = 0;
    for (int i = 0; i < count; ++i) {
        pdf_obj* annot = nullptr;
        bool is_link = false;
        fz_rect rect{};
        Target target = Target::none;
        RawDestination raw;
        try {
            guarded(ctx, [&] {
                annot = pdf_array_get(ctx, annots, i);
                is_link =
                    pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Link));
                if (!is_link) return;
                rect = pdf_dict_get_rect(ctx, annot, PDF_NAME(Rect));
                target = read_target(ctx, src, named, known, annot, &raw);
            });
        } catch (const PdfError&) {
            continue;  // a damaged annotation is left out
        }
        if (!is_link || target == Target::none) continue;

        // Where an internal link lands: known from an earlier link to the
        // same named destination, or worked out here.
        OutputDestination destination;
        int landing = kUnknownLanding;
        if (target == Target::internal) {
            if (raw.known) {
                landing = named_landings_[static_cast<std::size_t>(raw.named)];
            } else {
                destination =
                    retarget(source_destination(raw, page_index(raw.page_object, raw.page_number)));
                if (destination.page < 0) {
                    landing = kNoLanding;
                    if (raw.named >= 0)
                        named_landings_[static_cast<std::size_t>(raw.named)] = kNoLanding;
                }
            }
            if (landing == kNoLanding) continue;  // its page was not exported
        }
        const Rect link = Rect{rect.x0, rect.y0, rect.x1, rect.y1}.normalized();
        copies.clear();
        for (const SlicePlacement& slice : slices) {
            const Rect part = link.intersect(slice.clip_pdf);
            if (part.is_empty()) continue;
            const Rect placed = transform_bounds(slice, part).intersect(slice.area);
            if (!placed.is_empty()) copies.push_back({&slice, placed});
        }
        if (copies.empty()) continue;

        // Links to one place share one destination array.
        pdf_obj* shared = nullptr;
        if (target == Target::internal) {
            if (landing == kUnknownLanding) {
                try {
                    landing = shared_destination(destination);
                } catch (const PdfError&) {
                    continue;
                }
                if (raw.named >= 0) named_landings_[static_cast<std::size_t>(raw.named)] = landing;
            }
            shared = shared_destinations_[static_cast<std::size_t>(landing)];
        }
        pdf_obj** styles = styles_;
        const Copy* first = copies.data();
        const int n = static_cast<int>(copies.size());
        // Room made here, growing geometrically: no allocation inside guarded().
        if (pending_.capacity() < pending_.size() + copies.size())
            pending_.reserve(std::max(2 * pending_.capacity(), pending_.size() + copies.size()));
        std::vector<PendingLink>& pending = pending_;
        const std::size_t pending_before = pending_.size();
        ObjHolder action;  // an external link's action, copied once for all its copies
        try {
            guarded(ctx, [&] {
                // The look of the link as it was (a missing /Border means a
                // visible one, so it stays missing). Links mostly look
                // alike: a copy equal to the last one is shared instead of
                // made again.
                bool has_style[kStyleKeys] = {};
                int keys = 4;  // /Type, /Subtype, /Rect and /Dest or /A
                fz_var(keys);
                for (int style = 0; style < kStyleKeys; ++style) {
                    pdf_obj* value = pdf_dict_get(ctx, annot, style_key(style));
                    if (value == nullptr) continue;
                    if (styles[style] == nullptr || pdf_objcmp(ctx, value, styles[style]) != 0) {
                        pdf_drop_obj(ctx, styles[style]);
                        styles[style] = nullptr;
                        styles[style] = copy_plain(ctx, out, value, 0);
                    }
                    has_style[style] = true;
                    ++keys;
                }
                if (target == Target::external)
                    action.reset(copy_plain(ctx, out, pdf_dict_get(ctx, annot, PDF_NAME(A)), 0));
                for (int k = 0; k < n; ++k) {
                    const Copy& copy = first[k];
                    pdf_obj* made = pdf_new_dict(ctx, out, keys);
                    fz_try(ctx) {
                        pdf_dict_put(ctx, made, PDF_NAME(Type), PDF_NAME(Annot));
                        pdf_dict_put(ctx, made, PDF_NAME(Subtype), PDF_NAME(Link));
                        pdf_dict_put_rect(
                            ctx, made, PDF_NAME(Rect),
                            fz_make_rect(copy.rect.x0, copy.rect.y0, copy.rect.x1, copy.rect.y1));
                        for (int style = 0; style < kStyleKeys; ++style)
                            if (has_style[style])
                                pdf_dict_put(ctx, made, style_key(style), styles[style]);
                        if (target == Target::internal)
                            pdf_dict_put(ctx, made, PDF_NAME(Dest), shared);
                        else
                            pdf_dict_put(ctx, made, PDF_NAME(A), action.get());
                    }
                    fz_catch(ctx) {
                        pdf_drop_obj(ctx, made);
                        fz_rethrow(ctx);
                    }
                    pending.push_back({copy.slice->target_object, made});
                    ++added;
                }
            });
        } catch (const PdfError&) {
            // The copies made before the failure stay.
        }
        if (pending_.size() > pending_before) ++carried_;
    }
    return added;
}

int NavigationTransfer::write_links() {
    fz_context* ctx = thread_context();
    pdf_document* out = out_.raw();
    const int n = static_cast<int>(pending_.size());
    // The output pages in the order of their first link, how many links each
    // takes, and per link its page's place in that list: each page's /Annots
    // is looked up once and made at its final size.
    std::vector<int> pages;
    std::vector<int> counts;
    std::vector<int> page_of_link(pending_.size());
    std::vector<pdf_obj*> arrays;
    try {
        std::unordered_map<int, int> place_of_page;
        for (std::size_t k = 0; k < pending_.size(); ++k) {
            const auto [it, added] =
                place_of_page.try_emplace(pending_[k].page_object, static_cast<int>(pages.size()));
            if (added) {
                pages.push_back(pending_[k].page_object);
                counts.push_back(0);
            }
            ++counts[static_cast<std::size_t>(it->second)];
            page_of_link[k] = it->second;
        }
        arrays.assign(pages.size(), nullptr);
    } catch (...) {
        drop_pending();
        throw;
    }
    const PendingLink* list = pending_.data();
    const int* page_list = pages.data();
    const int* count_list = counts.data();
    const int* link_page = page_of_link.data();
    pdf_obj** annots = arrays.data();
    const int page_count = static_cast<int>(pages.size());
    int written = 0;
    try {
        guarded(ctx, [&] {
            for (int p = 0; p < page_count; ++p) {
                pdf_obj* page = pdf_new_indirect(ctx, out, page_list[p], 0);
                fz_try(ctx) {
                    annots[p] = pdf_dict_get(ctx, page, PDF_NAME(Annots));
                    if (!pdf_is_array(ctx, annots[p]))
                        annots[p] = pdf_dict_put_array(ctx, page, PDF_NAME(Annots), count_list[p]);
                }
                fz_always(ctx) {
                    pdf_drop_obj(ctx, page);
                }
                fz_catch(ctx) {
                    fz_rethrow(ctx);
                }
            }
            const int first = reserve_objects(ctx, out, n);
            for (int k = 0; k < n; ++k) {
                const int num = first + k;
                store_object(ctx, out, num, list[k].annotation);
                pdf_array_push_drop(ctx, annots[link_page[k]], pdf_new_indirect(ctx, out, num, 0));
                ++written;
            }
        });
    } catch (const PdfError&) {
        drop_pending();
        throw;
    }
    drop_pending();
    return written;
}

void NavigationTransfer::drop_pending() {
    fz_context* ctx = thread_context();
    for (const PendingLink& link : pending_) pdf_drop_obj(ctx, link.annotation);
    pending_.clear();
}

NavigationTransfer::~NavigationTransfer() {
    drop_pending();
    fz_context* ctx = thread_context();
    for (pdf_obj* dest : shared_destinations_) pdf_drop_obj(ctx, dest);
    for (pdf_obj* style : styles_) pdf_drop_obj(ctx, style);
}

namespace {

// The source's outline entries from `item` on along /Next, with their
// children; each item is read once (a cycle ends its level).
template <typename Retarget>
std::vector<OutlineEntry> read_outline_level(fz_context* ctx, pdf_document* src,
                                             const NamedDestinations& named, pdf_obj* item,
                                             int depth, std::unordered_set<int>& visited,
                                             const Retarget& retarget) {
    std::vector<OutlineEntry> entries;
    while (item != nullptr) {
        int num = 0;
        const char* title = nullptr;
        std::size_t title_length = 0;
        OutlineEntry entry;
        RawDestination raw;
        pdf_obj* first = nullptr;
        pdf_obj* next = nullptr;
        try {
            guarded(ctx, [&] {
                num = pdf_to_num(ctx, item);
                if (!pdf_is_dict(ctx, item)) return;
                pdf_obj* text = pdf_dict_get(ctx, item, PDF_NAME(Title));
                title = pdf_to_str_buf(ctx, text);
                title_length = pdf_to_str_len(ctx, text);
                pdf_obj* colour = pdf_dict_get(ctx, item, PDF_NAME(C));
                if (pdf_array_len(ctx, colour) == 3) {
                    entry.colour_count = 3;
                    for (int i = 0; i < 3; ++i)
                        entry.colour[i] = pdf_to_real(ctx, pdf_array_get(ctx, colour, i));
                }
                pdf_obj* style = pdf_dict_get(ctx, item, PDF_NAME(F));
                entry.has_style = pdf_is_int(ctx, style);
                entry.style = pdf_to_int(ctx, style);
                entry.open = pdf_dict_get_int(ctx, item, PDF_NAME(Count)) > 0;
                entry.target = read_target(ctx, src, named, nullptr, item, &raw);
                if (entry.target == Target::external)
                    entry.action = pdf_dict_get(ctx, item, PDF_NAME(A));
                first = pdf_dict_get(ctx, item, PDF_NAME(First));
                next = pdf_dict_get(ctx, item, PDF_NAME(Next));
            });
        } catch (const PdfError&) {
            break;  // the rest of a damaged level is lost
        }
        if (title == nullptr) break;  // not an outline item
        if (num > 0 && !visited.insert(num).second) break;
        entry.title.assign(title, title_length);
        if (entry.target == Target::internal) entry.destination = retarget(raw);
        if (first != nullptr && depth + 1 < kMaxOutlineDepth)
            entry.children =
                read_outline_level(ctx, src, named, first, depth + 1, visited, retarget);
        entries.push_back(std::move(entry));
        item = next;
    }
    return entries;
}

// Writes `entries` as the children of the outline node `parent` (an
// indirect reference in `out`), with /First, /Last, /Prev, /Next and /Parent.
// Object numbers come from `next` on (reserved beforehand).
void write_outline_level(fz_context* ctx, pdf_document* out, pdf_obj* parent,
                         const std::vector<OutlineEntry>& entries, int& next) {
    const int n = static_cast<int>(entries.size());
    if (n == 0) return;
    std::vector<ObjHolder> items(entries.size());
    for (ObjHolder& item : items) {
        const int num = next++;
        guarded(ctx, [&] { item.reset(new_stored_dict(ctx, out, num, 8)); });
    }
    const ObjHolder* refs = items.data();
    const OutlineEntry* list = entries.data();
    std::vector<int> shown(entries.size());
    for (int i = 0; i < n; ++i) shown[static_cast<std::size_t>(i)] = descendants_shown(list[i]);
    const int* counts = shown.data();
    guarded(ctx, [&] {
        pdf_dict_put(ctx, parent, PDF_NAME(First), refs[0].get());
        pdf_dict_put(ctx, parent, PDF_NAME(Last), refs[n - 1].get());
        for (int i = 0; i < n; ++i) {
            const OutlineEntry& entry = list[i];
            pdf_obj* item = refs[i].get();
            pdf_dict_put_drop(ctx, item, PDF_NAME(Title),
                              pdf_new_string(ctx, entry.title.data(), entry.title.size()));
            pdf_dict_put(ctx, item, PDF_NAME(Parent), parent);
            if (i > 0) pdf_dict_put(ctx, item, PDF_NAME(Prev), refs[i - 1].get());
            if (i + 1 < n) pdf_dict_put(ctx, item, PDF_NAME(Next), refs[i + 1].get());
            // Open entries count the entries they show, closed ones the
            // negative of what they would show.
            if (!entry.children.empty())
                pdf_dict_put_int(ctx, item, PDF_NAME(Count), entry.open ? counts[i] : -counts[i]);
            if (entry.colour_count == 3) {
                pdf_obj* colour = pdf_dict_put_array(ctx, item, PDF_NAME(C), 3);
                for (double v : entry.colour) pdf_array_push_real(ctx, colour, v);
            }
            if (entry.has_style) pdf_dict_put_int(ctx, item, PDF_NAME(F), entry.style);
            if (entry.target == Target::internal && entry.destination.page >= 0)
                pdf_dict_put_drop(ctx, item, PDF_NAME(Dest),
                                  new_destination(ctx, out, entry.destination));
            else if (entry.target == Target::external)
                pdf_dict_put_drop(ctx, item, PDF_NAME(A), copy_plain(ctx, out, entry.action, 0));
        }
    });
    for (int i = 0; i < n; ++i)
        write_outline_level(ctx, out, items[static_cast<std::size_t>(i)].get(),
                            entries[static_cast<std::size_t>(i)].children, next);
}

}  // namespace

int NavigationTransfer::transfer_outline() {
    fz_context* ctx = thread_context();
    pdf_document* src = source_.raw();
    pdf_document* out = out_.raw();
    pdf_obj* first = nullptr;
    bool show_outline = false;
    guarded(ctx, [&] {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, src), PDF_NAME(Root));
        first = pdf_dict_get(ctx, pdf_dict_get(ctx, root, PDF_NAME(Outlines)), PDF_NAME(First));
        show_outline =
            pdf_name_eq(ctx, pdf_dict_get(ctx, root, PDF_NAME(PageMode)), PDF_NAME(UseOutlines));
    });
    std::unordered_set<int> visited;
    const auto retarget_raw = [this](const RawDestination& raw) {
        return retarget(source_destination(raw, page_index(raw.page_object, raw.page_number)));
    };
    const std::vector<OutlineEntry> entries =
        read_outline_level(ctx, src, *named_, first, 0, visited, retarget_raw);
    if (entries.empty()) return 0;

    int shown = 0;
    for (const OutlineEntry& entry : entries)
        shown += 1 + (entry.open ? descendants_shown(entry) : 0);
    const int entry_count = count_entries(entries);
    int next = 0;
    guarded(ctx, [&] { next = reserve_objects(ctx, out, entry_count + 1); });
    ObjHolder outlines;
    guarded(ctx, [&] {
        outlines.reset(new_stored_dict(ctx, out, next, 4));
        pdf_dict_put(ctx, outlines.get(), PDF_NAME(Type), PDF_NAME(Outlines));
        pdf_dict_put_int(ctx, outlines.get(), PDF_NAME(Count), shown);
    });
    ++next;
    write_outline_level(ctx, out, outlines.get(), entries, next);
    // Hung into the catalogue only when complete.
    guarded(ctx, [&] {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, out), PDF_NAME(Root));
        pdf_dict_put(ctx, root, PDF_NAME(Outlines), outlines.get());
        if (show_outline) pdf_dict_put(ctx, root, PDF_NAME(PageMode), PDF_NAME(UseOutlines));
    });
    return entry_count;
}

NavigationCounts transfer_navigation(DocumentSlot& slot, const std::vector<int>& pages,
                                     OutputDocument& out) {
    NavigationCounts counts;
    Document* document = nullptr;
    // The job reads the document in several holds of the lock; it must be
    // the same one each time.
    const auto current = [&]() -> Document& {
        Document* now = slot.get();
        if (now == nullptr || (document != nullptr && now != document))
            throw PdfError("the document was closed during the export");
        return *now;
    };
    std::unique_ptr<NavigationTransfer> transfer;
    {
        std::lock_guard<std::mutex> lock(document_mutex());
        document = &current();
        try {
            transfer = std::make_unique<NavigationTransfer>(*document, out);
        } catch (const PdfError&) {
            return counts;  // no page tree to map destinations with
        }
        try {
            counts.outline_entries = transfer->transfer_outline();
        } catch (const PdfError&) {
        }
    }
    std::unordered_set<int> done;
    for (int page : pages) {
        if (!done.insert(page).second) continue;
        std::lock_guard<std::mutex> lock(document_mutex());
        current();
        try {
            transfer->transfer_links(page);
        } catch (const PdfError&) {
        }
    }
    // Writing touches only the output: no lock.
    try {
        counts.links = transfer->write_links();
        counts.links_carried = transfer->links_carried();
    } catch (const PdfError&) {
    }
    return counts;
}

}  // namespace carvelle::pdf
