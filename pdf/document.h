#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "layout/rect.h"
#include "pdf/rgb_image.h"

struct pdf_document;
struct pdf_obj;
struct pdf_page;

namespace carvelle::pdf {

using layout::Rect;

namespace detail {
class PageIndex;
}

// Largest pixel count of any single render; larger requests are scaled down
// uniformly so that a huge page cannot exhaust memory.
inline constexpr std::int64_t kMaxRenderPixels = 40'000'000;

// How a source document is encrypted (encrypted false: not at all). The
// method is the library's name of the stream cipher ("RC4", "AES"), the
// length the key length in bits, the permissions the /P bits.
struct Encryption {
    bool encrypted = false;
    std::string method;
    int version = 0;
    int revision = 0;
    int length = 0;
    int permissions = 0;
    friend bool operator==(const Encryption&, const Encryption&) = default;
};

// What a document was read from, kept so that a thread can open a private
// copy of it (DocumentSlot::with_private_copy): the file's path with its size
// and time of change when it was opened (a file changed since is not read
// again), or the bytes themselves, shared and never changed.
struct DocumentSource {
    std::string path;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;  // the file's time of change, in its clock's ticks
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// An open PDF document. Page space is one coordinate system everywhere: x as
// in the PDF, y downward from the top of the MediaBox, in points, with the
// page's rotation ignored. Every method must be called with document_mutex()
// held, and the object must be destroyed with it held too. All failures throw
// PdfError with MuPDF's message.
class Document {
  public:
    // Opens a PDF file (UTF-8 path). A file that needs a user password is
    // opened with `password` and refused (ErrorKind::PasswordRequired when
    // none is given, PasswordWrong when it does not open it). The password
    // that opened it is kept in memory with the document (only) so that an
    // export can encrypt its output the same way. A file that cannot be opened is refused as
    // Io (with the system's reason), NotPdf or Damaged.
    static std::unique_ptr<Document> open(const std::string& utf8_path,
                                          const std::optional<std::string>& password = {});
    // Opens a PDF held in memory (fuzzing and tests).
    static std::unique_ptr<Document> open_memory(const std::vector<std::uint8_t>& bytes);
    // Opens a copy of a document from what it was read from, in the context
    // thread_context() gives now (a private one, for a copy of the calling
    // thread alone). Null when the file is no longer the one read then.
    // Throws PdfError.
    static std::unique_ptr<Document> open_copy(const DocumentSource& source);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const std::string& path() const { return path_; }
    // Different for every document opened in this process (addresses may repeat).
    std::uint64_t serial() const { return serial_; }
    // What it was read from; null when a copy cannot be opened without the
    // user (a document that needed a password, which is not kept).
    const std::shared_ptr<const DocumentSource>& source() const { return source_; }
    // Whether it was opened in this thread's private context (a copy for
    // one thread's drawings), which its every use and its release need.
    bool private_copy() const { return private_; }
    int page_count();
    // The page's /Rotate (inheritable) as it is now, normalised to 0, 90, 180
    // or 270.
    int rotation(int page);
    // Writes /Rotate on the page itself (in memory only).
    void set_rotation(int page, int degrees);
    // The rotation the file stores for the page, normalised. The first use
    // of a page (this, page_object or load_page) reads it and clears it in
    // the document, so that every render and placement sees the page
    // unrotated and the program applies the stored turn itself. Reading a
    // page on first use keeps opening from loading every page object.
    int stored_rotation(int page);
    // Reads about `pages` more entries of the page tree ahead of use, so that
    // later lookups (a jump to the last page, link targets) find them read.
    // False once the whole tree is read (or cannot be indexed).
    bool read_ahead(int pages);
    // Bounds of the page with rotation cleared: (0, 0, w, h) of the visible box.
    Rect page_rect(int page);
    // The visible box (CropBox, or MediaBox when missing/empty) in page space.
    Rect crop_box(int page);
    // Renders `clip` (page space) through scale(scale) pre-rotated by
    // `rotation` degrees clockwise (0/90/180/270). The pixel box is the
    // transformed clip rounded outward as fz_round_rect does. White background.
    // Stopped (ErrorKind::Timeout) after `time_limit`, by default
    // render_time_limit().
    RgbImage render(int page, const Rect& clip, double scale, int rotation = 0,
                    std::int64_t max_pixels = kMaxRenderPixels,
                    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

    pdf_document* raw() { return doc_; }
    Encryption encryption();
    // The password that opened the document: "" when none was needed (an
    // empty user password), else the user or owner password given.
    const std::string& opening_password() const { return password_; }
    // The page's dictionary, owned by the document (do not drop). Constant
    // time on a well-formed page tree, MuPDF's tree walk otherwise.
    pdf_obj* page_object(int page);
    // The page index whose dictionary is object `num`, or -1.
    int page_of_object(int num);
    // Loads the page (a new reference the caller drops), in constant time on
    // a well-formed page tree, link destinations included.
    pdf_page* load_page(int page);

  private:
    Document(pdf_document* doc, std::string path, std::shared_ptr<const DocumentSource> source);
    // The page's dictionary, its rotation left as it is.
    pdf_obj* find_page(int page);
    // Whether the index holds `page` (walking on to it); drops an index that
    // turns out unusable.
    bool indexed(int page);
    bool index_complete();
    // Drops the index once MuPDF has repaired the file since it was started:
    // the repair rebuilds the page tree, and the index still holds the old
    // one's Kids arrays.
    void drop_stale_index();
    int take_rotation(int page, pdf_obj* object);

    pdf_document* doc_;
    std::string path_;
    std::string password_;
    std::unique_ptr<detail::PageIndex> index_;       // null: the tree is walked instead
    int index_repairs_ = 0;                          // MuPDF's repair count when it started
    std::unordered_map<int, int> stored_rotations_;  // pages used so far
    std::uint64_t serial_;
    std::shared_ptr<const DocumentSource> source_;
    bool private_ = false;
};

}  // namespace carvelle::pdf
