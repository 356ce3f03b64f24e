#include "pdf/document.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "layout/region_grid.h"
#include "pdf/memory_budget.h"
#include "pdf/mupdf_util.h"
#include "pdf/page_boxes.h"
#include "pdf/page_index.h"
#include "pdf/render_area.h"
#include "pdf/render_deadline.h"

namespace carvelle::pdf {

using namespace detail;
using layout::normalize_rotation;

namespace detail {

PageBoxes read_page_boxes(fz_context* ctx, pdf_obj* page) {
    PageBoxes boxes;
    // pdf_to_rect orders the corners of an array, and gives MuPDF's empty
    // rectangle (inverted, not zero) for anything else: test before touching.
    fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
    if (fz_is_empty_rect(media)) media = fz_make_rect(0, 0, 612, 792);
    fz_rect visible = media;
    const fz_rect crop = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox)));
    if (!fz_is_empty_rect(crop)) visible = fz_intersect_rect(visible, crop);
    // MuPDF shows a unit box for anything smaller than a point (or a CropBox
    // outside the MediaBox); do the same so the views agree with the renderer.
    if (visible.x1 - visible.x0 < 1 || visible.y1 - visible.y0 < 1) visible = fz_unit_rect;
    boxes.media = media;
    boxes.visible = visible;
    return boxes;
}

}  // namespace detail

namespace {

// Authenticates `doc` and returns the password that opened it ("" when none
// was needed: such a document can be opened again without the user).
std::string unlock(fz_context* ctx, pdf_document* doc, const std::optional<std::string>& password) {
    int needs = 0;
    int granted = 0;
    bool by_given = false;
    const char* given = password ? password->c_str() : nullptr;
    guarded(ctx, [&] {
        needs = pdf_needs_password(ctx, doc);
        // pdf_needs_password already accepts a file whose user password is
        // empty. Anything still asking gets one explicit try with "" (an
        // unauthenticated file would render garbage without any error), then
        // the password given. An owner password opens it as well.
        if (needs) granted = pdf_authenticate_password(ctx, doc, "");
        if (needs && !granted && given != nullptr) {
            granted = pdf_authenticate_password(ctx, doc, given);
            by_given = granted != 0;
        }
    });
    if (needs && !granted) {
        if (password)
            throw PdfError("the password does not open the document", ErrorKind::PasswordWrong);
        throw PdfError("the document needs a password", ErrorKind::PasswordRequired);
    }
    return by_given ? *password : std::string();
}

// The file's size and time of change, or nothing when it cannot be read.
std::optional<std::pair<std::uintmax_t, std::int64_t>> file_stamp(const std::string& utf8_path) {
    const std::filesystem::path path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8_path.data()), utf8_path.size()));
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return std::pair{size, static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

// The document in `bytes`, read through a stream over them (not a copy): the
// caller keeps them alive for as long as the document.
pdf_document* open_bytes(fz_context* ctx, const std::vector<std::uint8_t>& bytes) {
    static const unsigned char nothing = 0;
    const unsigned char* data = bytes.empty() ? &nothing : bytes.data();
    const size_t size = bytes.size();
    StreamHolder stream;
    PdfDocHolder doc;
    guarded(ctx, [&] {
        stream.reset(fz_open_memory(ctx, data, size));
        doc.reset(pdf_open_document_with_stream(ctx, stream.get()));
    });
    return doc.release();
}

// Whether the first bytes of a file hold PDF's header. MuPDF looks for it at
// the start and, failing that, repairs whatever objects it finds.
bool has_pdf_header(std::string_view head) {
    return head.find("%PDF-") != std::string_view::npos;
}

// Why MuPDF could not open `bytes` (a file's first bytes, or a whole buffer):
// MuPDF reports all of it as one generic error, so its code does not tell a
// file without any PDF in it from a damaged one. The header does; a file
// with one where MuPDF's repair found not a single object is no PDF either.
PdfError open_failure(const PdfError& error, std::string_view head) {
    if (error.kind() == ErrorKind::TooLarge || error.kind() == ErrorKind::PasswordRequired)
        return error;
    if (!has_pdf_header(head) || error.kind() == ErrorKind::NotPdf)
        return error.as(ErrorKind::NotPdf);
    return error.as(ErrorKind::Damaged);
}

// Why the file at `utf8_path` could not be opened: the system's reason when
// it cannot be read at all, otherwise what its first bytes say.
PdfError open_failure(const PdfError& error, const std::string& utf8_path) {
    const std::filesystem::path path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8_path.data()), utf8_path.size()));
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return PdfError::io(error.what(), EISDIR);
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (file == nullptr) return PdfError::io(error.what(), errno);
    char head[1024];
    const std::size_t read = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return open_failure(error, std::string_view(head, read));
}

Rect to_rect(fz_rect r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

}  // namespace

std::unique_ptr<Document> Document::open(const std::string& utf8_path,
                                         const std::optional<std::string>& password) {
    fz_context* ctx = thread_context();
    PdfDocHolder doc;
    const char* path = utf8_path.c_str();
    // Taken before the file is read: a change meanwhile makes copies refuse.
    const auto stamp = file_stamp(utf8_path);
    try {
        guarded(ctx, [&] { doc.reset(pdf_open_document(ctx, path)); });
    } catch (const PdfError& error) {
        throw open_failure(error, utf8_path);
    }
    std::string opened_with = unlock(ctx, doc.get(), password);
    // A document that needed a password gets no private copies: opening one
    // again would need the user.
    std::shared_ptr<DocumentSource> source;
    if (opened_with.empty() && stamp) {
        source = std::make_shared<DocumentSource>();
        source->path = utf8_path;
        source->size = stamp->first;
        source->modified = stamp->second;
    }
    std::unique_ptr<Document> document(new Document(doc.release(), utf8_path, std::move(source)));
    document->password_ = std::move(opened_with);
    return document;
}

std::unique_ptr<Document> Document::open_memory(const std::vector<std::uint8_t>& bytes) {
    fz_context* ctx = thread_context();
    // The document reads its stream lazily, so it reads its own copy of the
    // bytes, which copies of the document share, rather than `bytes`.
    auto source = std::make_shared<DocumentSource>();
    source->bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    PdfDocHolder doc;
    try {
        doc.reset(open_bytes(ctx, *source->bytes));
    } catch (const PdfError& error) {
        throw open_failure(error, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                   std::min<std::size_t>(bytes.size(), 1024)));
    }
    unlock(ctx, doc.get(), std::nullopt);
    return std::unique_ptr<Document>(new Document(doc.release(), std::string(), std::move(source)));
}

std::unique_ptr<Document> Document::open_copy(const DocumentSource& source) {
    fz_context* ctx = thread_context();
    PdfDocHolder doc;
    if (source.bytes) {
        doc.reset(open_bytes(ctx, *source.bytes));
    } else {
        const auto stamp = file_stamp(source.path);
        if (!stamp || stamp->first != source.size || stamp->second != source.modified)
            return nullptr;
        const char* path = source.path.c_str();
        guarded(ctx, [&] { doc.reset(pdf_open_document(ctx, path)); });
    }
    // Only documents opened without a password have a source.
    unlock(ctx, doc.get(), std::nullopt);
    // The copy holds the source (the bytes it reads) for as long as it lives.
    return std::unique_ptr<Document>(
        new Document(doc.release(), source.path, std::make_shared<const DocumentSource>(source)));
}

namespace {
std::atomic<std::uint64_t> documents_opened{0};
}  // namespace

Document::Document(pdf_document* doc, std::string path,
                   std::shared_ptr<const DocumentSource> source)
    : doc_(doc),
      path_(std::move(path)),
      serial_(++documents_opened),
      source_(std::move(source)),
      private_(in_private_context()) {
    // Only the root is read here; the index walks on as pages are asked for.
    if (std::optional<PageIndex> index = PageIndex::start(thread_context(), doc_))
        index_ = std::make_unique<PageIndex>(std::move(*index));
    index_repairs_ = doc_->repair_attempted;
}

Document::~Document() {
    // The password is not left behind in freed memory.
    std::fill(password_.begin(), password_.end(), '\0');
    if (doc_ == nullptr) return;
    if (private_) {
        // The index holds objects of the document, dropped in its context too.
        const PrivateContextScope scope;
        pdf_drop_document(thread_context(), doc_);
        index_.reset();
        return;
    }
    pdf_drop_document(thread_context(), doc_);
}

Encryption Document::encryption() {
    Encryption found;
    pdf_crypt* crypt = doc_->crypt;
    if (crypt == nullptr) return found;
    fz_context* ctx = thread_context();
    guarded(ctx, [&] {
        found.method = pdf_crypt_method(ctx, crypt);
        found.version = pdf_crypt_version(ctx, crypt);
        found.revision = pdf_crypt_revision(ctx, crypt);
        found.length = pdf_crypt_length(ctx, crypt);
        found.permissions = pdf_crypt_permissions(ctx, crypt);
    });
    found.encrypted = true;
    return found;
}

namespace {

std::string missing_page_message(int page) {
    return "cannot find page " + std::to_string(page + 1) + " in page tree";
}

// Whether MuPDF has page `number` loaded already (it then hands out the same
// object without looking the page up). Page drops on other threads edit this
// list under the allocation lock (taken through the context's lock functions:
// fz_lock would need MuPDF's lock debugging in builds without NDEBUG).
bool page_is_open(fz_context* ctx, pdf_document* doc, int number) {
    bool open = false;
    ctx->locks.lock(ctx->locks.user, FZ_LOCK_ALLOC);
    for (fz_page* page = doc->super.open; page != nullptr; page = page->next)
        if (page->chapter == 0 && page->number == number) open = true;
    ctx->locks.unlock(ctx->locks.user, FZ_LOCK_ALLOC);
    return open;
}

// Lends the index to MuPDF as its page maps (what pdf_load_page_tree would
// build by walking the tree again) for the length of one page load, and takes
// them back before anything else can see or free them.
class LentPageMaps {
  public:
    LentPageMaps(pdf_document* doc, PageIndex& index) : doc_(doc) {
        doc_->map_page_count = index.size();
        doc_->fwd_page_map = const_cast<int*>(index.forward_map().data());
        // Until the whole tree is read there is no reverse map: MuPDF then
        // finds a link's target page by walking up from it.
        std::vector<pdf_rev_page_map>& reverse = index.reverse_map();
        doc_->rev_page_map =
            reverse.size() == index.forward_map().size() ? reverse.data() : nullptr;
    }
    ~LentPageMaps() {
        doc_->map_page_count = 0;
        doc_->fwd_page_map = nullptr;
        doc_->rev_page_map = nullptr;
    }
    LentPageMaps(const LentPageMaps&) = delete;
    LentPageMaps& operator=(const LentPageMaps&) = delete;

  private:
    pdf_document* doc_;
};

// The object `num` as MuPDF has it loaded now, or null (not read yet, or no
// longer in the table: a repair may have shortened it since the index read
// the number). MuPDF's entry lookup writes past its index for a number
// beyond the table, so the number is checked first, as its own loads do.
pdf_obj* loaded_object(fz_context* ctx, pdf_document* doc, int num) {
    if (num <= 0 || num >= pdf_xref_len(ctx, doc)) return nullptr;
    const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
    return entry != nullptr ? entry->obj : nullptr;
}

// The reference count of every page's object as MuPDF holds it now; 0 for
// one not read yet. Looks without reading anything.
std::vector<int> page_references(fz_context* ctx, pdf_document* doc, PageIndex& index) {
    std::vector<int> counts(static_cast<std::size_t>(index.size()), 0);
    int* count = counts.data();
    const int n = index.size();
    guarded(ctx, [&] {
        for (int i = 0; i < n; ++i) {
            pdf_obj* object = loaded_object(ctx, doc, index.object_number(i));
            count[i] = object != nullptr ? pdf_obj_refs(ctx, object) : 0;
        }
    });
    return counts;
}

// With maps, MuPDF's page lookup by number keeps a reference that it never
// drops, and loading a page's links looks a target page up that way for
// every destination that names its page by number. What a page object holds
// beyond its count `before` the load (1, the document's own, for one read
// meanwhile) is handed back, except on the objects that `annots` lists:
// MuPDF keeps those for as long as the loaded page.
void give_back_number_lookups(fz_context* ctx, pdf_document* doc, PageIndex& index,
                              const std::vector<int>& before, pdf_obj* annots) {
    const std::vector<int> now = page_references(ctx, doc, index);
    const int n = index.size();
    const int* was = before.data();
    const int* is = now.data();
    guarded(ctx, [&] {
        const int listed = pdf_array_len(ctx, annots);
        for (int i = 0; i < n; ++i) {
            int extra = is[i] - (was[i] > 0 ? was[i] : 1);
            if (is[i] == 0 || extra <= 0) continue;
            const int num = index.object_number(i);
            for (int k = 0; k < listed; ++k)
                if (pdf_to_num(ctx, pdf_array_get(ctx, annots, k)) == num) extra = 0;
            pdf_obj* object = loaded_object(ctx, doc, num);
            if (object == nullptr) continue;
            for (; extra > 0; --extra) pdf_drop_obj(ctx, object);
        }
    });
}

}  // namespace

void Document::drop_stale_index() {
    if (index_ != nullptr && doc_->repair_attempted != index_repairs_) index_.reset();
}

bool Document::indexed(int page) {
    drop_stale_index();
    if (index_ == nullptr) return false;
    if (page < index_->size()) return true;
    if (!index_->reach(thread_context(), doc_, page)) index_.reset();
    return index_ != nullptr && page < index_->size();
}

bool Document::index_complete() {
    drop_stale_index();
    if (index_ != nullptr && !index_->complete(thread_context(), doc_)) index_.reset();
    return index_ != nullptr;
}

bool Document::read_ahead(int pages) {
    drop_stale_index();
    if (index_ == nullptr) return false;
    const int target = index_->size() + pages;
    if (target >= page_count()) {
        index_complete();
        return false;
    }
    indexed(target);
    return index_ != nullptr;
}

pdf_obj* Document::find_page(int page) {
    if (page >= 0 && page < page_count() && indexed(page)) return index_->reference(page);
    // Past the end only a whole, sound tree is sure to hold nothing more
    // (MuPDF's walk may still find a page past a wrong count).
    if (index_complete()) throw PdfError(missing_page_message(page));
    fz_context* ctx = thread_context();
    pdf_document* doc = doc_;
    pdf_obj* obj = nullptr;
    guarded(ctx, [&] { obj = pdf_lookup_page_obj(ctx, doc, page); });
    return obj;
}

pdf_obj* Document::page_object(int page) {
    pdf_obj* obj = find_page(page);
    take_rotation(page, obj);
    return obj;
}

int Document::page_of_object(int num) {
    if (index_complete()) return index_->page_of_object(num);
    fz_context* ctx = thread_context();
    pdf_document* doc = doc_;
    int page = -1;
    ObjHolder ref;
    guarded(ctx, [&] {
        ref.reset(pdf_new_indirect(ctx, doc, num, 0));
        page = pdf_lookup_page_number(ctx, doc, ref.get());
    });
    return page;
}

pdf_page* Document::load_page(int page) {
    fz_context* ctx = thread_context();
    pdf_document* doc = doc_;
    PdfPageHolder loaded;
    stored_rotation(page);
    drop_stale_index();
    // Links on the page look their targets up: by the reverse map once the
    // whole tree is indexed, else by MuPDF's walk up the tree (slow).
    if (index_ != nullptr) {
        bool annotated = false;
        pdf_obj* object = index_->reference(page);
        guarded(ctx, [&] { annotated = pdf_dict_get(ctx, object, PDF_NAME(Annots)) != nullptr; });
        if (annotated) index_complete();
    }
    // Maps someone else installed (or a missing index) are used as they are.
    if (index_ == nullptr || doc->fwd_page_map != nullptr || doc->page_map_nesting != 0) {
        guarded(ctx, [&] { loaded.reset(pdf_load_page(ctx, doc, page)); });
        return loaded.release();
    }
    const int num = index_->object_number(page);
    const bool open = page_is_open(ctx, doc, page);
    // Holding the page object here first makes sure that MuPDF's lookup
    // through the maps succeeds (the entry is cached), and gives the object
    // whose references are counted around a failed load.
    pdf_obj* object = nullptr;
    pdf_obj* annots = nullptr;
    int held_before = 0;
    guarded(ctx, [&] {
        object = pdf_load_object(ctx, doc, num);
        annots = pdf_dict_get(ctx, object, PDF_NAME(Annots));
        held_before = pdf_obj_refs(ctx, object);
    });
    const ObjHolder held(object);
    // Only a page with annotations can have links that look pages up. A
    // repair during the load may replace the objects counted: nothing is
    // handed back then, and a count that fails leaves the references alone.
    std::vector<int> before;
    const int repaired = doc->repair_attempted;
    if (!open && annots != nullptr) {
        try {
            before = page_references(ctx, doc, *index_);
        } catch (const PdfError&) {
            before.clear();
        }
    }
    // MuPDF's lookup through the maps leaves one reference on the page
    // object it found (pdf_load_page_imp keeps its own on top). After a
    // failed load it is unknown whether the lookup ran: what the object
    // holds beyond its count before the load is that reference.
    // A repair during the load changes nothing here: MuPDF keeps the table
    // it replaced (with its reference on the object counted) until the
    // document is dropped, and the object counted is held above.
    const auto give_back_after_failure = [&] {
        for (int extra = pdf_obj_refs(ctx, object) - held_before; extra > 0; --extra)
            pdf_drop_obj(ctx, object);
    };
    const auto give_back_number_lookup_references = [&] {
        if (before.empty() || doc->repair_attempted != repaired) return;
        try {
            give_back_number_lookups(ctx, doc, *index_, before, annots);
        } catch (const PdfError&) {
        }
    };
    try {
        const LentPageMaps maps(doc, *index_);
        guarded(ctx, [&] { loaded.reset(pdf_load_page(ctx, doc, page)); });
    } catch (const PdfError&) {
        give_back_after_failure();
        give_back_number_lookup_references();
        throw;
    }
    if (!open) {
        // The lookup handed the page the resolved dictionary it found, with
        // the reference it leaves behind: that one is handed back, and the
        // page holds the reference from the tree instead, as after MuPDF's
        // own walk, so that its object number reads the same either way.
        pdf_obj* found = loaded->obj;
        loaded->obj = pdf_keep_obj(ctx, index_->reference(page));
        pdf_drop_obj(ctx, found);  // the page's own
        pdf_drop_obj(ctx, found);  // the lookup's
    }
    give_back_number_lookup_references();
    return loaded.release();
}

int Document::page_count() {
    return count_pages(doc_);
}

int Document::rotation(int page) {
    fz_context* ctx = thread_context();
    int rotate = 0;
    pdf_obj* obj = find_page(page);
    guarded(ctx, [&] {
        rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(Rotate)));
    });
    return normalize_rotation(rotate);
}

void Document::set_rotation(int page, int degrees) {
    fz_context* ctx = thread_context();
    const int rotate = normalize_rotation(degrees);
    pdf_obj* obj = find_page(page);
    // The turn the file gave the page is remembered before it is written
    // over: the export reads it later, whatever the view did meanwhile.
    take_rotation(page, obj);
    guarded(ctx, [&] { pdf_dict_put_int(ctx, obj, PDF_NAME(Rotate), rotate); });
}

int Document::stored_rotation(int page) {
    const auto known = stored_rotations_.find(page);
    if (known != stored_rotations_.end()) return known->second;
    return take_rotation(page, find_page(page));
}

int Document::take_rotation(int page, pdf_obj* object) {
    const auto known = stored_rotations_.find(page);
    if (known != stored_rotations_.end()) return known->second;
    fz_context* ctx = thread_context();
    int rotate = 0;
    guarded(ctx, [&] {
        rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, object, PDF_NAME(Rotate)));
        // Written on the page itself: an inherited turn is cleared as well.
        if (rotate != 0) pdf_dict_put_int(ctx, object, PDF_NAME(Rotate), 0);
    });
    const int stored = normalize_rotation(rotate);
    stored_rotations_.emplace(page, stored);
    return stored;
}

Rect Document::page_rect(int page) {
    const Rect box = crop_box(page);
    return {0, 0, box.width(), box.height()};
}

Rect Document::crop_box(int page) {
    fz_context* ctx = thread_context();
    PageBoxes boxes;
    pdf_obj* obj = page_object(page);
    guarded(ctx, [&] { boxes = read_page_boxes(ctx, obj); });
    return flip_page_space(to_rect(boxes.visible), boxes);
}

RgbImage Document::render(int page, const Rect& clip, double scale, int rotation,
                          std::int64_t max_pixels, std::optional<std::chrono::milliseconds> limit) {
    const RenderArea area = fit_render_area(clip, scale, rotation, max_pixels);
    const fz_matrix view = area.view;
    const fz_irect bbox = area.bbox;

    fz_context* ctx = thread_context();
    RgbImage image;
    PdfPageHolder loaded;
    PixmapHolder pixmap;
    DeviceHolder device;
    fz_cookie cookie{};
    const std::chrono::milliseconds time_limit = limit.value_or(render_time_limit());
    {
        // Leaving this block joins the watcher: the flag read below is final.
        const RenderDeadline deadline(&cookie, time_limit);
        const MemoryBudget budget;
        loaded.reset(load_page(page));
        guarded(ctx, [&] {
            const fz_matrix ctm = fz_concat(page_space_ctm(ctx, loaded.get()), view);
            pixmap.reset(new_image_pixmap(ctx, bbox, PixelFormat::Rgb888, image));
            device.reset(fz_new_draw_device(ctx, fz_identity, pixmap.get()));
            pdf_run_page(ctx, loaded.get(), device.get(), ctm, &cookie);
            fz_close_device(ctx, device.get());
        });
    }
    device.reset();
    pixmap.reset();
    throw_if_stopped(cookie, time_limit);
    return image;
}

}  // namespace carvelle::pdf
