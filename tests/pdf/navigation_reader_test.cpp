// Reading named destinations on demand gives what the index gives: links
// and outline entries on many names (more than the reader searches for
// before it indexes them, so that a reading turns to the index part way),
// names given as strings and as names, missing names, values direct and
// indirect.
#include "pdf/navigation_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/document_lock.h"
#include "pdf/mupdf_util.h"
#include "tests/support/fixtures.h"
#include "tests/support/navigation_fixture.h"

namespace carvelle::pdf {
namespace {

std::string name_of(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "n%05d", i);
    return text;
}

void expect_same_place(const SourcePlace& lazy, const SourcePlace& indexed,
                       const std::string& what) {
    EXPECT_EQ(lazy.found, indexed.found) << what;
    EXPECT_EQ(lazy.page_object, indexed.page_object) << what;
    EXPECT_EQ(lazy.page_number, indexed.page_number) << what;
    EXPECT_EQ(lazy.has_x, indexed.has_x) << what;
    EXPECT_EQ(lazy.has_y, indexed.has_y) << what;
    EXPECT_EQ(lazy.x, indexed.x) << what;
    EXPECT_EQ(lazy.y, indexed.y) << what;
}

TEST(NavigationReader, NamesLookedUpOnDemandLandAsIndexed) {
    constexpr int kNames = 3000;
    constexpr int kLinks = 6000;
    fixtures::TempDir dir("reader");
    const auto path = dir.file("many.pdf");
    std::vector<std::pair<int, std::string>> objects;
    // Two leaves; every third value an object of its own, the others
    // direct; destinations on pages 1 and 2 at points that tell them apart.
    std::string leaves[2];
    for (int i = 0; i < kNames; ++i) {
        const std::string array = "[" + std::to_string(3 + i % 2) + " 0 R /XYZ " +
                                  std::to_string(i) + " " + std::to_string(i % 300) + " null]";
        std::string value = array;
        if (i % 3 == 0) {
            objects.emplace_back(10000 + i, array);
            value = std::to_string(10000 + i) + " 0 R";
        }
        leaves[i < kNames / 2 ? 0 : 1] += "(" + name_of(i) + ") " + value + " ";
    }
    // Links naming names in a scattered order, some as /Name (no such key:
    // MuPDF compares them apart from strings), some missing, through /Dest
    // and through GoTo actions.
    std::string annots;
    for (int k = 0; k < kLinks; ++k) {
        const int i = (k * 7919) % (kNames + 200);
        const std::string needle =
            k % 11 == 0 ? "/" + name_of(i) : "(" + name_of(i) + ")";  // >= kNames: missing
        const std::string target =
            k % 2 == 0 ? "/Dest " + needle : "/A << /S /GoTo /D " + needle + " >>";
        objects.emplace_back(20000 + k,
                             "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] " + target + " >>");
        annots += std::to_string(20000 + k) + " 0 R ";
    }
    objects.insert(
        objects.end(),
        {
            {1,
             "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R "
             "/Names << /Dests 30 0 R >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Annots [" + annots + "] >>"},
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>"},
            {20, "<< /Type /Outlines /First 21 0 R /Last 23 0 R /Count 3 >>"},
            {21, "<< /Title (a) /Parent 20 0 R /Next 22 0 R /Dest (" + name_of(5) + ") >>"},
            {22,
             "<< /Title (b) /Parent 20 0 R /Prev 21 0 R /Next 23 0 R "
             "/A << /S /GoTo /D (" +
                 name_of(kNames - 1) + ") >> >>"},
            {23, "<< /Title (c) /Parent 20 0 R /Prev 22 0 R /Dest (gone) >>"},
            {30, "<< /Kids [31 0 R 32 0 R] >>"},
            {31, "<< /Limits [(" + name_of(0) + ") (" + name_of(kNames / 2 - 1) + ")] /Names [" +
                     leaves[0] + "] >>"},
            {32, "<< /Limits [(" + name_of(kNames / 2) + ") (" + name_of(kNames - 1) +
                     ")] /Names [" + leaves[1] + "] >>"},
        });
    fixtures::write_pdf_objects(path, objects);

    std::lock_guard<std::mutex> lock(document_mutex());
    const auto document = Document::open(path.string());
    const int page_object = pdf_to_num(thread_context(), document->page_object(0));
    SourceNavigation navigation[2];
    for (const bool index : {false, true}) {
        NavigationReader reader(document->raw(), index);
        reader.read_outline(navigation[index]);
        reader.read_links(0, page_object, navigation[index]);
    }
    const SourceNavigation& lazy = navigation[0];
    const SourceNavigation& indexed = navigation[1];
    ASSERT_EQ(indexed.pages.size(), 1u);
    ASSERT_EQ(lazy.pages.size(), 1u);
    // Links to missing names lead nowhere and are left out alike.
    const std::vector<SourceLink>& links = indexed.pages[0].links;
    EXPECT_GT(links.size(), kLinks / 2u);
    EXPECT_LT(links.size(), static_cast<std::size_t>(kLinks));
    ASSERT_EQ(lazy.pages[0].links.size(), links.size());
    int on_first_page = 0;
    for (std::size_t i = 0; i < links.size(); ++i) {
        expect_same_place(lazy.pages[0].links[i].place, links[i].place,
                          "link " + std::to_string(i));
        if (links[i].place.page_object == page_object) ++on_first_page;
    }
    EXPECT_GT(on_first_page, 0);
    EXPECT_LT(on_first_page, static_cast<int>(links.size()));
    ASSERT_EQ(indexed.outline.size(), 3u);
    ASSERT_EQ(lazy.outline.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        expect_same_place(lazy.outline[i].place, indexed.outline[i].place,
                          "outline " + std::to_string(i));
    EXPECT_TRUE(indexed.outline[0].place.found);
    EXPECT_EQ(indexed.outline[0].place.x, 5);
    EXPECT_EQ(indexed.outline[1].place.x, kNames - 1);
    EXPECT_FALSE(indexed.outline[2].place.found);
}

}  // namespace
}  // namespace carvelle::pdf
