// Every failure says what kind it is, decided where the engine knows: the
// program words its text from the kind, never from the library's message.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "pdf/error.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include "pdf/context.h"
#include "pdf/document_lock.h"
#include "pdf/document.h"
#include "pdf/output_document.h"
#include "tests/support/fixtures.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace carvelle::pdf {
namespace {

namespace fs = std::filesystem;
using fixtures::FixturePage;

// Puts `text` in the file byte for byte. Binary mode keeps each "\n" a single byte on Windows too,
// and the temporary stream closes at the end of the statement, so the file is complete before a
// test opens it.
void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Opens `path` (with `password`) and reads its first page's box, under the
// document lock, as the program does.
void open_and_read(const fs::path& path, const std::optional<std::string>& password = {}) {
    std::lock_guard<std::mutex> lock(document_mutex());
    // The document is a temporary that dies at the end of this statement, while `lock` is still
    // held. Either the open or the page read may throw; the cases accept both.
    Document::open(path.string(), password)->crop_box(0);
}

// Takes the same lock but hands over the file's bytes, so the engine judges the content without a
// path.
void open_in_memory(const fs::path& path) {
    std::lock_guard<std::mutex> lock(document_mutex());
    Document::open_memory(fixtures::read_bytes(path));
}

// Places the whole first page of `source_path` on a page of `out`.
void place_first_page(const fs::path& source_path, OutputDocument& out) {
    // Declared before `source`, so it is released after it: the source document is also closed
    // under the lock.
    std::lock_guard<std::mutex> lock(document_mutex());
    const std::unique_ptr<Document> source = Document::open(source_path.string());
    out.add_page(595, 842);
    // Page 0 is the page just added only if `out` came in without pages.
    out.place(0, {0, 0, 595, 842}, *source, 0, {0, 0, 200, 300}, 0, true);
}

// Saves a one-page document to `path`.
void save_to(const fs::path& path) {
    OutputDocument out;
    out.add_page(595, 842);
    out.save(path.string());
}

// Builds one file or folder per kind of trouble, then runs each case and compares the thrown
// PdfError's kind and error number with the table.
TEST(ErrorKind, EngineFailuresSayTheirKind) {
    fixtures::TempDir dir("error-kind");
    const fs::path good = dir.file("good.pdf");
    fixtures::write_pdf(good, fixtures::doc_of({fixtures::page_of(200, 300)}));
    fixtures::write_random_bytes(dir.file("noise.pdf"), 4096, 7);
    fixtures::write_empty_file(dir.file("empty.pdf"));
    write_text(dir.file("text.pdf"), "Dear reader,\nthis is a letter, not a document.\n");
    // A header, then objects that break off: MuPDF's repair cannot make a
    // document of it.
    write_text(dir.file("broken.pdf"),
               "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
               "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
               "trailer\n<< /Root 4 0 R >>\n");
    // Opened without a password and with "guess", which matches neither password here.
    fixtures::write_encrypted_pdf(dir.file("locked.pdf"), {.pages = {FixturePage{}}}, "secret",
                                  "owner");
    // 4 << 20 is 4194304, four times the 1 << 20 (1048576) limit its case sets. Keep it above that
    // limit if either number changes.
    fixtures::write_nested_deflate_pdf(dir.file("nested.pdf"), 4 << 20);
    // Serves two cases, reading a folder as a document and saving to its name with a trailing
    // separator; both expect EISDIR.
    fs::create_directory(dir.file("folder"));
    fs::create_directory(dir.file("read-only"));
    // Replaces the whole mode: the owner may list and enter the folder but not create files in it.
    fs::permissions(dir.file("read-only"), fs::perms::owner_read | fs::perms::owner_exec);
#ifdef _WIN32
    const bool permissions_hold = false;
#else
    const bool permissions_hold = ::geteuid() != 0;  // root writes anywhere
#endif

    struct Case {
        const char* name;
        std::function<void()> fails;
        ErrorKind kind;
        // Compared in every case, so a row that leaves it out demands exactly 0. Only the Io rows
        // name an errno.
        int error_number = 0;
        bool runs = true;
    };
    // The lambdas hold `dir` by reference and do nothing until the loop calls them, after all the
    // files exist.
    const Case cases[] = {
        {"missing file", [&] { open_and_read(dir.file("nowhere.pdf")); }, ErrorKind::Io, ENOENT},
        {"missing folder", [&] { open_and_read(dir.file("no/such/a.pdf")); }, ErrorKind::Io,
         ENOENT},
        {"a folder", [&] { open_and_read(dir.file("folder")); }, ErrorKind::Io, EISDIR},
        {"random bytes", [&] { open_and_read(dir.file("noise.pdf")); }, ErrorKind::NotPdf},
        {"empty file", [&] { open_and_read(dir.file("empty.pdf")); }, ErrorKind::NotPdf},
        {"text file", [&] { open_and_read(dir.file("text.pdf")); }, ErrorKind::NotPdf},
        {"random bytes in memory", [&] { open_in_memory(dir.file("noise.pdf")); },
         ErrorKind::NotPdf},
        {"damaged", [&] { open_and_read(dir.file("broken.pdf")); }, ErrorKind::Damaged},
        {"password required", [&] { open_and_read(dir.file("locked.pdf")); },
         ErrorKind::PasswordRequired},
        {"password wrong", [&] { open_and_read(dir.file("locked.pdf"), "guess"); },
         ErrorKind::PasswordWrong},
        {"content past the decode limit",
         [&] {
             OutputDocument out;
             // Set before the page is placed, and nothing is saved afterwards, so the refusal must
             // come by the time placing ends.
             out.limit_decoded_content(1 << 20);
             place_first_page(dir.file("nested.pdf"), out);
         },
         ErrorKind::TooLarge},
        {"save into a missing folder", [&] { save_to(dir.file("no/such/out.pdf")); }, ErrorKind::Io,
         ENOENT},
        {"save into a read-only folder", [&] { save_to(dir.file("read-only/out.pdf")); },
         ErrorKind::Io, EACCES, permissions_hold},
        {"save to a folder's name", [&] { save_to(dir.file("folder") / ""); }, ErrorKind::Io,
         EISDIR},
    };
    for (const Case& c : cases) {
        if (!c.runs) continue;
        SCOPED_TRACE(c.name);
        try {
            c.fails();
            // Records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "did not fail";
        } catch (const PdfError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_EQ(error.error_number(), c.error_number) << error.what();
            EXPECT_STRNE(error.what(), "");
        }
    }
    // Gives write permission back so that the folder can be cleaned up whatever it holds.
    fs::permissions(dir.file("read-only"), fs::perms::owner_all);
    // A refused save must leave nothing behind, not even a partial file.
    EXPECT_EQ(fixtures::folder_entries(dir.file("read-only")), std::vector<std::string>{});
}

// Where MuPDF's code says no more than "generic", its parser's words decide;
// a path the caller put in quotes never does.
TEST(ErrorKind, MuPdfErrorsByCodeThenByMessage) {
    // Feeds codes and messages straight to the classifier, with no document involved. The last two
    // rows guard against loose matching: "xref" and "corrupt" inside a quoted path, and "page"
    // without "page tree", must both stay Other.
    struct Case {
        int code;
        const char* message;
        ErrorKind kind;
    } cases[] = {
        {FZ_ERROR_SYNTAX, "unknown keyword", ErrorKind::Damaged},
        {FZ_ERROR_MEMORY, "malloc (8 GB) failed", ErrorKind::TooLarge},
        {FZ_ERROR_GENERIC, "no objects found", ErrorKind::NotPdf},
        {FZ_ERROR_GENERIC, "cannot find page tree", ErrorKind::Damaged},
        {FZ_ERROR_GENERIC, "object out of range (12 0 R); xref size 4", ErrorKind::Damaged},
        {FZ_ERROR_GENERIC, "cannot load \"/home/xref/corrupt.pdf\"", ErrorKind::Other},
        {FZ_ERROR_GENERIC, "page size must be positive", ErrorKind::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kind_of_mupdf_error(c.code, c.message), c.kind) << c.message;
}

}  // namespace
}  // namespace carvelle::pdf
