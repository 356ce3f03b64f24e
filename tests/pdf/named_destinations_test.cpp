// The named-destination index answers as MuPDF's own lookup does, over a
// tree with kids, unsorted and mixed keys, direct and indirect values and a
// cycle.
#include "pdf/named_destinations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/document_lock.h"
#include "tests/support/fixtures.h"
#include "tests/support/navigation_fixture.h"

namespace carvelle::pdf::detail {
namespace {

TEST(NamedDestinations, AnswersAsMuPdfsLookup) {
    fixtures::TempDir dir("named");
    const auto path = dir.file("names.pdf");
    // Object 30 is the root of the name tree, with two leaves below it. The values take three
    // forms: a direct array (b and /nm), a reference to an array (a and z), and a reference to a
    // dictionary holding the array under /D (m).
    fixtures::write_pdf_objects(
        path, {
                  {1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 30 0 R >> >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>"},
                  {30, "<< /Kids [31 0 R 32 0 R] >>"},
                  {31, "<< /Limits [(a) (m)] /Names [(a) 40 0 R (b) [3 0 R /Fit] (m) 41 0 R] >>"},
                  // Unsorted, a name for a key, and a kid leading back to the root.
                  {32,
                   "<< /Limits [(n) (z)] /Names [(z) 42 0 R /nm [3 0 R /FitH 10]] "
                   "/Kids [30 0 R] >>"},
                  {40, "[3 0 R /XYZ 1 2 null]"},
                  {41, "<< /D [3 0 R /Fit] >>"},
                  {42, "[3 0 R /FitV 5]"},
              });
    // Destruction runs in reverse order of declaration: the index goes first, then the document,
    // and the lock last, so the document is closed while the lock is still held.
    std::lock_guard<std::mutex> lock(document_mutex());
    const auto document = Document::open(path.string());
    fz_context* ctx = thread_context();
    pdf_document* doc = document->raw();
    NamedDestinations named;
    named.build(ctx, doc);
    // Three keys from object 31 and two from object 32. The kid leading back to object 30 must add
    // nothing, or the count would pass five.
    EXPECT_EQ(named.size(), 5);  // indexed, not left to MuPDF

    struct Case {
        const char* needle;
        bool is_name;
        bool found;
    };
    // The key's kind counts as well as its letters: nm is in the tree only as a name and a only as
    // a string, so each is asked for both ways and found once.
    const std::vector<Case> cases = {
        {"a", false, true}, {"b", false, true},        {"m", false, true},
        {"z", false, true}, {"nm", true, true},        {"nm", false, false},
        {"a", true, false}, {"missing", false, false}, {"", false, false},
    };
    // Entries found, for distinct names distinct ones (links share what
    // they know of a name by its entry).
    std::vector<int> entries;
    for (const Case& c : cases) {
        pdf_obj* mine = nullptr;
        pdf_obj* theirs = nullptr;
        int entry = -1;
        guarded(ctx, [&] {
            pdf_obj* needle =
                c.is_name ? pdf_new_name(ctx, c.needle) : pdf_new_text_string(ctx, c.needle);
            // The needle belongs to this block and is dropped whether or not a lookup throws; the
            // rethrow then hands the error to guarded, which raises it as a C++ exception.
            fz_try(ctx) {
                mine = named.lookup(ctx, doc, needle);
                theirs = pdf_lookup_dest(ctx, doc, needle);
                entry = named.find(ctx, needle);
            }
            fz_always(ctx) {
                pdf_drop_obj(ctx, needle);
            }
            fz_catch(ctx) {
                fz_rethrow(ctx);
            }
        });
        const std::string what = std::string(c.is_name ? "/" : "(") + c.needle;
        // This compares pointers, not contents: the index must return the very object MuPDF
        // returns, and an equal copy would fail.
        EXPECT_EQ(mine, theirs) << what;
        // Two null results would pass the comparison above, so the expected outcome is checked on
        // its own.
        EXPECT_EQ(mine != nullptr, c.found) << what;
        EXPECT_EQ(entry >= 0, c.found) << what;
        if (entry >= 0) {
            EXPECT_LT(entry, named.size()) << what;
            // This relies on no findable name standing twice in the cases, since a repeat would
            // rightly get the same entry.
            EXPECT_EQ(std::count(entries.begin(), entries.end(), entry), 0) << what;
            entries.push_back(entry);
        }
    }
}

// Thousands of names over two leaves: every one is found where MuPDF finds
// it, and names that are not there (near misses included) are not.
TEST(NamedDestinations, FindsEveryNameOfALargeTree) {
    fixtures::TempDir dir("named");
    const auto path = dir.file("many.pdf");
    constexpr int kNames = 3000;
    // Zero padding makes text order equal number order, so the keys come out sorted, as MuPDF's
    // search of a name tree needs.
    const auto name = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "n%05d", i);
        return std::string(text);
    };
    std::string leaves[2];
    // Names 0 to 1499 go to the first leaf, 1500 to 2999 to the second. Each array carries its own
    // number as x, so no two values are alike.
    for (int i = 0; i < kNames; ++i)
        leaves[i < kNames / 2 ? 0 : 1] +=
            "(" + name(i) + ") [3 0 R /XYZ " + std::to_string(i) + " 0 null] ";
    fixtures::write_pdf_objects(
        path, {
                  {1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 30 0 R >> >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>"},
                  {30, "<< /Kids [31 0 R 32 0 R] >>"},
                  {31, "<< /Limits [(" + name(0) + ") (" + name(kNames / 2 - 1) + ")] /Names [" +
                           leaves[0] + "] >>"},
                  {32, "<< /Limits [(" + name(kNames / 2) + ") (" + name(kNames - 1) +
                           ")] /Names [" + leaves[1] + "] >>"},
              });
    std::lock_guard<std::mutex> lock(document_mutex());
    const auto document = Document::open(path.string());
    fz_context* ctx = thread_context();
    pdf_document* doc = document->raw();
    NamedDestinations named;
    named.build(ctx, doc);
    // Reading just one of the leaves would give 1500.
    EXPECT_EQ(named.size(), kNames);
    int differing = 0;
    int missing = 0;
    int found_absent = 0;
    guarded(ctx, [&] {
        char text[16];
        for (int i = 0; i < kNames; ++i) {
            std::snprintf(text, sizeof text, "n%05d", i);
            pdf_obj* needle = pdf_new_text_string(ctx, text);
            pdf_obj* mine = named.lookup(ctx, doc, needle);
            if (mine != pdf_lookup_dest(ctx, doc, needle)) ++differing;
            // Counted apart from the differences, because a name both lookups miss would count as
            // agreement.
            if (mine == nullptr) ++missing;
            pdf_drop_obj(ctx, needle);
            // The same with one character more, and as a name: absent.
            std::snprintf(text, sizeof text, "n%05dx", i);
            needle = pdf_new_text_string(ctx, text);
            // n00007x sorts between n00007 and n00008, so comparing only the shorter length would
            // wrongly match it. n01499x falls in the gap between the two leaves' limits, and
            // n02999x lies past the last.
            if (named.lookup(ctx, doc, needle) != nullptr) ++found_absent;
            pdf_drop_obj(ctx, needle);
            std::snprintf(text, sizeof text, "n%05d", i);
            needle = pdf_new_name(ctx, text);
            if (named.lookup(ctx, doc, needle) != nullptr) ++found_absent;
            pdf_drop_obj(ctx, needle);
        }
    });
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(found_absent, 0);
}

}  // namespace
}  // namespace carvelle::pdf::detail
