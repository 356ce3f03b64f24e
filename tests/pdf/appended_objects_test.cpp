// Objects written after MuPDF's own: the rewritten end of the file lists
// them where they are, keeps the free list whole, and MuPDF reads the saved
// file back without repairing it; the PDF text the engine writes itself.
#include "pdf/appended_objects.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "pdf/context.h"
#include "pdf/mupdf_util.h"
#include "pdf/output_document.h"
#include "pdf/pdf_text.h"
#include "tests/support/fixtures.h"

namespace carvelle::pdf::detail {
namespace {

// A small file as MuPDF writes one: objects 1 and 3 in use, 2, 4 and 5 free.
struct WrittenFile {
    std::string head;
    std::string tail;  // from "xref" on
};

WrittenFile written_file() {
    WrittenFile file;
    // The table below holds these byte positions by hand: the 9-byte header puts object 1 at 9,
    // and its 34 bytes put object 3 at 43. A change to this text must change the table too.
    file.head = "%PDF-1.7\n1 0 obj\n<</Type/Catalog>>\nendobj\n\n3 0 obj\n[1 2]\nendobj\n\n";
    // In a free entry the first number is the next free object, not a position, so the free list
    // here runs 0, 2, 4, 5 and back to 0. Each entry is exactly 20 bytes, which entry() counts on.
    file.tail =
        "xref\n0 6\n"
        "0000000002 65535 f \n"
        "0000000009 00000 n \n"
        "0000000004 00001 f \n"
        "0000000043 00000 n \n"
        "0000000005 00001 f \n"
        "0000000000 00002 f \n"
        "\ntrailer\n<</Size 6/Root 1 0 R>>\nstartxref\n" +
        std::to_string(file.head.size()) + "\n%%EOF\n";
    return file;
}

// The head's size tells insert_before_xref where in the file the tail begins; the head itself
// stays as it is, so objects 1 and 3 keep their positions.
std::string rewrite(const WrittenFile& file, const AppendedObjects& objects) {
    std::string end;
    insert_before_xref(file.tail, file.head.size(), objects,
                       [&](std::string_view piece) { end.append(piece); });
    return file.head + end;
}

// Finds an entry by arithmetic: past the "0 6" line of the last table, entry 5 starts 100 bytes
// in. This holds only for a table in one section that starts at object 0.
std::string entry(const std::string& pdf, int num) {
    const std::size_t table = pdf.find("\n", pdf.rfind("xref\n0 ") + 5) + 1;
    return pdf.substr(table + 20 * static_cast<std::size_t>(num), 20);
}

TEST(InsertBeforeXref, ObjectsLandWhereTheTableSaysAndTheFreeListStaysWhole) {
    AppendedObjects objects;
    objects.add(4, "<</Kind (four)>>");
    objects.add(2, "[3 0 R]");
    const std::string pdf = rewrite(written_file(), objects);

    for (const auto& [num, body] :
         std::vector<std::pair<int, std::string>>{{1, "1 0 obj\n<</Type/Catalog>>"},
                                                  {2, "2 0 obj\n[3 0 R]\nendobj"},
                                                  {3, "3 0 obj\n[1 2]"},
                                                  {4, "4 0 obj\n<</Kind (four)>>\nendobj"}}) {
        // Entries 2 and 4 had generation 1 while free, yet come out as 0, matching the "2 0 obj"
        // and "4 0 obj" written in the file.
        const std::string line = entry(pdf, num);
        ASSERT_EQ(line.substr(10, 10), " 00000 n \n") << num;
        EXPECT_EQ(pdf.compare(std::stoul(line.substr(0, 10)), body.size(), body), 0) << num;
    }
    // Entry 0 leads to 5, the only free object left, which ends the list;
    // generations stay as they were.
    EXPECT_EQ(entry(pdf, 0), "0000000005 65535 f \n");
    EXPECT_EQ(entry(pdf, 5), "0000000000 00002 f \n");

    const std::int64_t xref = startxref_offset(pdf.substr(pdf.size() - 40));
    ASSERT_GT(xref, 0);
    EXPECT_EQ(pdf.compare(static_cast<std::size_t>(xref), 9, "xref\n0 6\n"), 0);
    EXPECT_NE(pdf.find("\ntrailer\n<</Size 6/Root 1 0 R>>\nstartxref\n"), std::string::npos);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
}

TEST(InsertBeforeXref, RefusesWhatItCannotRewriteAndWritesNothing) {
    const WrittenFile good = written_file();
    struct Case {
        const char* what;
        std::string tail;
        int num;
    };
    // Only a free number inside the table can be filled: 3 is taken, 0 heads the free list, and 6
    // is one past the last entry. Sixty characters hold the 9-byte heading, two whole entries and
    // 11 bytes of entry 2.
    const std::vector<Case> cases = {
        {"a number in use", good.tail, 3},
        {"object 0", good.tail, 0},
        {"a number beyond the table", good.tail, 6},
        {"a cross-reference stream", "12 0 obj\n<</Type/XRef>>stream\n", 2},
        {"a table cut short", good.tail.substr(0, 60), 2},
        {"no startxref", good.tail.substr(0, good.tail.find("startxref")), 2},
        {"an entry of unknown type",
         "xref\n0 1\n0000000000 65535 x \ntrailer\n<<>>\nstartxref\n9\n", 2},
    };
    for (const Case& c : cases) {
        AppendedObjects objects;
        objects.add(c.num, "null");
        // Pieces handed to the callback cannot be taken back, so the refusal has to come before
        // the first one.
        bool wrote = false;
        EXPECT_THROW(insert_before_xref(c.tail, good.head.size(), objects,
                                        [&](std::string_view) { wrote = true; }),
                     PdfError)
            << c.what;
        EXPECT_FALSE(wrote) << c.what;
    }
}

TEST(StartxrefOffset, ReadsTheLastOne) {
    EXPECT_EQ(startxref_offset("...startxref\n12\n%%EOF\nstartxref\r\n345\r\n%%EOF\r\n"), 345);
    EXPECT_EQ(startxref_offset("trailer <<>>\n%%EOF\n"), -1);
    EXPECT_EQ(startxref_offset("startxref\n%%EOF\n"), -1);
}

TEST(AppendedObjects, ASavedFileReadsBackWithoutRepair) {
    fixtures::TempDir dir("appended");
    const std::string path = dir.file("out.pdf").string();
    int first = 0;
    {
        OutputDocument out;
        out.add_page(200, 100);
        // The numbers are taken before the objects exist, so that the dictionary can refer to
        // first + 1 and the catalog to first.
        first = out.reserve_appended(2);
        AppendedObjects objects;
        objects.add(first + 1, "[1 2 3]");
        std::string dict = "<</Kind ";
        append_string(dict, "first (of two)");
        dict += "/Next ";
        append_reference(dict, first + 1);
        dict += ">>";
        objects.add(first, dict);
        out.append(std::move(objects));
        fz_context* ctx = thread_context();
        pdf_document* doc = out.raw();
        guarded(ctx, [&] {
            pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
            // Links the new object to the catalog, the path by which the reader below finds it.
            // The _drop call takes over the new reference, so nothing is left to release.
            pdf_dict_puts_drop(ctx, root, "Extra", pdf_new_indirect(ctx, doc, first, 0));
        });
        out.save(path);
    }
    fz_context* ctx = thread_context();
    PdfDocHolder doc;
    std::string kind;
    int length = 0;
    guarded(ctx, [&] {
        doc.reset(pdf_open_document(ctx, path.c_str()));
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc.get()), PDF_NAME(Root));
        pdf_obj* extra = pdf_dict_gets(ctx, root, "Extra");
        kind = pdf_to_text_string(ctx, pdf_dict_gets(ctx, extra, "Kind"));
        length = pdf_array_len(ctx, pdf_dict_get(ctx, extra, PDF_NAME(Next)));
        EXPECT_EQ(pdf_count_pages(ctx, doc.get()), 1);
    });
    EXPECT_EQ(kind, "first (of two)");
    EXPECT_EQ(length, 3);
    // MuPDF rebuilds a broken table by scanning the file, which could let the checks above pass
    // with wrong positions; this flag tells the two apart.
    EXPECT_EQ(doc->repair_attempted, 0);
}

TEST(PdfText, NumbersArePlainDecimalsOfSinglePrecision) {
    // PDF has no exponent notation, infinity or NaN, so tiny and huge values are written out in
    // full and the last two become 0. The sum 0.1 + 0.2 is 0.30000000000000004 as a double but
    // prints as 0.3 at single precision.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {-12.25, "-12.25"},
        {595.2756, "595.2756"},  // as a float reads it back
        {1e-30, "0.000000000000000000000000000001"},
        {3e9, "3000000000"},
        {0.1 + 0.2, "0.3"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& [value, expected] : cases) {
        std::string text;
        append_real(text, value);
        EXPECT_EQ(text, expected) << value;
    }
}

TEST(PdfText, StringsAreLiteralWhenPrintableAndHexadecimalOtherwise) {
    // One unprintable byte turns the whole string hexadecimal, as the tab does to the letters
    // around it. The length 4 keeps the zero byte, which would end a C string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "()"},
        {"plain text", "(plain text)"},
        {"a (b) c\\d", "(a \\(b\\) c\\\\d)"},
        {std::string("\xfe\xff\x00\x41", 4), "<FEFF0041>"},
        {"tab\there", "<7461620968657265>"},
    };
    for (const auto& [bytes, expected] : cases) {
        std::string text;
        append_string(text, bytes);
        EXPECT_EQ(text, expected);
    }
}

}  // namespace
}  // namespace carvelle::pdf::detail
