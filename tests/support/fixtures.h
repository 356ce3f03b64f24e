#pragma once

// Fixture PDFs written with MuPDF's own writing API, temporary folders, and
// pixel checks for rendered pictures. Every writer throws pdf::PdfError.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "layout/rect.h"
#include "pdf/rgb_image.h"

namespace carvelle::fixtures {

using layout::Rect;
namespace fs = std::filesystem;

struct Colour {
    double r = 0, g = 0, b = 0;  // 0 .. 1
};

inline constexpr Colour kRed{1, 0, 0};
inline constexpr Colour kGreen{0, 1, 0};
inline constexpr Colour kBlue{0, 0, 1};
inline constexpr Colour kYellow{1, 1, 0};
inline constexpr Colour kMagenta{1, 0, 1};
inline constexpr Colour kGrey{0.8, 0.8, 0.8};
inline constexpr Colour kWhite{1, 1, 1};

// A filled square or rectangle, given in page space (x as in the PDF, y down
// from the top of the MediaBox).
struct Mark {
    Rect rect{};
    Colour colour{};
};

struct FixturePage {
    double width = 200;  // MediaBox extent
    double height = 300;
    double origin_x = 0;  // MediaBox lower-left corner in PDF space
    double origin_y = 0;
    bool media_box = true;           // false: no /MediaBox key at all (MuPDF assumes 612 x 792)
    std::optional<Rect> crop_box{};  // /CropBox in PDF space (y up); none: no key
    std::optional<int> rotate{};     // /Rotate on the page itself; none: no key
    // Grey over the visible box and magenta over the rest of the MediaBox,
    // so that any content from outside the visible box is easy to spot.
    bool background = true;
    // Side of the red square in the top-left and the blue square in the
    // bottom-right corner of the visible box; 0 for none.
    double mark_size = 40;
    std::vector<Mark> marks{};    // further marks, drawn after the corners
    std::string text{};           // Helvetica 12 pt near the visible box's left edge
    bool split_contents = false;  // /Contents as an array of two streams
};

struct FixtureDoc {
    std::vector<FixturePage> pages{};
    std::optional<int> inherited_rotate{};  // /Rotate on the page tree root
    bool compress = true;                   // deflate the content streams
};

// The visible box (MediaBox, intersected with the CropBox) in page space.
Rect visible_box(const FixturePage& page);
// The corner marks in page space.
Rect top_left_mark(const FixturePage& page);      // red
Rect bottom_right_mark(const FixturePage& page);  // blue

// A page of the given size with the default background and corner marks;
// `rotate` sets /Rotate on the page.
FixturePage page_of(double width, double height, std::optional<int> rotate = std::nullopt);
// `page` with its CropBox set to `crop`.
FixturePage with_crop(FixturePage page, Rect crop);
// A document of these pages.
FixtureDoc doc_of(std::vector<FixturePage> pages);

void write_pdf(const fs::path& path, const FixtureDoc& fixture);
// AES-128 encrypted; an empty user password opens without asking.
void write_encrypted_pdf(const fs::path& path, const FixtureDoc& fixture,
                         const std::string& user_password, const std::string& owner_password);
// The ways a fixture can be encrypted, as MuPDF's writer offers them.
enum class Cipher { Rc4_40, Rc4_128, Aes128, Aes256 };
// A copy of the PDF `source` encrypted with `cipher`, the two passwords and
// the /P permission bits `permissions`.
void write_encrypted_copy(const fs::path& source, const fs::path& path, Cipher cipher,
                          const std::string& user_password, const std::string& owner_password,
                          int permissions);
// A valid file cut to `keep_fraction` of its length (the xref and trailer go).
void write_truncated_pdf(const fs::path& path, const FixtureDoc& fixture, double keep_fraction);
// A valid file cut right after its last object: every object survives, the
// xref and trailer are gone.
void write_pdf_without_xref(const fs::path& path, const FixtureDoc& fixture);
// One 200 x 300 page whose content is deflated twice: a small file whose
// content decodes to at least `decoded_bytes` of harmless drawing operators.
void write_nested_deflate_pdf(const fs::path& path, std::size_t decoded_bytes);
void write_empty_file(const fs::path& path);
void write_random_bytes(const fs::path& path, std::size_t count, std::uint32_t seed);
std::vector<std::uint8_t> read_bytes(const fs::path& path);

// The names of the entries of `folder`, sorted.
std::vector<std::string> folder_entries(const fs::path& folder);

// A fresh folder under $CARVELLE_TEST_TMP (or the system temporary folder),
// removed with everything in it when the object goes away.
class TempDir {
  public:
    explicit TempDir(const std::string& name = "tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path file(const std::string& name) const { return path_ / name; }
    // File names in the folder, sorted.
    std::vector<std::string> entries() const { return folder_entries(path_); }

  private:
    fs::path path_;
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The pixel at (x, y) of a rendered picture (0, 0 is its top-left pixel).
Rgb pixel_at(const pdf::RgbImage& image, int x, int y);
// Every channel within `tolerance` (0 .. 255) of the colour.
bool is_colour(Rgb pixel, Colour colour, int tolerance = 40);
// How many pixels of the picture are within `tolerance` of the colour.
std::int64_t count_colour(const pdf::RgbImage& image, Colour colour, int tolerance = 40);

}  // namespace carvelle::fixtures

namespace carvelle::fixtures {

// The shape of a page tree written by write_page_tree_pdf. Page i is
// (100 + i) x 200 points unless same_size; every page shares one content stream that fills
// the page's left half red.
struct PageTreeShape {
    int pages = 0;
    int per_node = 0;        // pages per intermediate /Pages node; 0: one flat Kids array
    int count_error = 0;     // added to the first intermediate node's /Count
    bool same_size = false;  // every page 100 x 200 points
};

// Writes `objects` (the text between "N 0 obj" and "endobj", object 1 the
// catalog) as a PDF file with a correct cross-reference table: for inputs
// MuPDF's writer would repair or refuse.
void write_raw_pdf(const fs::path& path, const std::vector<std::string>& objects);

// A one-page A4 document whose page tree claims `claimed` pages (and which
// has as many objects): the count reads `claimed`, and every page after the
// first fails to load.
void write_overcounted_pdf(const fs::path& path, int claimed);

// Writes the PDF text of a page tree directly (MuPDF's writer would reshape
// a damaged tree), with a correct cross-reference table.
void write_page_tree_pdf(const fs::path& path, const PageTreeShape& shape);

}  // namespace carvelle::fixtures
