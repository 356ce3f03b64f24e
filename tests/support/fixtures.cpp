/*
 * Writes PDF and other byte files for tests and reads folders, bytes and pixels back for checking.
 * Page descriptions go one way: content operators are built as text, MuPDF turns them into page
 * objects, and one shared routine saves the document with or without encryption. The truncated and
 * xref-less files start as such a saved file and are then cut short. Page trees of a chosen shape,
 * false page counts and doubly compressed content are instead spelled out as PDF syntax, without
 * MuPDF. Rectangles are exchanged in page space, with y running down from the MediaBox top, and
 * flipped to PDF space just before drawing.
 */
#include "tests/support/fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>
#define carvelle_getpid _getpid
#else
#include <unistd.h>
#define carvelle_getpid getpid
#endif

#include "pdf/mupdf_util.h"

namespace carvelle::fixtures {

using pdf::PdfError;
using namespace pdf::detail;

namespace {

// PDF-space rectangles of a page fixture.
Rect media_pdf(const FixturePage& p) {
    return {p.origin_x, p.origin_y, p.origin_x + p.width, p.origin_y + p.height};
}

// The crop box may reach past the MediaBox or have swapped corners: it is normalized, then cut to
// the media rectangle. Without one, the whole MediaBox is visible.
Rect visible_pdf(const FixturePage& p) {
    const Rect media = media_pdf(p);
    return p.crop_box ? media.intersect(p.crop_box->normalized()) : media;
}

// Page space and PDF space differ by a flip about the MediaBox top.
Rect flip(const FixturePage& p, const Rect& r) {
    const double top = p.origin_y + p.height;
    return {r.x0, top - r.y1, r.x1, top - r.y0};
}

// The re operator takes a corner plus width and height, not two corners, hence the conversion.
// Each call sets its own fill colour, so the order of fills affects only what covers what.
void append_fill(std::string& s, const Rect& pdf_rect, Colour c) {
    char line[200];
    std::snprintf(line, sizeof line, "%.4f %.4f %.4f rg %.4f %.4f %.4f %.4f re f\n", c.r, c.g, c.b,
                  pdf_rect.x0, pdf_rect.y0, pdf_rect.width(), pdf_rect.height());
    s += line;
}

// The two content parts of a page: background first, then marks and text.
std::pair<std::string, std::string> page_content(const FixturePage& p) {
    std::string background;
    std::string foreground;
    // Magenta fills the whole MediaBox and grey then covers the visible part, so magenta in a
    // rendered picture means that area outside the crop box was shown.
    if (p.background) {
        append_fill(background, media_pdf(p), kMagenta);
        append_fill(background, visible_pdf(p), kGrey);
    }
    if (p.mark_size > 0) {
        append_fill(foreground, flip(p, top_left_mark(p)), kRed);
        append_fill(foreground, flip(p, bottom_right_mark(p)), kBlue);
    }
    // Custom marks come after the corner marks and so cover them where they overlap. Their
    // rectangles are given in page space.
    for (const Mark& m : p.marks) append_fill(foreground, flip(p, m.rect.normalized()), m.colour);
    if (!p.text.empty()) {
        const Rect v = visible_pdf(p);
        char line[200];
        std::snprintf(line, sizeof line, "0 0 0 rg BT /F1 12 Tf %.4f %.4f Td (", v.x0 + 10,
                      (v.y0 + v.y1) / 2);
        foreground += line;
        // Parentheses delimit a PDF literal string and the backslash escapes within it, so these
        // three get a backslash: "a(b" is written as "a\(b".
        for (char ch : p.text) {
            if (ch == '(' || ch == ')' || ch == '\\') foreground += '\\';
            foreground += ch;
        }
        foreground += ") Tj ET\n";
    }
    return {background, foreground};
}

fz_buffer* new_buffer(fz_context* ctx, const std::string& s) {
    return fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(s.data()),
                                          s.size());
}

// MuPDF raises errors with longjmp, which runs no C++ destructors. Strings and rectangles are
// therefore prepared before the guarded block, and the holders are declared outside it.
void add_page(fz_context* ctx, pdf_document* doc, const FixturePage& p) {
    const auto parts = page_content(p);
    const std::string& first = parts.first;
    const std::string& second = parts.second;
    const Rect media = media_pdf(p);
    const fz_rect mediabox = fz_make_rect(media.x0, media.y0, media.x1, media.y1);
    const bool has_crop = p.crop_box.has_value();
    const Rect crop = has_crop ? *p.crop_box : Rect{};
    const fz_rect cropbox = fz_make_rect(crop.x0, crop.y0, crop.x1, crop.y1);
    const bool has_rotate = p.rotate.has_value();
    const int rotate = p.rotate.value_or(0);
    const bool text = !p.text.empty();
    const bool split = p.split_contents;
    const bool media_box = p.media_box;
    // With split contents the page is created with the background alone, and the foreground
    // follows as a second stream below. Otherwise both parts form one stream.
    const std::string joined = split ? first : first + second;

    ObjHolder resources;
    BufferHolder content1;
    BufferHolder content2;
    ObjHolder page;
    ObjHolder font_obj;
    ObjHolder second_stream;
    Holder<fz_font, fz_drop_font> font;
    guarded(ctx, [&] {
        resources.reset(pdf_new_dict(ctx, doc, 2));
        if (text) {
            font.reset(fz_new_base14_font(ctx, "Helvetica"));
            font_obj.reset(pdf_add_simple_font(ctx, doc, font.get(), PDF_SIMPLE_ENCODING_LATIN));
            pdf_obj* fonts = pdf_dict_put_dict(ctx, resources.get(), PDF_NAME(Font), 1);
            // F1 is the name that the text operators from page_content select, so the two must
            // stay the same.
            pdf_dict_puts(ctx, fonts, "F1", font_obj.get());
        }
        content1.reset(new_buffer(ctx, joined));
        page.reset(pdf_add_page(ctx, doc, mediabox, rotate, resources.get(), content1.get()));
        // pdf_add_page writes both Rotate and MediaBox, so an entry the fixture wants absent has
        // to be deleted afterwards. A missing Rotate differs from 0: it lets the page inherit a
        // value from the page tree.
        if (!has_rotate) pdf_dict_del(ctx, page.get(), PDF_NAME(Rotate));
        if (!media_box) pdf_dict_del(ctx, page.get(), PDF_NAME(MediaBox));
        if (has_crop) pdf_dict_put_rect(ctx, page.get(), PDF_NAME(CropBox), cropbox);
        if (split) {
            content2.reset(new_buffer(ctx, second));
            second_stream.reset(pdf_add_stream(ctx, doc, content2.get(), nullptr, 0));
            // The stream that pdf_add_page made becomes the first array element. A reader runs the
            // array's streams in order as one content, so the background is still painted before
            // the marks. pdf_dict_put_drop hands the array's reference to the page.
            pdf_obj* first_stream = pdf_dict_get(ctx, page.get(), PDF_NAME(Contents));
            pdf_obj* array = pdf_new_array(ctx, doc, 2);
            pdf_array_push(ctx, array, first_stream);
            pdf_array_push(ctx, array, second_stream.get());
            pdf_dict_put_drop(ctx, page.get(), PDF_NAME(Contents), array);
        }
        // pdf_add_page only creates the page object; this call links it into the page tree. Index
        // -1 appends, which keeps the pages in fixture order.
        pdf_insert_page(ctx, doc, -1, page.get());
    });
}

void write_document(const fs::path& path, const FixtureDoc& fixture,
                    const pdf_write_options& options) {
    fz_context* ctx = pdf::thread_context();
    PdfDocHolder doc;
    guarded(ctx, [&] { doc.reset(pdf_create_document(ctx)); });
    for (const FixturePage& p : fixture.pages) add_page(ctx, doc.get(), p);
    const bool inherit = fixture.inherited_rotate.has_value();
    const int rotate = fixture.inherited_rotate.value_or(0);
    const std::string name = path.string();
    const char* file = name.c_str();
    pdf_document* d = doc.get();
    // The inherited rotation is set on the root Pages node. With 90 there, a page without its own
    // Rotate is turned by 90 degrees, while a page that states 0 stays upright.
    guarded(ctx, [&] {
        if (inherit) {
            pdf_obj* tree =
                pdf_dict_getl(ctx, pdf_trailer(ctx, d), PDF_NAME(Root), PDF_NAME(Pages), nullptr);
            pdf_dict_put_int(ctx, tree, PDF_NAME(Rotate), rotate);
        }
        pdf_save_document(ctx, d, file, &options);
    });
}

pdf_write_options base_options(const FixtureDoc& fixture) {
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = fixture.compress ? 1 : 0;
    return options;
}

}  // namespace

// Gives the visible area in page space. For a 200 by 300 page at origin 0,0 cropped to PDF
// 20,30..120,230, the result is 20,70..120,270.
Rect visible_box(const FixturePage& page) {
    return flip(page, visible_pdf(page));
}

// The corner belongs to the visible box, not the MediaBox. With the crop above and mark_size 10
// this is 20,70..30,80. page_content draws from the same function, so expected and painted
// positions cannot drift apart.
Rect top_left_mark(const FixturePage& page) {
    const Rect v = visible_box(page);
    return {v.x0, v.y0, v.x0 + page.mark_size, v.y0 + page.mark_size};
}

Rect bottom_right_mark(const FixturePage& page) {
    const Rect v = visible_box(page);
    return {v.x1 - page.mark_size, v.y1 - page.mark_size, v.x1, v.y1};
}

void write_pdf(const fs::path& path, const FixtureDoc& fixture) {
    write_document(path, fixture, base_options(fixture));
}

void write_encrypted_pdf(const fs::path& path, const FixtureDoc& fixture,
                         const std::string& user_password, const std::string& owner_password) {
    pdf_write_options options = base_options(fixture);
    options.do_encrypt = PDF_ENCRYPT_AES_128;
    // All bits set, so no permission is withheld.
    options.permissions = -1;
    // strncpy adds no terminator when the source fills the limit. Copying at most size minus one
    // leaves the last byte at the zero it has in the default options; a longer password is cut.
    std::strncpy(options.upwd_utf8, user_password.c_str(), sizeof options.upwd_utf8 - 1);
    std::strncpy(options.opwd_utf8, owner_password.c_str(), sizeof options.opwd_utf8 - 1);
    write_document(path, fixture, options);
}

// Re-saves an existing PDF with the chosen cipher, passwords and permission bits. The source is
// opened without supplying a password, so it should be one that needs none.
void write_encrypted_copy(const fs::path& source, const fs::path& path, Cipher cipher,
                          const std::string& user_password, const std::string& owner_password,
                          int permissions) {
    pdf_write_options options = pdf_default_write_options;
    switch (cipher) {
        case Cipher::Rc4_40:
            options.do_encrypt = PDF_ENCRYPT_RC4_40;
            break;
        case Cipher::Rc4_128:
            options.do_encrypt = PDF_ENCRYPT_RC4_128;
            break;
        case Cipher::Aes128:
            options.do_encrypt = PDF_ENCRYPT_AES_128;
            break;
        case Cipher::Aes256:
            options.do_encrypt = PDF_ENCRYPT_AES_256;
            break;
    }
    options.permissions = permissions;
    std::strncpy(options.upwd_utf8, user_password.c_str(), sizeof options.upwd_utf8 - 1);
    std::strncpy(options.opwd_utf8, owner_password.c_str(), sizeof options.opwd_utf8 - 1);
    fz_context* ctx = pdf::thread_context();
    PdfDocHolder doc;
    const std::string in = source.string();
    const std::string out = path.string();
    guarded(ctx, [&] {
        doc.reset(pdf_open_document(ctx, in.c_str()));
        pdf_save_document(ctx, doc.get(), out.c_str(), &options);
    });
}

// Writes a complete file, then keeps its leading part. The product is rounded down: 0.5 of 1001
// bytes keeps 500. The fraction should lie between 0 and 1, since resize_file would pad a larger
// size with zeros.
void write_truncated_pdf(const fs::path& path, const FixtureDoc& fixture, double keep_fraction) {
    write_pdf(path, fixture);
    const auto size = fs::file_size(path);
    fs::resize_file(path, static_cast<std::uintmax_t>(static_cast<double>(size) * keep_fraction));
}

void write_pdf_without_xref(const fs::path& path, const FixtureDoc& fixture) {
    write_pdf(path, fixture);
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    const std::string text(bytes.begin(), bytes.end());
    // The xref data and trailer follow the last object, so cutting just behind the last endobj and
    // its newline removes them and leaves the objects whole. A reader then has to find the objects
    // by scanning.
    const std::size_t end = text.rfind("endobj");
    if (end == std::string::npos) throw PdfError("no object in " + path.string());
    fs::resize_file(path, end + std::string("endobj\n").size());
}

namespace {

// Deflates everything `feed` hands out (it returns an empty string when done),
// one chunk at a time, so hundreds of megabytes never sit in memory at once.
template <typename Feed>
std::string deflate_stream(Feed feed) {
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) throw PdfError("deflateInit failed");
    std::string out;
    char buffer[1 << 16];
    for (std::string chunk = feed();; chunk = feed()) {
        const int flush = chunk.empty() ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_in = static_cast<uInt>(chunk.size());
        int status = Z_OK;
        // A full output buffer means deflate may hold more output, so it is called again. Once
        // space is left over, the current input is used up and the chunk may be replaced.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            status = deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (flush == Z_FINISH && status == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    return out;
}

}  // namespace

// Compresses repeated line drawing twice, so a small file expands to a huge content stream. The
// size is rounded up to whole blocks of 1,048,576 bytes: 1,500,000 yields two blocks, or 2,097,152
// bytes.
void write_nested_deflate_pdf(const fs::path& path, std::size_t decoded_bytes) {
    std::string block;
    while (block.size() < (1u << 20)) block += "0 0 m 10 10 l S\n";
    std::size_t left = decoded_bytes;
    const std::string inner = deflate_stream([&] {
        if (left == 0) return std::string();
        left = left > block.size() ? left - block.size() : 0;
        return block;
    });
    bool given = false;
    // The second pass hands over the first pass's output as a single chunk, then signals the end.
    const std::string data = deflate_stream([&] {
        if (given) return std::string();
        given = true;
        return inner;
    });
    // Filter names FlateDecode twice to undo both passes. Length comes from the outer compressed
    // data. No xref table is written, so a reader must locate the objects by scanning.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
         << "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
         << "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 300]/Contents 4 0 R>> endobj\n"
         << "4 0 obj <</Length " << data.size() << "/Filter[/FlateDecode/FlateDecode]>>\nstream\n"
         << data << "\nendstream\nendobj\ntrailer <</Root 1 0 R>>\n%%EOF\n";
    if (!file) throw PdfError("cannot write " + path.string());
}

void write_empty_file(const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw PdfError("cannot create " + path.string());
}

// The standard fixes the mt19937 sequence, so the same seed and count give the same bytes on every
// platform.
void write_random_bytes(const fs::path& path, std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xff);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw PdfError("cannot write " + path.string());
}

// Stream buffer iterators copy raw bytes without skipping whitespace. An empty file gives an empty
// vector; one that cannot be opened throws.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PdfError("cannot read " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

// The process id keeps parallel test processes apart and the counter keeps directories within one
// process apart, even for equal names. For example, "crop/odd" in process 412 becomes
// crop_odd-412-0 if it is the first. An empty environment variable counts as unset.
TempDir::TempDir(const std::string& name) {
    static std::atomic<int> counter{0};
    const char* env = std::getenv("CARVELLE_TEST_TMP");
    const fs::path root = (env != nullptr && *env != '\0')
                              ? fs::path(env)
                              : fs::temp_directory_path() / "carvelle-tests";
    std::string safe = name;
    for (char& ch : safe)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_') ch = '_';
    path_ = root / (safe + "-" + std::to_string(carvelle_getpid()) + "-" +
                    std::to_string(counter.fetch_add(1)));
    // Process ids get reused, so a directory left by an earlier run may have this name; it is
    // cleared to start empty.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload does not report a failed removal by throwing, which matters because
    // an exception leaving a destructor ends the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so sorting makes the result comparable with a
    // fixed list. Subfolders appear by name but are not entered.
    std::sort(names.begin(), names.end());
    return names;
}

Rgb pixel_at(const pdf::RgbImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        throw std::out_of_range("pixel outside the picture");
    // Stride counts bytes per row and may exceed three times the width. With stride 304, pixel x
    // 2, y 1 starts at byte 310. The cast makes the row offset a size_t product, so it does not
    // overflow int.
    const std::uint8_t* p =
        image.samples.data() + static_cast<std::size_t>(y) * image.stride + 3 * x;
    return {p[0], p[1], p[2]};
}

bool is_colour(Rgb pixel, Colour colour, int tolerance) {
    const auto close = [tolerance](int value, double expected) {
        // Colour components run from 0 to 1 and are scaled to bytes. 0.5 rounds to 128, so a
        // tolerance of 2 accepts 126 to 130. Each channel must pass by itself.
        return std::abs(value - static_cast<int>(std::lround(expected * 255))) <= tolerance;
    };
    return close(pixel.r, colour.r) && close(pixel.g, colour.g) && close(pixel.b, colour.b);
}

std::int64_t count_colour(const pdf::RgbImage& image, Colour colour, int tolerance) {
    std::int64_t count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (is_colour(pixel_at(image, x, y), colour, tolerance)) ++count;
    return count;
}

// Passing no rotation leaves the Rotate entry out of the written page, which is not the same as
// passing 0.
FixturePage page_of(double width, double height, std::optional<int> rotate) {
    FixturePage page;
    page.width = width;
    page.height = height;
    page.rotate = rotate;
    return page;
}

// Works on its own copy, so the caller's page is unchanged and one base page can serve for several
// crops.
FixturePage with_crop(FixturePage page, Rect crop) {
    page.crop_box = crop;
    return page;
}

FixtureDoc doc_of(std::vector<FixturePage> pages) {
    FixtureDoc doc;
    doc.pages = std::move(pages);
    return doc;
}

}  // namespace carvelle::fixtures

namespace carvelle::fixtures {

void write_page_tree_pdf(const fs::path& path, const PageTreeShape& shape) {
    // Objects: 1 catalog, 2 root node, 3 shared content, then the
    // intermediate nodes, then the pages.
    const int nodes = shape.per_node > 0 ? (shape.pages + shape.per_node - 1) / shape.per_node : 0;
    const int first_node = 4;
    const int first_page = first_node + nodes;
    std::vector<std::string> objects;
    const auto ref = [](int num) { return std::to_string(num) + " 0 R"; };
    const auto kids_of = [&](int from, int to, int first_num) {
        std::string kids = "[";
        for (int i = from; i < to; ++i) kids += ref(first_num + i) + " ";
        return kids + "]";
    };
    // write_raw_pdf numbers objects by their position, so the push order from here on must match
    // first_node and first_page, or the references point to the wrong objects.
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back(
        "<< /Type /Pages /Count " + std::to_string(shape.pages) + " /Kids " +
        (nodes > 0 ? kids_of(0, nodes, first_node) : kids_of(0, shape.pages, first_page)) + " >>");
    const std::string content = "1 0 0 rg 0 0 50 200 re f";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    for (int n = 0; n < nodes; ++n) {
        const int from = n * shape.per_node;
        // The last node may hold fewer pages: in the example it covers pages 8 and 9 only.
        const int to = std::min(shape.pages, from + shape.per_node);
        // Only the first node's Count is falsified; the root still states the true total.
        const int count = to - from + (n == 0 ? shape.count_error : 0);
        objects.push_back("<< /Type /Pages /Parent 2 0 R /Count " + std::to_string(count) +
                          " /Kids " + kids_of(from, to, first_page) + " >>");
    }
    for (int i = 0; i < shape.pages; ++i) {
        const int parent = nodes > 0 ? first_node + i / shape.per_node : 2;
        // Unless same_size is set, widths grow by one per page (100, 101, 102), so a page can be
        // recognised by its size.
        objects.push_back("<< /Type /Page /Parent " + ref(parent) + " /MediaBox [0 0 " +
                          std::to_string(shape.same_size ? 100 : 100 + i) +
                          " 200] /Contents 3 0 R >>");
    }
    write_raw_pdf(path, objects);
}

// Declares the claimed number of pages although Kids lists just one. With 10 claimed, six null
// objects join the four real ones; with 4 or fewer, none are added.
void write_overcounted_pdf(const fs::path& path, int claimed) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count " + std::to_string(claimed) + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
        "<< /Length 24 >>\nstream\n0 0 0 rg 0 0 100 100 re f\nendstream"};
    // Objects enough for the pages claimed (a count beyond the objects is
    // cut to them), none of them a page.
    while (static_cast<int>(objects.size()) < claimed) objects.emplace_back("null");
    write_raw_pdf(path, objects);
}

// Object i of the vector becomes number i + 1. The trailer names object 1 as Root, so the catalog
// must come first.
void write_raw_pdf(const fs::path& path, const std::vector<std::string>& objects) {
    std::string text = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // The first is 9, the length of the header line.
        offsets.push_back(text.size());
        text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = text.size();
    text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // Xref entries have a fixed length of 20 bytes, including the space before the newline,
        // because readers compute an entry's position from its number.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        text += line;
    }
    text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
            " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    // Binary mode stops newline translation on Windows, which would shift every recorded offset.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw PdfError("cannot write " + path.string());
}

}  // namespace carvelle::fixtures
