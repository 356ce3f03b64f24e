#include "pdf/navigation_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>

#include "pdf/mupdf_util.h"
#include "pdf/named_destinations.h"
#include "pdf/pdf_text.h"

namespace carvelle::pdf {

using namespace detail;

namespace detail {

// One object stream decoded, with the table of its objects (their numbers
// and offsets, from its first bytes). Made and dropped with MuPDF's
// allocator: it is filled inside MuPDF's frames.
struct DecodedStream {
    fz_buffer* data = nullptr;
    int first = 0;  // offset of the first object
    int count = 0;
    int* numbers = nullptr;
    std::int64_t* offsets = nullptr;
};

// What is known of the named destinations while reading: per entry of the
// index, whether it was read and where it leads. MuPDF calls only.
struct NameMemo {
    SourcePlace* places = nullptr;
    unsigned char* read = nullptr;
    // Per object number (`streams` of them), the object stream decoded
    // there, if any.
    DecodedStream** decoded = nullptr;
    std::size_t streams = 0;
    // Names looked up through MuPDF's search of the tree (while the reader
    // has not indexed them).
    int* searched = nullptr;
};

}  // namespace detail

namespace {

// Bounds against hostile input: copied objects stay small and shallow, and
// an outline nested deeper than any real one is cut off there.
constexpr int kMaxCopyDepth = 8;
// A longer array or dictionary is cut to its first 256 entries, not refused. Dictionary keys that
// copy_plain() skips count towards the limit too.
constexpr int kMaxCopyEntries = 256;
// The top level has depth 0 and children are read while depth + 1 is below this, so levels 0 to 63
// are kept. An entry on level 63 stays but loses its children.
constexpr int kMaxOutlineDepth = 64;

// The keys that give a link its look, kept as they are.
constexpr int kLookKeys = 5;
// The index is also the position in last_look_ and last_has_, and the order here is the order of
// the keys in a look's text. Changing the number of keys means changing kLookKeys and both member
// arrays with it.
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

// A reference dropped with the reader's context, which need not be the
// calling thread's own (a reader may run with a context of its own).
struct OwnedObj {
    fz_context* ctx;
    pdf_obj* obj = nullptr;
    explicit OwnedObj(fz_context* c) : ctx(c) {}
    ~OwnedObj() { pdf_drop_obj(ctx, obj); }
    OwnedObj(const OwnedObj&) = delete;
    OwnedObj& operator=(const OwnedObj&) = delete;
    pdf_obj* get() const { return obj; }
    void reset(pdf_obj* o) noexcept {
        pdf_drop_obj(ctx, obj);
        obj = o;
    }
};

// Names looked up through MuPDF's search before they are indexed.
constexpr int kSearchedNames = 4096;

// The largest object stream decoded whole (real ones hold a few hundred
// kilobytes at most).
constexpr std::size_t kMaxDecodedStream = 64u << 20;

// ---------------------------------------------------------------------------
// MuPDF calls only: these run inside guarded().

void read_array(fz_context* ctx, pdf_obj* array, SourcePlace* out) {
    // The first element says which page: a reference gives its object number, an integer is taken
    // as a page number. With anything else `out` stays as it was, not found, and the coordinates
    // are not looked at.
    pdf_obj* page = pdf_array_get(ctx, array, 0);
    if (pdf_is_indirect(ctx, page))
        out->page_object = pdf_to_num(ctx, page);
    else if (pdf_is_int(ctx, page))
        out->page_number = pdf_to_int(ctx, page);
    else
        return;
    out->found = true;
    // Sets the flag and the value together, or neither. A null or missing coordinate stays open,
    // and infinities and NaN are refused, so later comparisons and hashing of a place deal with
    // finite numbers only.
    const auto coordinate = [&](int index, bool* has, double* value) {
        pdf_obj* number = pdf_array_get(ctx, array, index);
        if (pdf_is_number(ctx, number) && std::isfinite(pdf_to_real(ctx, number))) {
            *has = true;
            *value = pdf_to_real(ctx, number);
        }
    };
    // Which element is x and which is y depends on the kind. [page /XYZ 72 700 null] gives x 72
    // and y 700, while [page /FitH 700] gives y 700 alone. A kind not listed here, such as /Fit,
    // leaves both open and still counts as found.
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

void drop_decoded(fz_context* ctx, DecodedStream* stream) {
    if (stream == nullptr) return;
    fz_drop_buffer(ctx, stream->data);
    fz_free(ctx, stream->numbers);
    fz_free(ctx, stream->offsets);
    fz_free(ctx, stream);
}

// Object stream `stream_num` decoded and its table read; one with no table
// (count 0) when it cannot be decoded or its table cannot be read: its
// objects are left to MuPDF, which may repair the file. Null only when no
// memory was left for it. MuPDF calls only; never throws.
DecodedStream* decode_stream(fz_context* ctx, pdf_document* doc, int stream_num) {
    DecodedStream* stream = nullptr;
    pdf_obj* dict = nullptr;
    fz_stream* stm = nullptr;
    pdf_lexbuf buf;
    pdf_lexbuf_init(ctx, &buf, PDF_LEXBUF_SMALL);
    fz_var(stream);
    fz_var(dict);
    fz_var(stm);
    fz_try(ctx) {
        stream = static_cast<DecodedStream*>(fz_calloc(ctx, 1, sizeof(DecodedStream)));
        dict = pdf_load_object(ctx, doc, stream_num);
        const int count = pdf_dict_get_int(ctx, dict, PDF_NAME(N));
        stream->first = pdf_dict_get_int(ctx, dict, PDF_NAME(First));
        if (count <= 0 || stream->first < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "not an object stream");
        // Decoded to a bound: beyond it (a hostile stream) MuPDF's own
        // reading, which does not hold it whole, takes over.
        int truncated = 0;
        stm = pdf_open_stream_number(ctx, doc, stream_num);
        stream->data = fz_read_best(ctx, stm, 0, &truncated, kMaxDecodedStream);
        fz_drop_stream(ctx, stm);
        stm = nullptr;
        if (truncated) fz_throw(ctx, FZ_ERROR_GENERIC, "object stream not decoded");
        // A table shorter than its count, or naming an object the file
        // cannot have, makes the stream corrupt to MuPDF (none of its
        // objects loads): such a stream is left to it. Each entry of the
        // table takes four bytes at least ("1 0 ").
        if (static_cast<std::size_t>(count) > stream->data->len / 4 + 1)
            fz_throw(ctx, FZ_ERROR_GENERIC, "object stream shorter than its count");
        stream->numbers = static_cast<int*>(fz_calloc(ctx, count, sizeof(int)));
        stream->offsets = static_cast<std::int64_t*>(fz_calloc(ctx, count, sizeof(std::int64_t)));
        stm = fz_open_buffer(ctx, stream->data);
        const int objects = pdf_xref_len(ctx, doc);
        for (int i = 0; i < count; ++i) {
            if (pdf_lex(ctx, stm, &buf) != PDF_TOK_INT)
                fz_throw(ctx, FZ_ERROR_GENERIC, "corrupt object stream");
            const std::int64_t number = buf.i;
            if (pdf_lex(ctx, stm, &buf) != PDF_TOK_INT || number <= 0 || number >= objects)
                fz_throw(ctx, FZ_ERROR_GENERIC, "corrupt object stream");
            stream->numbers[i] = static_cast<int>(number);
            stream->offsets[i] = buf.i;
        }
        stream->count = count;
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
        pdf_drop_obj(ctx, dict);
        pdf_lexbuf_fin(ctx, &buf);
    }
    fz_catch(ctx) {
        if (stream != nullptr) stream->count = 0;
    }
    return stream;
}

// Object `num` parsed alone from `stream` (where the cross-reference table
// puts it at `index`): a new reference, or null when it is not there.
pdf_obj* parse_alone(fz_context* ctx, pdf_document* doc, const DecodedStream& stream, int num,
                     int index) {
    if (index < 0 || index >= stream.count || stream.numbers[index] != num ||
        stream.offsets[index] < 0 || stream.data == nullptr)
        return nullptr;
    const std::int64_t at = stream.first + stream.offsets[index];
    if (at >= static_cast<std::int64_t>(stream.data->len)) return nullptr;
    pdf_obj* result = nullptr;
    fz_stream* stm = nullptr;
    pdf_lexbuf buf;
    pdf_lexbuf_init(ctx, &buf, PDF_LEXBUF_SMALL);
    fz_var(result);
    fz_var(stm);
    fz_try(ctx) {
        stm = fz_open_buffer(ctx, stream.data);
        fz_seek(ctx, stm, at, SEEK_SET);
        result = pdf_parse_stm_obj(ctx, doc, stm, &buf);
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
        pdf_lexbuf_fin(ctx, &buf);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return result;
}

// Object `num` as a new reference (null for none). A named destination's
// value mostly sits among a hundred objects of other pages in an object
// stream that the export has not read, and MuPDF parses a whole stream (and
// keeps it) to give one of its objects: for the outline of a single-page
// export that was most of the document. Such an object is parsed alone from
// the stream, decoded once and kept by the reader; one read before, or not
// in a stream, is MuPDF's.
pdf_obj* load_number(fz_context* ctx, pdf_document* doc, NameMemo memo, int num) {
    if (num <= 0 || num >= pdf_xref_len(ctx, doc)) return nullptr;
    // The entry's fields are copied: decoding may repair the file, which
    // replaces the table.
    const pdf_xref_entry* entry = pdf_get_xref_entry_no_null(ctx, doc, num);
    const std::int64_t stream_num = entry->ofs;
    const int index = entry->gen;
    if (entry->obj == nullptr && entry->type == 'o' && stream_num > 0 &&
        static_cast<std::uint64_t>(stream_num) < memo.streams) {
        DecodedStream*& stream = memo.decoded[stream_num];
        if (stream == nullptr) stream = decode_stream(ctx, doc, static_cast<int>(stream_num));
        if (stream != nullptr)
            if (pdf_obj* alone = parse_alone(ctx, doc, *stream, num, index)) return alone;
    }
    return pdf_load_object(ctx, doc, num);
}

// The object `ref` refers to, as load_number() gives it.
pdf_obj* load_referred(fz_context* ctx, pdf_document* doc, NameMemo memo, pdf_obj* ref) {
    return load_number(ctx, doc, memo, pdf_to_num(ctx, ref));
}

// Where the value of a named destination leads.
void read_named_value(fz_context* ctx, pdf_document* doc, NameMemo memo, pdf_obj* value,
                      SourcePlace* out) {
    if (!pdf_is_indirect(ctx, value)) {
        if (pdf_obj* array = destination_array(ctx, value)) read_array(ctx, array, out);
        return;
    }
    pdf_obj* loaded = load_referred(ctx, doc, memo, value);
    fz_try(ctx) {
        if (pdf_obj* array = destination_array(ctx, loaded)) read_array(ctx, array, out);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, loaded);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

// Where `dest` (an array, or a name or string naming one) leads.
void read_place(fz_context* ctx, pdf_document* doc, const NamedDestinations& named, NameMemo memo,
                pdf_obj* dest, SourcePlace* out) {
    if (!pdf_is_name(ctx, dest) && !pdf_is_string(ctx, dest)) {
        if (pdf_obj* array = destination_array(ctx, dest)) read_array(ctx, array, out);
        return;
    }
    if (!named.indexed()) {
        ++*memo.searched;
        read_named_value(ctx, doc, memo, named.lookup(ctx, doc, dest), out);
        return;
    }
    const int entry = named.find(ctx, dest);
    if (entry < 0) return;
    if (memo.read[entry] == 0) {
        SourcePlace place;
        read_named_value(ctx, doc, memo, named.value(ctx, doc, entry, dest), &place);
        memo.places[entry] = place;
        memo.read[entry] = 1;
    }
    *out = memo.places[entry];
}

// Reads the /Dest or /A of a link annotation or outline item.
LinkTarget read_target(fz_context* ctx, pdf_document* doc, const NamedDestinations& named,
                       NameMemo memo, pdf_obj* item, SourcePlace* place) {
    // /Dest is looked at first, and an item that has one is internal whatever its /A says. The
    // result is internal even when the place could not be read; callers have to check place->found
    // or cope with a page that is not there.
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
    // For these the place stays empty. The caller fetches /A again and copies it as text.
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
    // The stream test uses the unresolved object, because a stream is known by its reference; the
    // resolved dictionary alone would look like any other. The depth limit also ends reference
    // cycles: depths 0 to 8 are copied, and what lies deeper becomes null.
    if (depth > kMaxCopyDepth || pdf_is_stream(ctx, original)) return PDF_NULL;
    pdf_obj* const obj = pdf_resolve_indirect_chain(ctx, original);
    if (pdf_is_int(ctx, obj)) return pdf_new_int(ctx, pdf_to_int64(ctx, obj));
    if (pdf_is_real(ctx, obj)) return pdf_new_real(ctx, pdf_to_real(ctx, obj));
    if (pdf_is_bool(ctx, obj)) return pdf_to_bool(ctx, obj) ? PDF_TRUE : PDF_FALSE;
    if (pdf_is_name(ctx, obj)) return pdf_new_name(ctx, pdf_to_name(ctx, obj));
    if (pdf_is_string(ctx, obj))
        return pdf_new_string(ctx, pdf_to_str_buf(ctx, obj), pdf_to_str_len(ctx, obj));
    pdf_obj* copy = nullptr;
    // MuPDF errors jump back to fz_catch with longjmp, and without fz_var the value of `copy`
    // assigned inside the try could be lost there, so that the half-built container would not be
    // dropped.
    fz_var(copy);
    fz_try(ctx) {
        if (pdf_is_array(ctx, obj)) {
            const int n = std::min(pdf_array_len(ctx, obj), kMaxCopyEntries);
            copy = pdf_new_array(ctx, nullptr, n);
            // The array keeps its length up to the limit: an element that may not be copied
            // becomes null in its place, so the positions of the others do not shift.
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
                    // Keys are compared at every depth, so a /Next inside a nested action is left
                    // out as well. The _drop call hands the new value over to the dictionary,
                    // which leaves nothing to release here.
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
    // Still null for page and page tree dictionaries and for kinds of object not handled above.
    // The caller gets an object it owns in every case, never a null pointer.
    return copy != nullptr ? copy : PDF_NULL;
}

// The PDF text of an external action `action` (a plain copy of it).
std::string action_text(fz_context* ctx, pdf_obj* action) {
    OwnedObj copy(ctx);
    guarded(ctx, [&] { copy.reset(copy_plain(ctx, action, 0)); });
    return object_text(ctx, copy.get());
}

}  // namespace

NavigationReader::NavigationReader(pdf_document* doc, bool index_names)
    : NavigationReader(thread_context(), doc, index_names) {}

NavigationReader::NavigationReader(fz_context* ctx, pdf_document* doc, bool index_names)
    : ctx_(ctx), doc_(doc), named_(std::make_unique<NamedDestinations>()) {
    if (index_names) index_names_now();
    int objects = 0;
    guarded(ctx, [&] { objects = pdf_xref_len(ctx, doc); });
    decoded_.assign(static_cast<std::size_t>(std::max(objects, 0)), nullptr);
}

void NavigationReader::index_names_now() {
    indexed_ = true;
    named_->build(ctx_, doc_);
    name_places_.assign(static_cast<std::size_t>(named_->size()), SourcePlace{});
    name_read_.assign(static_cast<std::size_t>(named_->size()), 0);
}

NameMemo NavigationReader::names_memo() {
    // Past a few thousand searches the index pays: MuPDF searches the tree
    // from its root for each name (and all of it for a missing one).
    if (!indexed_ && searched_ > kSearchedNames) index_names_now();
    return NameMemo{name_places_.data(), name_read_.data(), decoded_.data(), decoded_.size(),
                    &searched_};
}

NavigationReader::~NavigationReader() {
    fz_context* ctx = ctx_;
    for (pdf_obj* value : last_look_) pdf_drop_obj(ctx, value);
    for (DecodedStream* stream : decoded_) drop_decoded(ctx, stream);
}

int NavigationReader::look_of(pdf_obj* annotation, SourceNavigation& into) {
    fz_context* ctx = ctx_;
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
        OwnedObj copy(ctx);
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

void NavigationReader::read_links(int page, int page_object, SourceNavigation& into,
                                  const std::vector<layout::Rect>* regions) {
    fz_context* ctx = ctx_;
    pdf_document* doc = doc_;
    OwnedObj page_dict(ctx);
    pdf_obj* annots = nullptr;
    int count = 0;
    const NameMemo first = names_memo();
    guarded(ctx, [&] {
        page_dict.reset(load_number(ctx, doc, first, page_object));
        annots = pdf_dict_get(ctx, page_dict.get(), PDF_NAME(Annots));
        count = pdf_array_len(ctx, annots);
    });
    SourcePageLinks links;
    links.page = page;
    links.page_object = page_object;
    const NamedDestinations& named = *named_;
    // An annotation that /Annots lists more than once is one annotation:
    // read (and carried over) once.
    std::unordered_set<int> listed;
    for (int i = 0; i < count; ++i) {
        const NameMemo memo = names_memo();
        pdf_obj* annot = nullptr;
        OwnedObj loaded(ctx);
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
                // Annotations, like named destinations' values, mostly sit
                // in object streams that the export has not read.
                if (pdf_is_indirect(ctx, annot)) {
                    loaded.reset(load_referred(ctx, doc, memo, annot));
                    annot = loaded.get();
                }
                is_link =
                    pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Link));
                if (!is_link) return;
                rect = pdf_dict_get_rect(ctx, annot, PDF_NAME(Rect));
            });
            if (!is_link) continue;
            link.rect = layout::Rect{rect.x0, rect.y0, rect.x1, rect.y1}.normalized();
            // A link outside every region has nowhere to go: its target is
            // not looked up.
            if (regions != nullptr &&
                std::none_of(regions->begin(), regions->end(), [&](const layout::Rect& region) {
                    return !link.rect.intersect(region).is_empty();
                }))
                continue;
            guarded(ctx, [&] { target = read_target(ctx, doc, named, memo, annot, place); });
            if (target == LinkTarget::none) continue;
            if (target == LinkTarget::internal && !link.place.found) continue;  // leads nowhere
            link.target = target;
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
                                                   const NamedDestinations& named,
                                                   const std::function<NameMemo()>& names,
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
        const NameMemo memo = names();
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
                read_outline_level(ctx, doc, named, names, first, depth + 1, visited, into);
        entries.push_back(std::move(entry));
        item = next;
    }
    return entries;
}

}  // namespace

void NavigationReader::read_outline(SourceNavigation& into) {
    fz_context* ctx = ctx_;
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
    const std::function<NameMemo()> names = [this] { return names_memo(); };
    into.outline = read_outline_level(ctx, doc, *named_, names, first, 0, visited, into);
    into.show_outline = show_outline;
}

}  // namespace carvelle::pdf
