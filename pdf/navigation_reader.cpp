#include "pdf/navigation_reader.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "pdf/mupdf_util.h"
#include "pdf/named_destinations.h"
#include "pdf/pdf_text.h"

namespace carvelle::pdf {

using namespace detail;

namespace {

// Bounds against hostile input: copied objects stay small and shallow, and
// an outline nested deeper than any real one is cut off there.
constexpr int kMaxCopyDepth = 8;
constexpr int kMaxCopyEntries = 256;
constexpr int kMaxOutlineDepth = 64;

// The keys that give a link its look, kept as they are.
constexpr int kLookKeys = 5;
pdf_obj* look_key(int index) {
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

// What is known of the named destinations while reading: per entry of the
// index, whether it was read and where it leads. MuPDF calls only.
struct NameMemo {
    SourcePlace* places = nullptr;
    unsigned char* read = nullptr;
};

// ---------------------------------------------------------------------------
// MuPDF calls only: these run inside guarded().

void read_array(fz_context* ctx, pdf_obj* array, SourcePlace* out) {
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

// The explicit destination array behind `value`: the array itself, or a
// dictionary holding it under /D (as a named destination's value may be).
pdf_obj* destination_array(fz_context* ctx, pdf_obj* value) {
    if (pdf_is_dict(ctx, value)) value = pdf_dict_get(ctx, value, PDF_NAME(D));
    return pdf_is_array(ctx, value) ? value : nullptr;
}

// Where `dest` (an array, or a name or string naming one) leads.
void read_place(fz_context* ctx, pdf_document* doc, const NamedDestinations& named, NameMemo memo,
                pdf_obj* dest, SourcePlace* out) {
    if (!pdf_is_name(ctx, dest) && !pdf_is_string(ctx, dest)) {
        if (pdf_obj* array = destination_array(ctx, dest)) read_array(ctx, array, out);
        return;
    }
    if (!named.indexed()) {
        if (pdf_obj* array = destination_array(ctx, named.lookup(ctx, doc, dest)))
            read_array(ctx, array, out);
        return;
    }
    const int entry = named.find(ctx, dest);
    if (entry < 0) return;
    if (memo.read[entry] == 0) {
        SourcePlace place;
        if (pdf_obj* array = destination_array(ctx, named.value(ctx, doc, entry, dest)))
            read_array(ctx, array, &place);
        memo.places[entry] = place;
        memo.read[entry] = 1;
    }
    *out = memo.places[entry];
}

// Reads the /Dest or /A of a link annotation or outline item.
LinkTarget read_target(fz_context* ctx, pdf_document* doc, const NamedDestinations& named,
                       NameMemo memo, pdf_obj* item, SourcePlace* place) {
    if (pdf_obj* direct = pdf_dict_get(ctx, item, PDF_NAME(Dest))) {
        read_place(ctx, doc, named, memo, direct, place);
        return LinkTarget::internal;
    }
    pdf_obj* action = pdf_dict_get(ctx, item, PDF_NAME(A));
    pdf_obj* type = pdf_dict_get(ctx, action, PDF_NAME(S));
    if (pdf_name_eq(ctx, type, PDF_NAME(GoTo))) {
        read_place(ctx, doc, named, memo, pdf_dict_get(ctx, action, PDF_NAME(D)), place);
        return LinkTarget::internal;
    }
    if (pdf_name_eq(ctx, type, PDF_NAME(URI)) || pdf_name_eq(ctx, type, PDF_NAME(Launch)) ||
        pdf_name_eq(ctx, type, PDF_NAME(GoToR)))
        return LinkTarget::external;
    return LinkTarget::none;
}

// A copy of `obj` made of direct objects that belong to no document. Page
// objects, streams and the keys that lead back into the source's structure
// (/P, /Parent, /Next) become null or are left out, so that a copied action
// can never drag the source's page tree or content along.
pdf_obj* copy_plain(fz_context* ctx, pdf_obj* original, int depth) {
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
            copy = pdf_new_array(ctx, nullptr, n);
            for (int i = 0; i < n; ++i)
                pdf_array_push_drop(ctx, copy,
                                    copy_plain(ctx, pdf_array_get(ctx, obj, i), depth + 1));
        } else if (pdf_is_dict(ctx, obj)) {
            pdf_obj* type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
            if (!pdf_name_eq(ctx, type, PDF_NAME(Page)) &&
                !pdf_name_eq(ctx, type, PDF_NAME(Pages))) {
                const int n = std::min(pdf_dict_len(ctx, obj), kMaxCopyEntries);
                copy = pdf_new_dict(ctx, nullptr, n);
                for (int i = 0; i < n; ++i) {
                    pdf_obj* key = pdf_dict_get_key(ctx, obj, i);
                    if (pdf_name_eq(ctx, key, PDF_NAME(P)) ||
                        pdf_name_eq(ctx, key, PDF_NAME(Parent)) ||
                        pdf_name_eq(ctx, key, PDF_NAME(Next)))
                        continue;
                    pdf_dict_put_drop(ctx, copy, key,
                                      copy_plain(ctx, pdf_dict_get_val(ctx, obj, i), depth + 1));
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

// The PDF text of an external action `action` (a plain copy of it).
std::string action_text(fz_context* ctx, pdf_obj* action) {
    ObjHolder copy;
    guarded(ctx, [&] { copy.reset(copy_plain(ctx, action, 0)); });
    return object_text(ctx, copy.get());
}

}  // namespace

NavigationReader::NavigationReader(pdf_document* doc)
    : doc_(doc), named_(std::make_unique<NamedDestinations>()) {
    named_->build(thread_context(), doc);
    name_places_.resize(static_cast<std::size_t>(named_->size()));
    name_read_.assign(static_cast<std::size_t>(named_->size()), 0);
}

NavigationReader::~NavigationReader() {
    fz_context* ctx = thread_context();
    for (pdf_obj* value : last_look_) pdf_drop_obj(ctx, value);
}

int NavigationReader::look_of(pdf_obj* annotation, SourceNavigation& into) {
    fz_context* ctx = thread_context();
    pdf_obj* values[kLookKeys] = {};
    bool same = true;
    guarded(ctx, [&] {
        for (int key = 0; key < kLookKeys; ++key) {
            values[key] = pdf_dict_get(ctx, annotation, look_key(key));
            if ((values[key] != nullptr) != last_has_[key] ||
                (values[key] != nullptr && pdf_objcmp(ctx, values[key], last_look_[key]) != 0))
                same = false;
        }
    });
    if (same) return last_look_index_;
    // A new look: its text, found among the looks read before or added.
    std::string text;
    for (int key = 0; key < kLookKeys; ++key) {
        if (values[key] == nullptr) continue;
        ObjHolder copy;
        guarded(ctx, [&] { copy.reset(copy_plain(ctx, values[key], 0)); });
        text += '/';
        text += pdf_to_name(ctx, look_key(key));
        text += ' ';
        text += object_text(ctx, copy.get());
    }
    const auto [found, added] = look_index_.try_emplace(text, static_cast<int>(into.looks.size()));
    if (added) into.looks.push_back(text);
    // Remembered as copies: the annotation's own values may be gone by the
    // next page.
    for (int key = 0; key < kLookKeys; ++key) {
        pdf_drop_obj(ctx, last_look_[key]);
        last_look_[key] = nullptr;
        last_has_[key] = values[key] != nullptr;
        if (values[key] != nullptr)
            guarded(ctx, [&] { last_look_[key] = copy_plain(ctx, values[key], 0); });
    }
    last_look_index_ = found->second;
    return last_look_index_;
}

void NavigationReader::read_links(int page, int page_object, SourceNavigation& into) {
    fz_context* ctx = thread_context();
    pdf_document* doc = doc_;
    ObjHolder page_dict;
    pdf_obj* annots = nullptr;
    int count = 0;
    guarded(ctx, [&] {
        page_dict.reset(pdf_load_object(ctx, doc, page_object));
        annots = pdf_dict_get(ctx, page_dict.get(), PDF_NAME(Annots));
        count = pdf_array_len(ctx, annots);
    });
    SourcePageLinks links;
    links.page = page;
    links.page_object = page_object;
    const NamedDestinations& named = *named_;
    const NameMemo memo{name_places_.data(), name_read_.data()};
    // An annotation that /Annots lists more than once is one annotation:
    // read (and carried over) once.
    std::unordered_set<int> listed;
    for (int i = 0; i < count; ++i) {
        pdf_obj* annot = nullptr;
        int annot_num = 0;
        bool is_link = false;
        fz_rect rect{};
        SourceLink link;
        SourcePlace* place = &link.place;
        LinkTarget target = LinkTarget::none;
        try {
            guarded(ctx, [&] {
                annot = pdf_array_get(ctx, annots, i);
                if (pdf_is_indirect(ctx, annot)) annot_num = pdf_to_num(ctx, annot);
            });
            if (annot_num != 0 && !listed.insert(annot_num).second) continue;
            guarded(ctx, [&] {
                is_link =
                    pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Link));
                if (!is_link) return;
                rect = pdf_dict_get_rect(ctx, annot, PDF_NAME(Rect));
                target = read_target(ctx, doc, named, memo, annot, place);
            });
            if (!is_link || target == LinkTarget::none) continue;
            if (target == LinkTarget::internal && !link.place.found) continue;  // leads nowhere
            link.target = target;
            link.rect = layout::Rect{rect.x0, rect.y0, rect.x1, rect.y1}.normalized();
            link.look = look_of(annot, into);
            if (target == LinkTarget::external) {
                pdf_obj* action = nullptr;
                guarded(ctx, [&] { action = pdf_dict_get(ctx, annot, PDF_NAME(A)); });
                into.actions.push_back(action_text(ctx, action));
                link.action = static_cast<int>(into.actions.size()) - 1;
            }
        } catch (const PdfError&) {
            continue;  // a damaged annotation is left out
        }
        links.links.push_back(link);
    }
    if (!links.links.empty()) into.pages.push_back(std::move(links));
}

namespace {

// The source's outline entries from `item` on along /Next, with their
// children; each item is read once (a cycle ends its level).
std::vector<SourceOutlineEntry> read_outline_level(fz_context* ctx, pdf_document* doc,
                                                   const NamedDestinations& named, NameMemo memo,
                                                   pdf_obj* item, int depth,
                                                   std::unordered_set<int>& visited,
                                                   SourceNavigation& into) {
    std::vector<SourceOutlineEntry> entries;
    while (item != nullptr) {
        int num = 0;
        const char* title = nullptr;
        std::size_t title_length = 0;
        SourceOutlineEntry entry;
        SourceOutlineEntry* e = &entry;
        pdf_obj* action = nullptr;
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
                    e->colour_count = 3;
                    for (int i = 0; i < 3; ++i)
                        e->colour[i] = pdf_to_real(ctx, pdf_array_get(ctx, colour, i));
                }
                pdf_obj* style = pdf_dict_get(ctx, item, PDF_NAME(F));
                e->has_style = pdf_is_int(ctx, style);
                e->style = pdf_to_int(ctx, style);
                e->open = pdf_dict_get_int(ctx, item, PDF_NAME(Count)) > 0;
                e->target = read_target(ctx, doc, named, memo, item, &e->place);
                if (e->target == LinkTarget::external)
                    action = pdf_dict_get(ctx, item, PDF_NAME(A));
                first = pdf_dict_get(ctx, item, PDF_NAME(First));
                next = pdf_dict_get(ctx, item, PDF_NAME(Next));
            });
            if (title == nullptr) break;  // not an outline item
            if (num > 0 && !visited.insert(num).second) break;
            entry.title.assign(title, title_length);
            if (entry.target == LinkTarget::external) {
                into.actions.push_back(action_text(ctx, action));
                entry.action = static_cast<int>(into.actions.size()) - 1;
            }
        } catch (const PdfError&) {
            break;  // the rest of a damaged level is lost
        }
        if (first != nullptr && depth + 1 < kMaxOutlineDepth)
            entry.children =
                read_outline_level(ctx, doc, named, memo, first, depth + 1, visited, into);
        entries.push_back(std::move(entry));
        item = next;
    }
    return entries;
}

}  // namespace

void NavigationReader::read_outline(SourceNavigation& into) {
    fz_context* ctx = thread_context();
    pdf_document* doc = doc_;
    pdf_obj* first = nullptr;
    bool show_outline = false;
    guarded(ctx, [&] {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        first = pdf_dict_get(ctx, pdf_dict_get(ctx, root, PDF_NAME(Outlines)), PDF_NAME(First));
        show_outline =
            pdf_name_eq(ctx, pdf_dict_get(ctx, root, PDF_NAME(PageMode)), PDF_NAME(UseOutlines));
    });
    std::unordered_set<int> visited;
    const NameMemo memo{name_places_.data(), name_read_.data()};
    into.outline = read_outline_level(ctx, doc, *named_, memo, first, 0, visited, into);
    into.show_outline = show_outline;
}

}  // namespace carvelle::pdf
