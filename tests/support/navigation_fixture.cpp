/*
 * Builds PDF files from hand-written object text and reads links and outlines back through MuPDF's
 * low-level object calls. The two fixture writers hand numbered bodies to one routine that works
 * out the byte offsets. Reading goes the other way: open the file, map page object numbers to page
 * indices, then walk the annotations and the outline tree. The small accessors return pointers
 * borrowed from the open document, so results are copied into strings and numbers before it
 * closes.
 */
#include "tests/support/navigation_fixture.h"

#include <cstdio>
#include <fstream>
#include <unordered_map>

#include "pdf/mupdf_util.h"

namespace carvelle::fixtures {

using pdf::thread_context;
using pdf::detail::guarded;

// Object numbers may have gaps and come in any order, because offsets are kept by number. If a
// number occurs twice, both bodies are written but the table points to the later one.
void write_pdf_objects(const std::filesystem::path& path,
                       const std::vector<std::pair<int, std::string>>& objects) {
    std::string text = "%PDF-1.7\n";
    int size = 1;
    std::unordered_map<int, std::size_t> offsets;
    for (const auto& [num, body] : objects) {
        // Taken before the object is appended, so it is the position of its "N 0 obj" line. The
        // header is 9 bytes long, so the first object gets offset 9.
        offsets[num] = text.size();
        text += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
        // /Size is the highest object number plus one, not the number of objects: a highest number
        // of 30 gives 31.
        size = std::max(size, num + 1);
    }
    const std::size_t xref = text.size();
    text += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    // Entry 0, the head of the free list, is already written. Table rows are found by position, so
    // an unused number such as 7 still needs a row, marked free; skipping it would shift the rows
    // after it.
    for (int num = 1; num < size; ++num) {
        char line[32];
        const auto it = offsets.find(num);
        if (it == offsets.end())
            std::snprintf(line, sizeof line, "0000000000 65535 f \n");
        else
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
        // Both formats give the 20 bytes per entry that the PDF format demands, counting the space
        // before the newline.
        text += line;
    }
    text += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    // Binary mode keeps newlines as single bytes; translating them would make the recorded offsets
    // wrong.
    std::ofstream(path, std::ios::binary) << text;
}

namespace {

// The fixed references mean that the object list must have the page tree as 2 and the content
// stream as 6. An empty `annots` gives an empty /Annots array, not a missing key.
std::string page(const std::string& annots) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 6 0 R "
           "/Resources << >> /Annots [" +
           annots + "] >>";
}

// `target` is pasted in as raw dictionary text, so it must be a complete /Dest or /A entry.
std::string link(const std::string& rect, const std::string& target,
                 const std::string& border = "0 0 0") {
    return "<< /Type /Annot /Subtype /Link /Rect [" + rect + "] /Border [" + border + "] " +
           target + " >>";
}

}  // namespace

// The root /Count of 4 covers the entries showing at first: both chapters and the two sections
// under the open Chapter 1. Chapter 2 has -1, which marks it closed with one hidden child.
void write_navigation_pdf(const std::filesystem::path& path) {
    write_pdf_objects(
        path, {
                  {1,
                   "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /PageMode /UseOutlines "
                   "/Names << /Dests 30 0 R >> >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
                  {3, page("10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R")},
                  {4, page("")},
                  {5, page("")},
                  {6, "<< /Length 24 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream"},
                  {10, link("10 250 60 270", "/Dest [4 0 R /XYZ 50 80 0]")},
                  {11, link("20 100 80 200", "/A << /S /URI /URI (https://example.org/a) >>")},
                  {12, link("10 20 60 40", "/A << /S /GoTo /D (sec2) >>")},
                  {13, link("100 50 150 70", "/Dest [3 0 R /XYZ 30 120 null]", "0 0 1")},
                  {14, link("100 20 150 40", "/Dest [5 0 R /Fit]")},
                  {15, link("150 250 190 270", "/Dest [1 /XYZ 20 60 null]")},
                  {20, "<< /Type /Outlines /First 21 0 R /Last 24 0 R /Count 4 >>"},
                  {21,
                   "<< /Title (Chapter 1) /Parent 20 0 R /Next 24 0 R /First 22 0 R /Last 23 0 R "
                   "/Count 2 /Dest [3 0 R /XYZ 0 300 null] >>"},
                  {22,
                   "<< /Title (Section 1.1) /Parent 21 0 R /Next 23 0 R /C [1 0 0] /F 2 "
                   "/A << /S /GoTo /D (sec2) >> >>"},
                  {23,
                   "<< /Title (Section 1.2) /Parent 21 0 R /Prev 22 0 R "
                   "/A << /S /URI /URI (https://example.org/b) >> >>"},
                  {24,
                   "<< /Title (Chapter 2) /Parent 20 0 R /Prev 21 0 R /First 25 0 R /Last 25 0 R "
                   "/Count -1 /Dest [5 0 R /Fit] >>"},
                  {25, "<< /Title (Section 2.1) /Parent 24 0 R /Dest [4 0 R /XYZ 10 50 null] >>"},
                  {30, "<< /Names [(sec2) [4 0 R /FitH 280]] >>"},
              });
}

void write_one_link_pdf(const std::filesystem::path& path) {
    write_pdf_objects(path,
                      {
                          {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                          {3,
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << >> "
                           "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 100 100] "
                           "/Border [0 0 2] /Dest [3 0 R /XYZ 150 100 null] >>] >>"},
                      });
}

namespace {

// One MuPDF call with its error turned into PdfError; `f` returns a plain
// value (an object pointer, a number, a borrowed C string).
template <typename F>
auto mu(F&& f) {
    // Declared outside the lambda so that the value outlives the guarded call; its type must be
    // default-constructible and assignable.
    decltype(f()) result{};
    fz_context* ctx = thread_context();
    guarded(ctx, [&] { result = f(); });
    return result;
}

// MuPDF gives null for a missing key or a non-dictionary, so lookups can be chained without checks
// between them. References come back unresolved, which `same` relies on.
pdf_obj* get(pdf_obj* dict, const char* key) {
    return mu([&] { return pdf_dict_gets(thread_context(), dict, key); });
}
pdf_obj* at(pdf_obj* array, int i) {
    return mu([&] { return pdf_array_get(thread_context(), array, i); });
}
int length(pdf_obj* array) {
    return mu([&] { return pdf_array_len(thread_context(), array); });
}
double real(pdf_obj* obj) {
    return mu([&] { return static_cast<double>(pdf_to_real(thread_context(), obj)); });
}
std::string text(pdf_obj* obj) {
    return mu([&] { return pdf_to_text_string(thread_context(), obj); });
}
// Two indirect references are equal when their object and generation numbers match, and two nulls
// are equal as well.
bool same(pdf_obj* a, pdf_obj* b) {
    return mu([&] { return pdf_objcmp(thread_context(), a, b) == 0; });
}

// Operands are read by position whatever the kind: /XYZ 50 80 0 gives x 50 and y 80, while /FitH
// 280 would put 280 in x. Null or absent operands read as 0. A page given by number rather than by
// reference has object number 0, so page stays -1.
ReadDestination read_destination(pdf_obj* dest, const std::unordered_map<int, int>& pages) {
    ReadDestination out;
    const auto it = pages.find(mu([&] { return pdf_to_num(thread_context(), at(dest, 0)); }));
    out.page = it == pages.end() ? -1 : it->second;
    out.kind = mu([&] { return pdf_to_name(thread_context(), at(dest, 1)); });
    out.x = real(at(dest, 2));
    out.y = real(at(dest, 3));
    return out;
}

// The object as PDF text ("[0 0 2]").
std::string print(pdf_obj* obj) {
    if (obj == nullptr) return {};
    fz_context* ctx = thread_context();
    // The buffer is declared first so that it is destroyed after the output writing into it. Both
    // holders live outside the lambda, where a MuPDF error cannot jump past their destructors.
    pdf::detail::BufferHolder buffer;
    pdf::detail::OutputHolder out;
    guarded(ctx, [&] {
        buffer.reset(fz_new_buffer(ctx, 64));
        out.reset(fz_new_output_with_buffer(ctx, buffer.get()));
        pdf_print_obj(ctx, out.get(), obj, 1, 0);
        // Closing flushes what the output still holds; the buffer is complete only after this.
        fz_close_output(ctx, out.get());
    });
    return std::string(reinterpret_cast<const char*>(buffer->data), buffer->len);
}

// Recursion follows /First and the loop follows /Next. The depth limit ends the descent even if a
// /First chain leads back to an ancestor.
void read_outline(pdf_obj* parent, int depth, const std::unordered_map<int, int>& pages,
                  ReadNavigation& nav) {
    pdf_obj* previous = nullptr;
    for (pdf_obj* item = get(parent, "First"); item != nullptr && depth < 16;
         item = get(item, "Next")) {
        ReadOutlineEntry entry;
        entry.title = text(get(item, "Title"));
        entry.depth = depth;
        pdf_obj* count = get(item, "Count");
        // A missing /Count also reads as 0 below, so this flag tells the two cases apart.
        entry.has_count = count != nullptr;
        entry.count = static_cast<int>(real(count));
        pdf_obj* colour = get(item, "C");
        for (int i = 0; i < length(colour); ++i) entry.colour.push_back(real(at(colour, i)));
        if (pdf_obj* style = get(item, "F")) entry.style = static_cast<int>(real(style));
        if (pdf_obj* dest = get(item, "Dest")) {
            entry.has_dest = true;
            entry.dest = read_destination(dest, pages);
        }
        entry.uri = text(get(get(item, "A"), "URI"));
        // /Prev must name the sibling just visited, or be absent on the first one. /Last is
        // checked only on an item without /Next: for Section 1.2, Chapter 1's /Last must be object
        // 23.
        entry.links_consistent = same(get(item, "Parent"), parent) &&
                                 same(get(item, "Prev"), previous) &&
                                 (get(item, "Next") != nullptr || same(get(parent, "Last"), item));
        // Added before descending, which gives the preorder.
        nav.outline.push_back(entry);
        read_outline(item, depth + 1, pages, nav);
        previous = item;
    }
}

}  // namespace

ReadNavigation read_navigation(const std::filesystem::path& path, const std::string& password) {
    fz_context* ctx = thread_context();
    ReadNavigation nav;
    pdf::detail::PdfDocHolder doc;
    const std::string name = path.string();
    guarded(ctx, [&] {
        doc.reset(pdf_open_document(ctx, name.c_str()));
        // Authentication returns 0 on failure. For a file that needs no password the argument is
        // ignored.
        if (pdf_needs_password(ctx, doc.get()) &&
            !pdf_authenticate_password(ctx, doc.get(), password.c_str()))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the password does not open %s", name.c_str());
    });
    pdf_obj* root = get(mu([&] { return pdf_trailer(ctx, doc.get()); }), "Root");
    // Only the root's direct /Kids are taken as pages, so the page tree must be flat.
    pdf_obj* kids = get(get(root, "Pages"), "Kids");
    std::unordered_map<int, int> pages;
    nav.pages = length(kids);
    // The map must be complete before any link is read, since a link may point to a later page. In
    // the navigation fixture, objects 3, 4 and 5 become pages 0, 1 and 2.
    for (int i = 0; i < nav.pages; ++i) pages[mu([&] { return pdf_to_num(ctx, at(kids, i)); })] = i;
    nav.links.resize(static_cast<std::size_t>(nav.pages));
    for (int i = 0; i < nav.pages; ++i) {
        pdf_obj* annots = get(at(kids, i), "Annots");
        for (int k = 0; k < length(annots); ++k) {
            pdf_obj* annot = at(annots, k);
            ReadLink link;
            pdf_obj* rect = get(annot, "Rect");
            link.rect = {real(at(rect, 0)), real(at(rect, 1)), real(at(rect, 2)),
                         real(at(rect, 3))};
            link.uri = text(get(get(annot, "A"), "URI"));
            if (pdf_obj* dest = get(annot, "Dest")) link.dest = read_destination(dest, pages);
            link.border = print(get(annot, "Border"));
            nav.links[static_cast<std::size_t>(i)].push_back(link);
        }
    }
    pdf_obj* outlines = get(root, "Outlines");
    nav.has_outline = outlines != nullptr;
    nav.outline_count = static_cast<int>(real(get(outlines, "Count")));
    // Without an outline the parent is null, its /First is null too, and nothing is added.
    read_outline(outlines, 0, pages, nav);
    // Read last because MuPDF loads objects on demand and may start a repair during any of the
    // lookups above.
    nav.repaired = doc->repair_attempted != 0;
    return nav;
}

}  // namespace carvelle::fixtures
