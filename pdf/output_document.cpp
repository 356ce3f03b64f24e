#include "pdf/output_document.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <zlib.h>

#include "pdf/document.h"
#include "pdf/document_lock.h"
#include "pdf/memory_budget.h"
#include "pdf/mupdf_util.h"
#include "pdf/page_boxes.h"
#include "pdf/prepared_cuts.h"
#include "pdf/save_target.h"
#include "pdf/strip_outside.h"

namespace carvelle::pdf {

using namespace detail;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Placement geometry, in doubles. Row-vector convention as in PDF and MuPDF:
// a point maps as [x y 1] * M, and concat(A, B) applies A first, then B.

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

Matrix concat(const Matrix& one, const Matrix& two) {
    return {one.a * two.a + one.b * two.c,         one.a * two.b + one.b * two.d,
            one.c * two.a + one.d * two.c,         one.c * two.b + one.d * two.d,
            one.e * two.a + one.f * two.c + two.e, one.e * two.b + one.f * two.d + two.f};
}

Matrix translate(double x, double y) {
    return {1, 0, 0, 1, x, y};
}
Matrix scale(double x, double y) {
    return {x, 0, 0, y, 0, 0};
}

// Counter-clockwise in PDF space (y up). Quarter turns are exact so that the
// written matrix holds plain 0 and ±1 instead of 6e-17.
Matrix rotate(int degrees) {
    int r = degrees % 360;
    if (r < 0) r += 360;
    double s = 0;
    double c = 1;
    switch (r) {
        case 0:
            break;
        case 90:
            s = 1, c = 0;
            break;
        case 180:
            s = 0, c = -1;
            break;
        case 270:
            s = -1, c = 0;
            break;
        default: {
            const double rad = r * 3.14159265358979323846 / 180.0;
            s = std::sin(rad);
            c = std::cos(rad);
        }
    }
    return {c, s, -s, c, 0, 0};
}

Rect transform_bounds(const Rect& r, const Matrix& m) {
    const double xs[4] = {r.x0, r.x1, r.x0, r.x1};
    const double ys[4] = {r.y0, r.y0, r.y1, r.y1};
    Rect out{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i] * m.a + ys[i] * m.c + m.e;
        const double y = xs[i] * m.b + ys[i] * m.d + m.f;
        out.x0 = std::min(out.x0, x);
        out.y0 = std::min(out.y0, y);
        out.x1 = std::max(out.x1, x);
        out.y1 = std::max(out.y1, y);
    }
    return out;
}

// The matrix that turns `source` (PDF space of the source page) by `angle`
// degrees counter-clockwise about its centre and fits it into `target`:
// uniformly scaled and centred when `keep_proportions`, stretched otherwise.
Matrix placement_matrix(const Rect& source, const Rect& target, int angle, bool keep_proportions) {
    Matrix m = concat(translate(-(source.x0 + source.x1) / 2, -(source.y0 + source.y1) / 2),
                      rotate(angle));
    const Rect turned = transform_bounds(source, m);
    double fw = target.width() / turned.width();
    double fh = target.height() / turned.height();
    if (keep_proportions) fw = fh = std::min(fw, fh);
    m = concat(m, scale(fw, fh));
    return concat(m, translate((target.x0 + target.x1) / 2, (target.y0 + target.y1) / 2));
}

fz_rect to_fz_rect(const Rect& r) {
    return fz_make_rect(static_cast<float>(r.x0), static_cast<float>(r.y0),
                        static_cast<float>(r.x1), static_cast<float>(r.y1));
}

// Content-stream numbers: fixed notation (PDF has no exponent form), '.' as
// the decimal point whatever the C locale, trailing zeros dropped.
void append_number(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) throw PdfError("placement produced a non-finite number");
    char text[400];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) throw PdfError("placement number out of range");
    char* last = end;
    if (std::find(text, end, '.') != end) {
        while (last[-1] == '0') --last;
        if (last[-1] == '.') --last;
    }
    std::string_view number(text, static_cast<std::size_t>(last - text));
    if (number == "-0") number = "0";
    out.append(number);
    out.push_back(' ');
}

// One slice: save state, map the form into the target, clip to the region
// (in the form's coordinates, i.e. the source's PDF space) and draw it.
std::string slice_content(const Matrix& m, const Rect& clip, const char* form_name) {
    std::string s = "q ";
    for (double v : {m.a, m.b, m.c, m.d}) append_number(s, v, 9);
    for (double v : {m.e, m.f}) append_number(s, v, 6);
    s += "cm ";
    for (double v : {clip.x0, clip.y0, clip.width(), clip.height()}) append_number(s, v, 6);
    s += "re W n /";
    s += form_name;
    s += " Do Q\n";
    return s;
}

// A page content stream that can be copied still compressed: a single
// stream whose only filter is FlateDecode. Anything else is decoded.
bool flate_only(fz_context* ctx, pdf_obj* contents, pdf_obj** parms) {
    *parms = nullptr;
    if (!pdf_is_stream(ctx, contents)) return false;
    pdf_obj* filter = pdf_dict_get(ctx, contents, PDF_NAME(Filter));
    pdf_obj* decode = pdf_dict_get(ctx, contents, PDF_NAME(DecodeParms));
    if (pdf_is_array(ctx, filter)) {
        if (pdf_array_len(ctx, filter) != 1) return false;
        filter = pdf_array_get(ctx, filter, 0);
        if (pdf_is_array(ctx, decode)) decode = pdf_array_get(ctx, decode, 0);
    }
    if (!pdf_name_eq(ctx, filter, PDF_NAME(FlateDecode))) return false;
    if (pdf_is_dict(ctx, decode)) *parms = decode;
    return true;
}

// Appends the rest of a decoded stream to `buffer`, throwing once it grows
// past `limit` bytes. MuPDF calls only: it runs inside guarded(), and the
// caller's holder drops the buffer on failure.
void read_bounded(fz_context* ctx, fz_stream* stream, fz_buffer* buffer, std::size_t limit) {
    for (;;) {
        // Grow by doubling, but never past one byte over the limit.
        if (buffer->len == buffer->cap)
            fz_resize_buffer(ctx, buffer, std::min(buffer->cap * 2, limit + 1));
        const std::size_t n =
            fz_read(ctx, stream, buffer->data + buffer->len, buffer->cap - buffer->len);
        if (n == 0) break;
        buffer->len += n;
        if (buffer->len > limit)
            throw_own(ctx, ErrorKind::TooLarge, 0, "page content is larger than %d MB",
                      static_cast<int>(limit >> 20));
    }
}

// The object number of `obj` if it is a reference, else 0.
int indirect_number(fz_context* ctx, pdf_obj* obj) {
    return pdf_is_indirect(ctx, obj) ? pdf_to_num(ctx, obj) : 0;
}

// Adds `count` free entries to the end of the document's cross-reference
// table in one step, set up as pdf_create_object sets up one, and returns
// the first one's number. MuPDF calls only.
int add_free_entries(fz_context* ctx, pdf_document* doc, int count) {
    const int first = pdf_xref_len(ctx, doc);
    if (count <= 0) return first;
    if (count > PDF_MAX_OBJECT_NUMBER - first)
        throw_own(ctx, ErrorKind::TooLarge, 0, "too many objects stored in pdf");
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

// A free object number from `block`, which takes a new block at the end of
// the table when it is used up. Where AmortisedGrowth (below) keeps the
// table from being copied for every new entry, a block is one number, so
// that objects are numbered as MuPDF numbers them and no entry is left free
// in the file; elsewhere a block is a thirty-second of the table, so that it
// is copied a bounded number of times per object. MuPDF calls only.
int take_number(fz_context* ctx, pdf_document* doc, OutputDocument::NumberBlock* block) {
    if (block->next == block->end) {
#if defined(__GLIBC__)
        const int count = 1;
#else
        const int count = std::max(256, pdf_xref_len(ctx, doc) / 32);
#endif
        block->next = add_free_entries(ctx, doc, count);
        block->end = block->next + count;
    }
    return block->next++;
}

// pdf_add_object with a number from `block`: a new reference to `obj`,
// which becomes an object of its own. MuPDF calls only.
pdf_obj* add_object(fz_context* ctx, pdf_document* doc, OutputDocument::NumberBlock* block,
                    pdf_obj* obj) {
    const int num = take_number(ctx, doc, block);
    pdf_update_object(ctx, doc, num, obj);
    return pdf_new_indirect(ctx, doc, num, 0);
}

// pdf_add_stream with a number from `block`; `dict` may be null for a
// stream of nothing but its length. MuPDF calls only.
pdf_obj* add_stream(fz_context* ctx, pdf_document* doc, OutputDocument::NumberBlock* block,
                    fz_buffer* buffer, pdf_obj* dict, int compressed) {
    pdf_obj* made = dict == nullptr ? pdf_new_dict(ctx, doc, 4) : nullptr;
    pdf_obj* ref = nullptr;
    fz_var(ref);
    fz_try(ctx) {
        ref = add_object(ctx, doc, block, dict == nullptr ? made : dict);
        pdf_update_stream(ctx, doc, ref, buffer, compressed);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, made);
    }
    fz_catch(ctx) {
        pdf_drop_obj(ctx, ref);
        fz_rethrow(ctx);
    }
    return ref;
}

// MuPDF grows some tables one element at a time: the output's cross-
// reference table gains one entry for every object copied from a source
// (fonts, images, resources), through realloc, which copies the whole table
// whenever it cannot extend it in place. While this thread builds the
// output, a small step past the end of a large block grows it by half
// instead, so that such a table is copied a few dozen times, not once per
// object. The growth goes through the context's own realloc (the memory
// budget's, which counts it), only with a larger size; its blocks are
// malloc's, so any context frees them alike.
class AmortisedGrowth {
  public:
    explicit AmortisedGrowth(fz_context* ctx) : ctx_(ctx), previous_(ctx->alloc.realloc) {
#if defined(__GLIBC__)
        if (previous_ != &grow) {
            outer_ = previous_;
            ctx_->alloc.realloc = &grow;
        }
#endif
    }
    ~AmortisedGrowth() {
        ctx_->alloc.realloc = previous_;
    }
    AmortisedGrowth(const AmortisedGrowth&) = delete;
    AmortisedGrowth& operator=(const AmortisedGrowth&) = delete;

  private:
#if defined(__GLIBC__)
    // The realloc that grow() stands in front of on this thread.
    static inline thread_local void* (*outer_)(void*, void*, size_t) = nullptr;

    static void* grow(void* user, void* old, size_t size) {
        constexpr size_t kLarge = size_t{64} << 10;
        if (old != nullptr && size >= kLarge) {
            const size_t usable = malloc_usable_size(old);
            if (size <= usable && size > usable / 2) return old;  // fits as it is
            if (size > usable && size - usable <= usable / 8) size = usable + usable / 2;
        }
        return outer_ != nullptr ? outer_(user, old, size) : std::realloc(old, size);
    }
#endif
    fz_context* ctx_;
    void* (*previous_)(void*, void*, size_t);
};

// ---------------------------------------------------------------------------
// Saving through a file that reports every write error (MuPDF's own file
// output only warns when the final flush fails, which would truncate silently).

struct FileSink {
    std::FILE* file = nullptr;
    int64_t written = 0;
};

void sink_write(fz_context* ctx, void* state, const void* data, size_t n) {
    auto* sink = static_cast<FileSink*>(state);
    if (std::fwrite(data, 1, n, sink->file) != n) {
        const int error = errno;
        throw_own(ctx, ErrorKind::Io, error, "cannot write output file: %s", std::strerror(error));
    }
    sink->written += static_cast<int64_t>(n);
}

int64_t sink_tell(fz_context*, void* state) {
    return static_cast<FileSink*>(state)->written;
}

void sink_close(fz_context* ctx, void* state) {
    auto* sink = static_cast<FileSink*>(state);
    if (std::fflush(sink->file) != 0) {
        const int error = errno;
        throw_own(ctx, ErrorKind::Io, error, "cannot write output file: %s", std::strerror(error));
    }
}

fs::path path_from_utf8(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8_from_path(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// File systems limit one name to 255 bytes (Linux, macOS) or 255 UTF-16 units
// (Windows); counting bytes keeps within both.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kSuffixBytes = 17;  // ".%012llx.tmp"

// The target's name as far as it fits into a temporary name beside the
// suffix, cut at a UTF-8 character boundary: a target whose name is already
// close to the limit must still be writable.
std::u8string temporary_stem(const fs::path& target) {
    std::u8string name = target.filename().u8string();
    const std::size_t room = kMaxNameBytes - 1 - kSuffixBytes;  // 1: the leading dot
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

// Creates a new, empty file next to `target` (".<name>.<random>.tmp") that no
// other writer can have opened, and returns it open for writing.
std::FILE* create_temporary(const fs::path& target, fs::path* temp_path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const fs::path folder = target.parent_path();
    const std::u8string stem = temporary_stem(target);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xffffffffffffULL));
        fs::path candidate =
            folder / fs::path(u8"." + stem + std::u8string(suffix, suffix + std::strlen(suffix)));
#ifdef _WIN32
        std::FILE* file = _wfopen(candidate.c_str(), L"w+bx");
#else
        std::FILE* file = std::fopen(candidate.c_str(), "w+bx");
#endif
        if (file != nullptr) {
            *temp_path = std::move(candidate);
            return file;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    const std::string reason = std::strerror(error);
    throw PdfError::io(
        "cannot create a temporary file in \"" + utf8_from_path(folder) + "\": " + reason, error);
}

}  // namespace

namespace {

FormKey form_key_of(fz_context* ctx, pdf_document* source, pdf_obj* page, int page_index,
                    const PageBoxes& boxes) {
    FormKey key;
    key.source = source;
    key.media = {boxes.media.x0, boxes.media.y0, boxes.media.x1, boxes.media.y1};
    int length = 0;
    std::vector<int>& contents = key.contents;
    int resources = 0;
    bool identified = true;
    guarded(ctx, [&] {
        pdf_obj* content = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        if (pdf_is_array(ctx, content) && !pdf_is_indirect(ctx, content))
            length = pdf_array_len(ctx, content);
        else if (content != nullptr)
            length = -1;
    });
    contents.resize(static_cast<std::size_t>(std::max(length, 1)));
    int* numbers = contents.data();
    guarded(ctx, [&] {
        pdf_obj* content = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        if (length < 0) numbers[0] = indirect_number(ctx, content);
        for (int i = 0; i < length; ++i)
            numbers[i] = indirect_number(ctx, pdf_array_get(ctx, content, i));
        for (int i = 0; i < std::max(length, 1); ++i)
            if (numbers[i] == 0 && content != nullptr) identified = false;
        // Resources written inline belong to the object that holds them.
        pdf_obj* res = pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources));
        resources = pdf_is_indirect(ctx, res) ? pdf_to_num(ctx, res) : pdf_obj_parent_num(ctx, res);
        if (res != nullptr && resources == 0) identified = false;
    });
    key.resources = resources;
    if (!identified) key.page = page_index;
    return key;
}

}  // namespace

OutputDocument::OutputDocument() : doc_(nullptr) {
    fz_context* ctx = thread_context();
    PdfDocHolder doc;
    guarded(ctx, [&] { doc.reset(pdf_create_document(ctx)); });
    doc_ = doc.release();
}

OutputDocument::~OutputDocument() {
    fz_context* ctx = thread_context();
    {
        // A graft map holds a reference to its source document, whose last
        // drop may happen right here: that counts as a use of the document.
        std::lock_guard<std::mutex> lock(document_mutex());
        for (auto& [source, map] : graft_maps_) pdf_drop_graft_map(ctx, map);
    }
    if (crypt_ != nullptr) pdf_drop_crypt(ctx, crypt_);
    pdf_drop_document(ctx, doc_);
}

void OutputDocument::keep_encryption(Document& source) {
    pdf_document* src = source.raw();
    if (src->crypt == nullptr || crypt_ != nullptr) return;
    fz_context* ctx = thread_context();
    pdf_document* out = doc_;
    const char* password = source.opening_password().c_str();
    pdf_crypt* made = nullptr;
    int granted = 0;
    try {
        guarded(ctx, [&] {
            // The source's encryption dictionary was read before the document
            // was authenticated, so its strings (O, U, OE, UE, Perms) are as
            // stored. It and the file identifier go into the trailer as direct
            // objects: the writer leaves the trailer unencrypted.
            pdf_obj* trailer = pdf_trailer(ctx, src);
            pdf_obj* encrypt =
                pdf_resolve_indirect(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Encrypt)));
            pdf_obj* id = pdf_resolve_indirect(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(ID)));
            pdf_obj* out_trailer = pdf_trailer(ctx, out);
            pdf_dict_put_drop(ctx, out_trailer, PDF_NAME(Encrypt),
                              pdf_graft_object(ctx, out, encrypt));
            if (id != nullptr)
                pdf_dict_put_drop(ctx, out_trailer, PDF_NAME(ID), pdf_graft_object(ctx, out, id));
            else
                pdf_dict_del(ctx, out_trailer, PDF_NAME(ID));
            made = pdf_new_crypt(ctx, pdf_dict_get(ctx, out_trailer, PDF_NAME(Encrypt)),
                                 pdf_dict_get(ctx, out_trailer, PDF_NAME(ID)));
            // The file key comes from the password, as when the source was
            // opened. The output document holds the crypt only for this and,
            // later, for the save: its own objects are all in memory and must
            // not be decrypted on their way into it.
            out->crypt = made;
            fz_try(ctx) {
                granted = pdf_authenticate_password(ctx, out, password);
            }
            fz_always(ctx) {
                out->crypt = nullptr;
            }
            fz_catch(ctx) {
                fz_rethrow(ctx);
            }
        });
    } catch (const PdfError&) {
        if (made != nullptr) pdf_drop_crypt(ctx, made);
        throw;
    }
    if (granted == 0) {
        pdf_drop_crypt(ctx, made);
        guarded(ctx, [&] {
            pdf_dict_del(ctx, pdf_trailer(ctx, out), PDF_NAME(Encrypt));
            pdf_dict_del(ctx, pdf_trailer(ctx, out), PDF_NAME(ID));
        });
        throw PdfError("cannot encrypt the output as the document is encrypted");
    }
    crypt_ = made;
}

int OutputDocument::add_page(double width, double height) {
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        throw PdfError("page size must be positive");
    fz_context* ctx = thread_context();
    const AmortisedGrowth growth(ctx);
    pdf_document* doc = doc_;
    const fz_rect mediabox = fz_make_rect(0, 0, width, height);
    NumberBlock* numbers = &numbers_;
    ObjHolder resources;
    ObjHolder dict;
    ObjHolder page;
    int index = 0;
    guarded(ctx, [&] {
        // As pdf_add_page makes it (resources of their own, no content yet),
        // with numbers from the block.
        resources.reset(pdf_new_dict(ctx, doc, 1));
        dict.reset(pdf_new_dict(ctx, doc, 5));
        pdf_dict_put(ctx, dict.get(), PDF_NAME(Type), PDF_NAME(Page));
        pdf_dict_put_rect(ctx, dict.get(), PDF_NAME(MediaBox), mediabox);
        pdf_dict_put_int(ctx, dict.get(), PDF_NAME(Rotate), 0);
        pdf_dict_put_drop(ctx, dict.get(), PDF_NAME(Resources),
                          add_object(ctx, doc, numbers, resources.get()));
        page.reset(add_object(ctx, doc, numbers, dict.get()));
        // Append to the flat page tree directly: pdf_insert_page looks the
        // last page up by walking the tree, which makes a long export
        // quadratic in its page count.
        pdf_obj* pages = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        pdf_obj* kids = pdf_dict_get(ctx, pages, PDF_NAME(Kids));
        pdf_dict_put(ctx, page.get(), PDF_NAME(Parent), pages);
        pdf_array_push(ctx, kids, page.get());
        index = pdf_array_len(ctx, kids) - 1;
        pdf_dict_put_int(ctx, pages, PDF_NAME(Count), index + 1);
    });
    page_objects_.push_back(pdf_to_num(ctx, page.get()));
    return index;
}

int OutputDocument::page_count() {
    return count_pages(doc_);
}

void OutputDocument::place(int target_page, const Rect& target, Document& source, int source_page,
                           const Rect& clip, int angle, bool keep_proportions) {
    if (!injected_failure_.empty()) throw PdfError(std::exchange(injected_failure_, {}));
    // What one slice may take of memory: decoding its content or cropping
    // its images must not grow without end.
    const MemoryBudget budget;
    const Rect into = target.normalized();
    const Rect region = clip.normalized();
    if (into.is_empty()) throw PdfError("placement target is empty");
    if (region.is_empty()) throw PdfError("placement clip is empty");

    fz_context* ctx = thread_context();
    const AmortisedGrowth growth(ctx);
    pdf_document* out = doc_;
    pdf_document* src = source.raw();

    // One graft map per source document for the whole export, so that fonts
    // and images shared by several pages are copied once.
    auto map_slot = graft_maps_.try_emplace(src, nullptr).first;
    if (map_slot->second == nullptr) {
        pdf_graft_map* made = nullptr;
        guarded(ctx, [&] { made = pdf_new_graft_map(ctx, out); });
        map_slot->second = made;
    }
    pdf_graft_map* map = map_slot->second;

    PageBoxes boxes;
    pdf_obj* source_obj = source.page_object(source_page);
    guarded(ctx, [&] { boxes = read_page_boxes(ctx, source_obj); });

    // A true cut: this slice gets its own filtered copy of the page, unless
    // its region holds the whole page or nothing of the page lay outside it:
    // then the page's shared form serves (stored once, still compressed).
    const fz_rect cut = to_fz_rect(flip_page_space(region, boxes));
    int stripped_num = 0;
    if (strip_outside_ && !fz_contains_rect(cut, boxes.media)) {
        if (!strip_cache_) strip_cache_ = std::make_unique<detail::StripCache>();
        int object = 0;
        guarded(ctx, [&] { object = pdf_to_num(ctx, source_obj); });
        const int prepared =
            prepared_cuts_ != nullptr ? prepared_cuts_->take(out, map, src, object, clip) : -1;
        if (prepared >= 0) {
            stripped_num = prepared;
        } else {
            try {
                const detail::StrippedForm stripped = add_stripped_form(
                    out, map, *strip_cache_, src, source_obj, boxes.media, cut, content_limit_);
                stripped_num = stripped.num;
            } catch (const PdfError& error) {
                // What the true cut cannot filter is placed as without it: the
                // region shows everything it holds, never less. Memory it was
                // refused is told by this fallback, not as content left out.
                plain_fallbacks_.push_back({source_page, error.what()});
                forget_memory_refusals();
            }
        }
    }
    const bool own_form = stripped_num != 0;

    // The source page as one Form XObject, made on first use and shared by
    // every slice cut from that page and from every page made of the same
    // content, resources and MediaBox (merged files repeat pages that way).
    const FormKey form_key = form_key_of(ctx, src, source_obj, source_page, boxes);
    auto form_slot = page_forms_.find(form_key);
    if (!own_form && form_slot == page_forms_.end()) {
        ObjHolder dict;
        BufferHolder content;
        StreamHolder decoded;
        ObjHolder form;
        int form_num = 0;
        const std::size_t limit = content_limit_;
        NumberBlock* numbers = &numbers_;
        guarded(ctx, [&] {
            pdf_obj* contents = pdf_dict_get(ctx, source_obj, PDF_NAME(Contents));
            pdf_obj* resources = pdf_dict_get_inheritable(ctx, source_obj, PDF_NAME(Resources));
            dict.reset(pdf_new_dict(ctx, out, 6));
            pdf_dict_put(ctx, dict.get(), PDF_NAME(Type), PDF_NAME(XObject));
            pdf_dict_put(ctx, dict.get(), PDF_NAME(Subtype), PDF_NAME(Form));
            pdf_dict_put_rect(ctx, dict.get(), PDF_NAME(BBox), boxes.media);
            if (resources != nullptr)
                pdf_dict_put_drop(ctx, dict.get(), PDF_NAME(Resources),
                                  pdf_graft_mapped_object(ctx, map, resources));
            else
                pdf_dict_put_dict(ctx, dict.get(), PDF_NAME(Resources), 0);
            pdf_obj* parms = nullptr;
            int compressed = 0;
            if (flate_only(ctx, contents, &parms)) {
                // Copy the deflated bytes as they are (decrypted): no inflate
                // and deflate round trip for every page of the export.
                content.reset(pdf_load_raw_stream(ctx, contents));
                pdf_dict_put(ctx, dict.get(), PDF_NAME(Filter), PDF_NAME(FlateDecode));
                if (parms != nullptr)
                    pdf_dict_put_drop(ctx, dict.get(), PDF_NAME(DecodeParms),
                                      pdf_graft_mapped_object(ctx, map, parms));
                compressed = 1;
            } else {
                // Other filters, or an array of streams, which are joined
                // with whitespace in between as the PDF rules require.
                decoded.reset(pdf_open_contents_stream(ctx, src, contents));
                content.reset(fz_new_buffer(ctx, 64 * 1024));
                read_bounded(ctx, decoded.get(), content.get(), limit);
                // The buffer stays with the document until the save: without
                // its unused room, a page of one line holds bytes, not 64 KB.
                fz_trim_buffer(ctx, content.get());
            }
            form.reset(add_stream(ctx, out, numbers, content.get(), dict.get(), compressed));
            form_num = pdf_to_num(ctx, form.get());
        });
        form_slot = page_forms_.emplace(form_key, form_num).first;
    }
    const int form_num = own_form ? stripped_num : form_slot->second;

    char form_name[32];
    std::snprintf(form_name, sizeof form_name, "Fm%d", form_num);
    const Rect source_rect = flip_page_space(region, boxes);
    const Matrix matrix = placement_matrix(source_rect, into, angle, keep_proportions);
    const std::string content = slice_content(matrix, source_rect, form_name);

    const char* bytes = content.data();
    const size_t size = content.size();
    BufferHolder page_content;
    ObjHolder added;
    if (target_page < 0 || target_page >= static_cast<int>(page_objects_.size()))
        throw PdfError("placement target page does not exist");
    const int page_num = page_objects_[static_cast<std::size_t>(target_page)];
    ObjHolder page_ref;
    NumberBlock* numbers = &numbers_;
    guarded(ctx, [&] {
        page_ref.reset(pdf_new_indirect(ctx, out, page_num, 0));
        pdf_obj* page = page_ref.get();
        pdf_obj* resources = pdf_dict_get(ctx, page, PDF_NAME(Resources));
        if (resources == nullptr) resources = pdf_dict_put_dict(ctx, page, PDF_NAME(Resources), 1);
        pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
        if (xobjects == nullptr) xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 2);
        pdf_dict_puts_drop(ctx, xobjects, form_name, pdf_new_indirect(ctx, out, form_num, 0));

        pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        if (pdf_is_stream(ctx, contents)) {
            page_content.reset(pdf_load_stream(ctx, contents));
            fz_append_data(ctx, page_content.get(), bytes, size);
            pdf_update_stream(ctx, out, contents, page_content.get(), 0);
        } else {
            page_content.reset(fz_new_buffer_from_copied_data(
                ctx, reinterpret_cast<const unsigned char*>(bytes), size));
            added.reset(add_stream(ctx, out, numbers, page_content.get(), nullptr, 0));
            if (pdf_is_array(ctx, contents))
                pdf_array_push(ctx, contents, added.get());
            else
                pdf_dict_put(ctx, page, PDF_NAME(Contents), added.get());
        }
    });
    placements_.push_back({src, source_page, region, source_rect, target_page, page_num,
                           transform_bounds(source_rect, matrix), matrix.a, matrix.b, matrix.c,
                           matrix.d, matrix.e, matrix.f});
    if (budget.refused()) over_budget_.push_back(source_page);
}

namespace {

bool seek_to(std::FILE* file, std::int64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::string read_at(std::FILE* file, std::int64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    if (!seek_to(file, offset) || std::fread(bytes.data(), 1, length, file) != length)
        throw PdfError::io("cannot read back output file", errno);
    return bytes;
}

// Writes `objects` into the file MuPDF has just written (`size` bytes):
// they go where its cross-reference table was, followed by the table
// rewritten to list them. What is written is longer than what it replaces,
// so nothing of the old end is left over.
void write_appended(std::FILE* file, std::int64_t size, const detail::AppendedObjects& objects) {
    const std::int64_t probe = std::min<std::int64_t>(size, 1024);
    const std::int64_t xref =
        detail::startxref_offset(read_at(file, size - probe, static_cast<std::size_t>(probe)));
    if (xref <= 0 || xref >= size) throw PdfError("cannot find the written cross-reference table");
    const std::string tail = read_at(file, xref, static_cast<std::size_t>(size - xref));
    if (!seek_to(file, xref)) throw PdfError::io("cannot write output file", errno);
    bool written = true;
    detail::insert_before_xref(
        tail, static_cast<std::uint64_t>(xref), objects, [&](std::string_view piece) {
            if (written && !piece.empty())
                written = std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
        });
    if (!written || std::fflush(file) != 0) {
        const int error = errno;
        throw PdfError::io("cannot write output file: " + std::string(std::strerror(error)), error);
    }
}

}  // namespace

void OutputDocument::append(detail::AppendedObjects objects) {
    if (appended_.empty()) {
        appended_ = std::move(objects);
        return;
    }
    const std::size_t shift = appended_.text.size();
    appended_.text += objects.text;
    for (const std::size_t end : objects.ends) appended_.ends.push_back(shift + end);
    appended_.numbers.insert(appended_.numbers.end(), objects.numbers.begin(),
                             objects.numbers.end());
}

int OutputDocument::reserve_appended(int count) {
    fz_context* ctx = thread_context();
    pdf_document* doc = doc_;
    NumberBlock* numbers = &numbers_;
    int first = 0;
    // All in one step: one at a time, MuPDF grows its cross-reference table
    // by one entry per object, reallocating and copying it each time. The
    // entries are set up as pdf_create_object sets up one and left free.
    // What is left of the block of numbers comes first when it ends the
    // table, so that those entries are not written out free.
    guarded(ctx, [&] {
        const bool tail = numbers->next < numbers->end && numbers->end == pdf_xref_len(ctx, doc);
        const int unused = tail ? numbers->end - numbers->next : 0;
        first = tail ? numbers->next : pdf_xref_len(ctx, doc);
        if (count > unused) add_free_entries(ctx, doc, count - unused);
        if (tail) numbers->next = std::min(numbers->end, first + std::max(count, 0));
    });
    return first;
}

namespace {

// Temporary files of saves still in progress, so that a program that ends in
// the middle of an export can remove them instead of leaving them behind.
struct UnfinishedSaves {
    std::mutex mutex;
    std::set<fs::path> paths;
};

UnfinishedSaves& unfinished_saves() {
    static UnfinishedSaves* saves = new UnfinishedSaves;  // used until the process ends
    return *saves;
}

class UnfinishedSave {
  public:
    // Creates the temporary file beside `target` and records it in one step
    // under the lock: a discard running between the two would otherwise miss
    // a file that already exists.
    UnfinishedSave(const fs::path& target, std::FILE** file) {
        std::lock_guard lock(unfinished_saves().mutex);
        *file = create_temporary(target, &path_);
        unfinished_saves().paths.insert(path_);
    }
    const fs::path& path() const { return path_; }
    ~UnfinishedSave() {
        std::lock_guard lock(unfinished_saves().mutex);
        unfinished_saves().paths.erase(path_);
    }
    UnfinishedSave(const UnfinishedSave&) = delete;
    UnfinishedSave& operator=(const UnfinishedSave&) = delete;

  private:
    fs::path path_;
};

}  // namespace

void discard_unfinished_saves() {
    std::lock_guard lock(unfinished_saves().mutex);
    for (const fs::path& path : unfinished_saves().paths) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    unfinished_saves().paths.clear();
}

namespace {

// MuPDF 1.21's writer trips over two harmless oddities of source files:
//  - an empty name is written without the space that must follow it, so
//    "/ 15 0 R" comes out as "/15 0 R" (a Type3 font's glyph named "" in
//    its CharProcs and /Differences): such names are renamed, alike in
//    keys and values, so that the font still finds its glyph;
//  - with compression on, a /DecodeParms array shorter than its /Filter
//    array (an empty one, say) makes the writer delete past its end: it is
//    padded with nulls, which mean no parameters.
constexpr const char* kEmptyNameStandIn = "_empty_name_";
constexpr int kMaxSanitizeDepth = 64;

void sanitize_for_writer(fz_context* ctx, pdf_obj* obj, int depth) {
    if (depth > kMaxSanitizeDepth || obj == nullptr || pdf_is_indirect(ctx, obj)) return;
    if (pdf_is_array(ctx, obj)) {
        for (int i = 0; i < pdf_array_len(ctx, obj); ++i) {
            pdf_obj* item = pdf_array_get(ctx, obj, i);
            if (pdf_is_name(ctx, item) && pdf_to_name(ctx, item)[0] == 0)
                pdf_array_put_drop(ctx, obj, i, pdf_new_name(ctx, kEmptyNameStandIn));
            else
                sanitize_for_writer(ctx, item, depth + 1);
        }
        return;
    }
    if (!pdf_is_dict(ctx, obj)) return;
    pdf_obj* filter = pdf_dict_get(ctx, obj, PDF_NAME(Filter));
    pdf_obj* parms = pdf_dict_get(ctx, obj, PDF_NAME(DecodeParms));
    if (pdf_is_array(ctx, filter) && pdf_is_array(ctx, parms) && !pdf_is_indirect(ctx, parms))
        while (pdf_array_len(ctx, parms) < pdf_array_len(ctx, filter))
            pdf_array_push(ctx, parms, PDF_NULL);
    for (int i = 0; i < pdf_dict_len(ctx, obj); ++i) {
        pdf_obj* key = pdf_dict_get_key(ctx, obj, i);
        if (pdf_to_name(ctx, key)[0] == 0 &&
            pdf_dict_gets(ctx, obj, kEmptyNameStandIn) == nullptr) {
            pdf_obj* value = pdf_keep_obj(ctx, pdf_dict_get_val(ctx, obj, i));
            fz_try(ctx) {
                pdf_dict_del(ctx, obj, key);
                pdf_dict_puts(ctx, obj, kEmptyNameStandIn, value);
            }
            fz_always(ctx) {
                pdf_drop_obj(ctx, value);
            }
            fz_catch(ctx) {
                fz_rethrow(ctx);
            }
            i = -1;  // the dictionary was reordered: start again
            continue;
        }
        sanitize_for_writer(ctx, pdf_dict_get_val(ctx, obj, i), depth + 1);
    }
}

void sanitize_for_writer(fz_context* ctx, pdf_document* doc) {
    const int count = pdf_xref_len(ctx, doc);
    for (int num = 1; num < count; ++num) {
        pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
        if (entry != nullptr && entry->type == 'n' && entry->obj != nullptr)
            sanitize_for_writer(ctx, entry->obj, 0);
    }
}

// One stream's bytes deflated with `zs`, reset first. MuPDF calls only.
fz_buffer* deflate_with(fz_context* ctx, z_stream* zs, fz_buffer* raw) {
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, raw, &data);
    if (size != static_cast<uInt>(size)) fz_throw(ctx, FZ_ERROR_GENERIC, "stream too large");
    const uLong bound = deflateBound(zs, static_cast<uLong>(size));
    if (bound != static_cast<uInt>(bound)) fz_throw(ctx, FZ_ERROR_GENERIC, "stream too large");
    fz_buffer* out = fz_new_buffer(ctx, bound);
    zs->next_in = data;
    zs->avail_in = static_cast<uInt>(size);
    zs->next_out = out->data;
    zs->avail_out = static_cast<uInt>(bound);
    if (deflateReset(zs) != Z_OK || deflate(zs, Z_FINISH) != Z_STREAM_END) {
        fz_drop_buffer(ctx, out);
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot deflate stream");
    }
    out->len = zs->total_out;
    fz_trim_buffer(ctx, out);
    return out;
}

// Removes an ASCIIHexDecode at the head of `dict`'s filters and unpacks a
// filter array of one, as MuPDF's writer does with compression on; true
// when there was one (the data is then to be decoded from hex). MuPDF calls
// only.
bool strip_hex_filter(fz_context* ctx, pdf_obj* dict) {
    pdf_obj* filter = pdf_dict_get(ctx, dict, PDF_NAME(Filter));
    pdf_obj* parms = pdf_dict_get(ctx, dict, PDF_NAME(DecodeParms));
    bool hex = false;
    if (pdf_is_array(ctx, filter)) {
        if (pdf_array_get(ctx, filter, 0) == PDF_NAME(ASCIIHexDecode)) {
            hex = true;
            pdf_array_delete(ctx, filter, 0);
            if (pdf_is_array(ctx, parms)) pdf_array_delete(ctx, parms, 0);
        }
        if (pdf_array_len(ctx, filter) == 1) {
            pdf_dict_put(ctx, dict, PDF_NAME(Filter), pdf_array_get(ctx, filter, 0));
            if (parms != nullptr)
                pdf_dict_put(ctx, dict, PDF_NAME(DecodeParms), pdf_array_get(ctx, parms, 0));
        } else if (pdf_array_len(ctx, filter) == 0) {
            pdf_dict_del(ctx, dict, PDF_NAME(Filter));
            pdf_dict_del(ctx, dict, PDF_NAME(DecodeParms));
        }
    } else if (filter == PDF_NAME(ASCIIHexDecode)) {
        hex = true;
        pdf_dict_del(ctx, dict, PDF_NAME(Filter));
        pdf_dict_del(ctx, dict, PDF_NAME(DecodeParms));
    }
    return hex;
}

fz_buffer* decode_hex(fz_context* ctx, fz_buffer* hex) {
    fz_stream* memory = fz_open_buffer(ctx, hex);
    fz_stream* decoded = nullptr;
    fz_buffer* out = nullptr;
    fz_var(decoded);
    fz_try(ctx) {
        decoded = fz_open_ahxd(ctx, memory);
        out = fz_read_all(ctx, decoded, hex->len / 2 + 1);
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, decoded);
        fz_drop_stream(ctx, memory);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return out;
}

// A 1-bit grey image or image mask whose samples are `size` bytes: the
// writer encodes such images as CCITT G4 (width and height in *w, *h).
bool is_bitmap(fz_context* ctx, pdf_obj* dict, size_t size, int* w, int* h) {
    if (pdf_dict_get(ctx, dict, PDF_NAME(Subtype)) != PDF_NAME(Image)) return false;
    *w = pdf_dict_get_int(ctx, dict, PDF_NAME(Width));
    *h = pdf_dict_get_int(ctx, dict, PDF_NAME(Height));
    if (*w <= 0 || *h <= 0 || static_cast<size_t>((*w + 7) >> 3) * static_cast<size_t>(*h) != size)
        return false;
    if (pdf_dict_get_bool(ctx, dict, PDF_NAME(ImageMask))) return true;
    pdf_obj* bpc = pdf_dict_get(ctx, dict, PDF_NAME(BitsPerComponent));
    return pdf_is_int(ctx, bpc) && pdf_to_int(ctx, bpc) == 1 &&
           pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(ColorSpace)), PDF_NAME(DeviceGray));
}

// Streams the writer copies untouched even with compression on: XML
// metadata (kept readable) and JPEG 2000 images.
bool kept_as_is(fz_context* ctx, pdf_obj* dict) {
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Type)), PDF_NAME(Metadata)) &&
        pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(XML)))
        return true;
    pdf_obj* filter = pdf_dict_get(ctx, dict, PDF_NAME(Filter));
    if (pdf_name_eq(ctx, filter, PDF_NAME(JPXDecode))) return true;
    for (int i = 0; i < pdf_array_len(ctx, filter); ++i)
        if (pdf_name_eq(ctx, pdf_array_get(ctx, filter, i), PDF_NAME(JPXDecode))) return true;
    return false;
}

// Streams up to this size are deflated with a window of this size and a
// hash table of 4096 entries (zlib's memLevel 5) instead of zlib's default
// 32 KB window and 32768 entries: zlib clears its hash table for every
// stream, and for the content of a page that is a hundred bytes long the
// clearing is most of the work. The window still spans the whole stream and
// one block holds all of it.
constexpr size_t kSmallStream = 1024;
// "/Filter/FlateDecode", which a deflated stream must save to pay.
constexpr size_t kFilterBytes = 19;

// Compresses the streams of `doc` as the writer does with compression on
// (hex decoded, 1-bit images as CCITT G4, others deflated), so that the
// writer can then copy every stream as it is, but: with two zlib states for
// all of them (small and other streams), where the writer sets up and frees
// a state of about 256 KB for every stream; and a stream that deflating
// would not shorten by more than the filter's name (the placement operators
// of a page, often) is kept as it is. MuPDF calls only.
void compress_streams(fz_context* ctx, pdf_document* doc) {
    z_stream small{};
    z_stream large{};
    if (deflateInit2(&small, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 10, 5, Z_DEFAULT_STRATEGY) != Z_OK)
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot set up deflate");
    if (deflateInit(&large, Z_DEFAULT_COMPRESSION) != Z_OK) {
        deflateEnd(&small);
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot set up deflate");
    }
    fz_buffer* made = nullptr;
    pdf_obj* ref = nullptr;
    fz_var(made);
    fz_var(ref);
    fz_try(ctx) {
        const int count = pdf_xref_len(ctx, doc);
        for (int num = 1; num < count; ++num) {
            pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
            if (entry == nullptr || entry->type != 'n' || entry->stm_buf == nullptr ||
                !pdf_is_dict(ctx, entry->obj) || kept_as_is(ctx, entry->obj))
                continue;
            pdf_obj* dict = entry->obj;
            ref = pdf_new_indirect(ctx, doc, num, 0);
            if (strip_hex_filter(ctx, dict)) {
                made = decode_hex(ctx, entry->stm_buf);
                pdf_update_stream(ctx, doc, ref, made, 1);
                fz_drop_buffer(ctx, made);
                made = nullptr;
            }
            int w = 0;
            int h = 0;
            const size_t size = entry->stm_buf->len;
            if (pdf_dict_get(ctx, dict, PDF_NAME(Filter)) != nullptr) {
                // Filtered already: copied as it is.
            } else if (is_bitmap(ctx, dict, size, &w, &h)) {
                made = fz_compress_ccitt_fax_g4(ctx, entry->stm_buf->data, w, h);
                pdf_update_stream(ctx, doc, ref, made, 1);
                pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(CCITTFaxDecode));
                pdf_obj* parms = pdf_dict_put_dict(ctx, dict, PDF_NAME(DecodeParms), 1);
                pdf_dict_put_int(ctx, parms, PDF_NAME(K), -1);
                pdf_dict_put_int(ctx, parms, PDF_NAME(Columns), w);
            } else {
                made = deflate_with(ctx, size <= kSmallStream ? &small : &large, entry->stm_buf);
                if (made->len + kFilterBytes < size) {
                    pdf_update_stream(ctx, doc, ref, made, 1);
                    pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
                    pdf_dict_del(ctx, dict, PDF_NAME(DecodeParms));
                }
            }
            fz_drop_buffer(ctx, made);
            made = nullptr;
            pdf_drop_obj(ctx, ref);
            ref = nullptr;
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, ref);
        fz_drop_buffer(ctx, made);
        deflateEnd(&small);
        deflateEnd(&large);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

}  // namespace

namespace {

// Turns the objects the engine wrote as text into objects of the document,
// so that the writer encrypts their strings like every other object's.
void adopt_appended(fz_context* ctx, pdf_document* doc, const detail::AppendedObjects& objects) {
    pdf_lexbuf lexbuf;
    pdf_lexbuf_init(ctx, &lexbuf, PDF_LEXBUF_LARGE);
    fz_stream* stream = nullptr;
    pdf_obj* obj = nullptr;
    fz_var(stream);
    fz_var(obj);
    fz_try(ctx) {
        std::size_t start = 0;
        for (std::size_t k = 0; k < objects.numbers.size(); ++k) {
            const std::size_t end = objects.ends[k];
            stream = fz_open_memory(
                ctx, reinterpret_cast<const unsigned char*>(objects.text.data()) + start,
                end - start);
            obj = pdf_parse_stm_obj(ctx, doc, stream, &lexbuf);
            pdf_update_object(ctx, doc, objects.numbers[k], obj);
            pdf_drop_obj(ctx, obj);
            obj = nullptr;
            fz_drop_stream(ctx, stream);
            stream = nullptr;
            start = end;
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, obj);
        fz_drop_stream(ctx, stream);
        pdf_lexbuf_fin(ctx, &lexbuf);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

}  // namespace

void OutputDocument::save(const std::string& path) {
    if (path_from_utf8(path).filename().empty())
        throw PdfError::io("cannot save to \"" + path + "\"", EISDIR);
    // A symbolic link is written through: the file it points to is replaced.
    const SaveTarget resolved = resolve_save_target(path_from_utf8(path));
    const fs::path& target = resolved.path;
    // Only a regular file is ever replaced: renaming over a device, a pipe or
    // a folder would destroy something that is not a document.
    std::error_code status_error;
    const fs::file_status status = fs::status(target, status_error);
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw PdfError("cannot replace \"" + path + "\": not a regular file");
    FileSink sink;
    const UnfinishedSave in_progress(target, &sink.file);
    const fs::path& temp = in_progress.path();

    // The original target stays as it is until the rename; a failed save only
    // removes the temporary file.
    const auto discard = [&](const PdfError& error) {
        if (sink.file != nullptr) std::fclose(sink.file);
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw error;
    };

    fz_context* ctx = thread_context();
    pdf_document* doc = doc_;
    // Default options: the streams are compressed beforehand (the page
    // contents and decoded forms this engine wrote, and whatever else has no
    // filter); streams that are already filtered are kept as they are. No
    // garbage collection: nothing unused is created.
    pdf_write_options options = pdf_default_write_options;
    OutputHolder output;
    FileSink* state = &sink;
    if (crypt_ != nullptr) {
        // The writer encrypts every object it writes with the document's
        // crypt; objects written as text after it would stay plain.
        try {
            guarded(ctx, [&] { adopt_appended(ctx, doc, appended_); });
        } catch (const PdfError& error) {
            discard(error);
        }
        appended_ = {};
        doc->crypt = std::exchange(crypt_, nullptr);
    }
    try {
        guarded(ctx, [&] {
            output.reset(fz_new_output(ctx, 64 * 1024, state, sink_write, sink_close, nullptr));
            output->tell = sink_tell;
            sanitize_for_writer(ctx, doc);
            compress_streams(ctx, doc);
            pdf_write_document(ctx, doc, output.get(), &options);
            fz_close_output(ctx, output.get());
        });
    } catch (const PdfError& error) {
        output.reset();
        discard(error);
    }
    output.reset();
    if (!appended_.empty()) {
        try {
            write_appended(sink.file, sink.written, appended_);
        } catch (const PdfError& error) {
            discard(error);
        }
    }
    std::FILE* file = sink.file;
    sink.file = nullptr;
    if (std::fclose(file) != 0) {
        const int error = errno;
        discard(
            PdfError::io("cannot write output file: " + std::string(std::strerror(error)), error));
    }

    try {
        keep_identity(resolved, temp);
    } catch (const PdfError& error) {
        discard(error);
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) discard(PdfError::io("cannot replace \"" + path + "\": " + ec.message(), ec));
}

}  // namespace carvelle::pdf
