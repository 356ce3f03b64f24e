// Links and outline carried over to the slices: rectangles transformed and
// clipped, destinations re-targeted, external actions kept, the outline
// tree rebuilt; read back from the saved file.
#include "pdf/navigation_transfer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/output_document.h"
#include "tests/support/fixtures.h"
#include "tests/support/navigation_fixture.h"

namespace carvelle::pdf {
namespace {

using fixtures::ReadLink;
using fixtures::ReadNavigation;
using fixtures::ReadOutlineEntry;
using fixtures::TempDir;
using layout::Rect;

// A fixture opened into a session, which releases it under the lock.
struct Slot {
    std::shared_ptr<DocumentSlot> session;
    DocumentSlot& slot;
    explicit Slot(const fixtures::fs::path& path)
        : session(DocumentSlot::open(path.string())), slot(*session) {}
};

// Places `clip` (page space) of `page` on a new output page of `width` x
// `height`, filling it.
void place(OutputDocument& out, Slot& source, int page, const Rect& clip, double width,
           double height, int angle = 0) {
    const int target = out.add_page(width, height);
    source.slot.with_open_document([&](Document& doc) {
        out.place(target, Rect{0, 0, width, height}, doc, page, clip, angle, true);
    });
}

void expect_rect(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.x0, expected.x0, 0.01) << what;
    EXPECT_NEAR(actual.y0, expected.y0, 0.01) << what;
    EXPECT_NEAR(actual.x1, expected.x1, 0.01) << what;
    EXPECT_NEAR(actual.y1, expected.y1, 0.01) << what;
}

// The fixture's pages cut at the middle: page 1 both halves (output pages 0
// and 1), page 2 only its lower half (output page 2), page 3 not at all.
class AcrossACut : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::write_navigation_pdf(dir.file("in.pdf"));
        Slot source(dir.file("in.pdf"));
        OutputDocument out;
        place(out, source, 0, {0, 0, 200, 150}, 200, 150);
        place(out, source, 0, {0, 150, 200, 300}, 200, 150);
        place(out, source, 1, {0, 150, 200, 300}, 200, 150);
        counts = transfer_navigation(source.slot, {0, 1, 2}, out);
        out.save(dir.file("out.pdf").string());
        nav = fixtures::read_navigation(dir.file("out.pdf"));
        ASSERT_FALSE(nav.repaired);
    }
    TempDir dir{"navigation"};
    NavigationCounts counts;
    ReadNavigation nav;
};

TEST_F(AcrossACut, LinksLandOnTheSlicesTheyOverlap) {
    ASSERT_EQ(nav.pages, 3);
    EXPECT_EQ(counts.links, 6);
    EXPECT_EQ(counts.links_carried, 5);  // all but the link to page 3
    struct Expected {
        int page;
        Rect rect;
        std::string uri;
        int dest_page;
        std::string kind;
        double x, y;
    };
    // In source order per output page; the link to page 3 (not exported) is gone.
    const std::vector<Expected> expected = {
        {0, {10, 100, 60, 120}, "", 2, "XYZ", 50, 80},                // to page 2's lower half
        {0, {20, 0, 80, 50}, "https://example.org/a", -1, "", 0, 0},  // upper part of the cut link
        {0, {150, 100, 190, 120}, "", 2, "XYZ", 20, 60},              // page 2 by its number
        {1, {20, 100, 80, 150}, "https://example.org/a", -1, "", 0, 0},  // lower part
        {1, {10, 20, 60, 40}, "", 2, "Fit", 0, 0},  // named, its half not exported: page 2's first
                                                    // slice
        {1, {100, 50, 150, 70}, "", 1, "XYZ", 30, 120},  // into page 1's own lower half
    };
    std::vector<std::size_t> seen(3, 0);
    for (const Expected& e : expected) {
        const auto& links = nav.links[static_cast<std::size_t>(e.page)];
        const std::size_t index = seen[static_cast<std::size_t>(e.page)]++;
        ASSERT_LT(index, links.size()) << "page " << e.page;
        const ReadLink& link = links[index];
        const std::string what =
            "page " + std::to_string(e.page) + " link " + std::to_string(index);
        expect_rect(link.rect, e.rect, what);
        EXPECT_EQ(link.uri, e.uri) << what;
        EXPECT_EQ(link.border, e.dest_page == 1 ? "[0 0 1]" : "[0 0 0]") << what;
        if (e.uri.empty()) {
            EXPECT_EQ(link.dest.page, e.dest_page) << what;
            EXPECT_EQ(link.dest.kind, e.kind) << what;
            EXPECT_NEAR(link.dest.x, e.x, 0.01) << what;
            EXPECT_NEAR(link.dest.y, e.y, 0.01) << what;
        }
    }
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ(nav.links[static_cast<std::size_t>(page)].size(),
                  seen[static_cast<std::size_t>(page)])
            << "page " << page;
}

TEST_F(AcrossACut, OutlineKeepsItsTreeAndLooks) {
    EXPECT_EQ(counts.outline_entries, 5);
    ASSERT_TRUE(nav.has_outline);
    EXPECT_EQ(nav.outline_count, 4);  // Chapter 1 open with two, Chapter 2 closed
    ASSERT_EQ(nav.outline.size(), 5u);
    const std::vector<std::pair<std::string, int>> tree = {{"Chapter 1", 0},
                                                           {"Section 1.1", 1},
                                                           {"Section 1.2", 1},
                                                           {"Chapter 2", 0},
                                                           {"Section 2.1", 1}};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        EXPECT_EQ(nav.outline[i].title, tree[i].first);
        EXPECT_EQ(nav.outline[i].depth, tree[i].second) << tree[i].first;
        EXPECT_TRUE(nav.outline[i].links_consistent) << tree[i].first;
    }
    const ReadOutlineEntry& chapter1 = nav.outline[0];
    EXPECT_EQ(chapter1.count, 2);
    ASSERT_TRUE(chapter1.has_dest);
    EXPECT_EQ(chapter1.dest.page, 0);
    EXPECT_EQ(chapter1.dest.kind, "XYZ");
    EXPECT_NEAR(chapter1.dest.x, 0, 0.01);
    EXPECT_NEAR(chapter1.dest.y, 150, 0.01);

    const ReadOutlineEntry& section11 = nav.outline[1];
    EXPECT_EQ(section11.colour, (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(section11.style, 2);
    EXPECT_FALSE(section11.has_count);
    ASSERT_TRUE(section11.has_dest);
    EXPECT_EQ(section11.dest.page, 2);
    EXPECT_EQ(section11.dest.kind, "Fit");

    EXPECT_EQ(nav.outline[2].uri, "https://example.org/b");
    EXPECT_FALSE(nav.outline[2].has_dest);

    const ReadOutlineEntry& chapter2 = nav.outline[3];  // its page is gone
    EXPECT_EQ(chapter2.count, -1);
    EXPECT_FALSE(chapter2.has_dest);
    EXPECT_EQ(chapter2.uri, "");

    const ReadOutlineEntry& section21 = nav.outline[4];
    ASSERT_TRUE(section21.has_dest);
    EXPECT_EQ(section21.dest.page, 2);
    EXPECT_NEAR(section21.dest.x, 10, 0.01);
    EXPECT_NEAR(section21.dest.y, 50, 0.01);
}

TEST(NavigationTransfer, TurnedSliceTurnsItsLinksAndDestinations) {
    TempDir dir("navigation");
    fixtures::write_one_link_pdf(dir.file("in.pdf"));
    Slot source(dir.file("in.pdf"));
    OutputDocument out;
    // A quarter turn clockwise onto a page of the turned size: the page's
    // left half becomes the output's upper half.
    place(out, source, 0, {0, 0, 200, 100}, 100, 200, -90);
    ASSERT_EQ(out.placements().size(), 1u);
    const SlicePlacement& placed = out.placements()[0];
    EXPECT_EQ(placed.source_page, 0);
    EXPECT_EQ(placed.clip, (Rect{0, 0, 200, 100}));
    EXPECT_EQ(placed.target_page, 0);
    expect_rect(placed.area, {0, 0, 100, 200}, "placed area");
    transfer_navigation(source.slot, {0}, out);
    out.save(dir.file("out.pdf").string());
    const ReadNavigation nav = fixtures::read_navigation(dir.file("out.pdf"));
    ASSERT_EQ(nav.links.size(), 1u);
    ASSERT_EQ(nav.links[0].size(), 1u);
    const ReadLink& link = nav.links[0][0];
    expect_rect(link.rect, {0, 100, 100, 200}, "turned link");
    EXPECT_EQ(link.border, "[0 0 2]");
    EXPECT_EQ(link.dest.page, 0);
    EXPECT_NEAR(link.dest.x, 100, 0.01);  // the source's (150, 100), turned
    EXPECT_NEAR(link.dest.y, 50, 0.01);
    EXPECT_FALSE(nav.has_outline);
}

// Several links through one named destination: each lands where that name
// points, whether it is the first or a later link to it, through /Dest or a
// GoTo, and a name whose page is not exported (or that names nothing) takes
// none of its links along.
TEST(NavigationTransfer, LinksToOneNamedDestinationLandAlike) {
    TempDir dir("navigation");
    const auto link = [](int y, const std::string& target) {
        return "<< /Type /Annot /Subtype /Link /Rect [10 " + std::to_string(y) + " 60 " +
               std::to_string(y + 20) + "] /Border [0 0 0] " + target + " >>";
    };
    fixtures::write_pdf_objects(
        dir.file("in.pdf"),
        {
            {1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 30 0 R >> >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
            {3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 6 0 R "
             "/Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >>"},
            {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 6 0 R >>"},
            {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 6 0 R >>"},
            {6, "<< /Length 24 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream"},
            {10, link(10, "/A << /S /GoTo /D (here) >>")},
            {11, link(50, "/A << /S /GoTo /D (gone) >>")},
            {12, link(90, "/Dest (here)")},
            {13, link(130, "/Dest (gone)")},
            {14, link(170, "/A << /S /GoTo /D (nowhere) >>")},
            {15, link(210, "/Dest /there")},
            {16, link(250, "/A << /S /GoTo /D (here) >>")},
            {30,
             "<< /Names [(gone) [5 0 R /Fit] (here) 40 0 R /there [4 0 R /XYZ 10 250 null]] >>"},
            {40, "<< /D [4 0 R /XYZ 50 80 null] >>"},
        });
    Slot source(dir.file("in.pdf"));
    OutputDocument out;
    place(out, source, 0, {0, 0, 200, 300}, 200, 300);
    place(out, source, 1, {0, 0, 200, 300}, 200, 300);
    const NavigationCounts counts = transfer_navigation(source.slot, {0, 1}, out);
    out.save(dir.file("out.pdf").string());
    const ReadNavigation nav = fixtures::read_navigation(dir.file("out.pdf"));
    EXPECT_EQ(counts.links, 4);
    EXPECT_EQ(counts.links_carried, 4);
    ASSERT_EQ(nav.links.size(), 2u);
    struct Expected {
        double y;
        double x_to, y_to;
    };
    const std::vector<Expected> expected = {
        {10, 50, 80}, {90, 50, 80}, {210, 10, 250}, {250, 50, 80}};
    ASSERT_EQ(nav.links[0].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ReadLink& read = nav.links[0][i];
        const std::string what = "link " + std::to_string(i);
        expect_rect(read.rect, {10, expected[i].y, 60, expected[i].y + 20}, what);
        EXPECT_EQ(read.dest.page, 1) << what;
        EXPECT_EQ(read.dest.kind, "XYZ") << what;
        EXPECT_NEAR(read.dest.x, expected[i].x_to, 0.01) << what;
        EXPECT_NEAR(read.dest.y, expected[i].y_to, 0.01) << what;
    }
    EXPECT_TRUE(nav.links[1].empty());
}

// A PDF 1.5 file with its objects in object streams where `packed` puts them
// (object number -> stream number, at the position of its listing there),
// the others plain, and a cross-reference stream. `table` overrides a
// stream's table of object numbers (to list them where the cross-reference
// does not say); `filters` gives a stream a /Filter (its data kept as it is).
struct PackedPdf {
    std::map<int, std::string> objects;
    std::map<int, std::vector<int>> packed;  // stream -> objects, in order
    std::map<int, std::vector<int>> table;   // stream -> numbers its table lists
    std::map<int, std::string> filters;
    std::map<int, int> claimed;
};

void write_packed_pdf(const fixtures::fs::path& path, const PackedPdf& pdf) {
    std::string text = "%PDF-1.5\n";
    int size = 1;
    struct Entry {
        int type = 0;
        std::size_t field = 0;
        int index = 0;
    };
    std::map<int, Entry> entries;
    std::map<int, int> in_stream;
    for (const auto& [stream, members] : pdf.packed)
        for (std::size_t i = 0; i < members.size(); ++i) {
            in_stream[members[i]] = stream;
            entries[members[i]] = {2, static_cast<std::size_t>(stream), static_cast<int>(i)};
        }
    for (const auto& [num, body] : pdf.objects) {
        size = std::max(size, num + 1);
        if (in_stream.contains(num)) continue;
        entries[num] = {1, text.size(), 0};
        text += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    for (const auto& [stream, members] : pdf.packed) {
        std::string header, bodies;
        const auto listed = pdf.table.find(stream);
        for (std::size_t i = 0; i < members.size(); ++i) {
            const int listed_as = listed != pdf.table.end() ? listed->second[i] : members[i];
            header += std::to_string(listed_as) + " " + std::to_string(bodies.size()) + " ";
            bodies += pdf.objects.at(members[i]) + "\n";
        }
        const auto filter = pdf.filters.find(stream);
        const auto claimed = pdf.claimed.find(stream);
        const std::size_t count = claimed != pdf.claimed.end()
                                      ? static_cast<std::size_t>(claimed->second)
                                      : members.size();
        const std::string data = header + bodies;
        size = std::max(size, stream + 1);
        entries[stream] = {1, text.size(), 0};
        text += std::to_string(stream) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(count) +
                " /First " + std::to_string(header.size()) +
                (filter != pdf.filters.end() ? " /Filter " + filter->second : std::string()) +
                " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                "\nendstream\nendobj\n";
    }
    const int xref_num = size++;
    entries[xref_num] = {1, text.size(), 0};
    std::string rows;
    for (int num = 0; num < size; ++num) {
        const auto it = entries.find(num);
        const Entry e = it != entries.end() ? it->second : Entry{0, 0, 0xffff};
        rows += static_cast<char>(e.type);
        for (int shift = 24; shift >= 0; shift -= 8)
            rows += static_cast<char>((e.field >> shift) & 0xff);
        rows += static_cast<char>((e.index >> 8) & 0xff);
        rows += static_cast<char>(e.index & 0xff);
    }
    const std::size_t xref_at = text.size();
    text += std::to_string(xref_num) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
            " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" +
            rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << text;
}

// Named destinations whose values (and links) sit in object streams that
// nothing has read yet, looked up through a name tree and through the old /Dests dictionary
// alike: each link lands where the name points, a name whose page is not
// exported takes its link along nowhere, and a value the stream's table lists
// elsewhere, or in a stream that cannot be decoded, is still read as MuPDF
// reads it. The outline's named entries likewise, one of them to the page
// that is not exported.
TEST(NavigationTransfer, NamedDestinationsPackedInObjectStreamsLandAsTheyPoint) {
    struct Link {
        const char* name;
        int page;  // output page, -1: not carried
        double x, y;
    };
    const std::vector<Link> links = {
        {"plain", 1, 10, 100},   // a plain object
        {"packed", 1, 20, 200},  // in a stream, an array
        {"dict", 0, 30, 250},    // in a stream, a dictionary with /D
        {"skipped", -1, 0, 0},   // in a stream, to the page not exported
        {"listed", 1, 40, 150},  // the xref puts it first, the stream's table second
        {"direct", 0, 50, 60},   // the array itself, no object of its own
        {"again", 1, 20, 200},   // a second name for the same packed value
        {"broken", -1, 0, 0},    // in a stream whose data cannot be decoded
        // In a stream claiming a million objects: a table shorter than
        // its count makes the stream corrupt to MuPDF, none of its objects
        // loads.
        {"claimed", -1, 0, 0},
    };
    for (const bool old_style : {false, true}) {
        SCOPED_TRACE(old_style ? "/Dests dictionary" : "name tree");
        PackedPdf pdf;
        std::string annots, names, dests;
        int num = 10;
        for (const Link& link : links) {
            const std::string needle =
                old_style ? std::string("/") + link.name : std::string("(") + link.name + ")";
            annots += std::to_string(num) + " 0 R ";
            pdf.objects[num++] =
                "<< /Type /Annot /Subtype /Link /Rect [10 10 60 30] /Dest " + needle + " >>";
        }
        const std::map<std::string, std::string> values = {
            {"plain", "40 0 R"},   {"packed", "41 0 R"}, {"dict", "42 0 R"},
            {"skipped", "43 0 R"}, {"listed", "44 0 R"}, {"direct", "[3 0 R /XYZ 50 60 null]"},
            {"again", "41 0 R"},   {"broken", "46 0 R"}, {"claimed", "47 0 R"}};
        // Name tree keys in order; the dictionary takes them as names.
        for (const auto& [name, value] : values) {
            if (old_style)
                dests += "/" + name + " " + value + " ";
            else
                names += "(" + name + ") " + value + " ";
        }
        pdf.objects[1] =
            "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R " +
            (old_style ? "/Dests << " + dests + ">>" : std::string("/Names << /Dests 30 0 R >>")) +
            " >>";
        pdf.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>";
        for (int page = 3; page <= 5; ++page)
            pdf.objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] " +
                                std::string(page == 3 ? "/Annots [" + annots + "] " : "") +
                                "/Contents 6 0 R >>";
        pdf.objects[6] = "<< /Length 24 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream";
        const std::string needle_packed = old_style ? "/packed" : "(packed)";
        const std::string needle_skipped = old_style ? "/skipped" : "(skipped)";
        pdf.objects[20] = "<< /Type /Outlines /First 21 0 R /Last 22 0 R /Count 2 >>";
        pdf.objects[21] = "<< /Title (To packed) /Parent 20 0 R /Next 22 0 R /A << /S /GoTo /D " +
                          needle_packed + " >> >>";
        pdf.objects[22] =
            "<< /Title (To skipped) /Parent 20 0 R /Prev 21 0 R /Dest " + needle_skipped + " >>";
        if (!old_style) pdf.objects[30] = "<< /Names [" + names + "] >>";
        pdf.objects[40] = "[4 0 R /XYZ 10 100 null]";
        pdf.objects[41] = "[4 0 R /XYZ 20 200 null]";
        pdf.objects[42] = "<< /D [3 0 R /XYZ 30 250 null] >>";
        pdf.objects[43] = "[5 0 R /Fit]";
        // The table lists 44 second, where 45's body is: MuPDF goes by the
        // table, so 44 is that body.
        pdf.objects[44] = "[5 0 R /Fit]";
        pdf.objects[45] = "[4 0 R /XYZ 40 150 null]";
        pdf.objects[46] = "[4 0 R /XYZ 70 70 null]";
        pdf.objects[47] = "[4 0 R /XYZ 80 90 null]";
        pdf.packed[50] = {41, 42, 43};
        pdf.packed[51] = {44, 45};
        pdf.table[51] = {45, 44};  // listed the other way round
        pdf.packed[52] = {46};
        pdf.packed[53] = {10, 11, 12, 13};  // link annotations too
        pdf.packed[54] = {47};
        pdf.claimed[54] = 1000000;
        pdf.filters[52] = "/FlateDecode";  // not deflated: cannot be decoded
        TempDir dir("navigation");
        write_packed_pdf(dir.file("in.pdf"), pdf);
        Slot source(dir.file("in.pdf"));
        OutputDocument out;
        place(out, source, 0, {0, 0, 200, 300}, 200, 300);
        place(out, source, 1, {0, 0, 200, 300}, 200, 300);
        transfer_navigation(source.slot, {0, 1}, out);
        out.save(dir.file("out.pdf").string());
        const ReadNavigation nav = fixtures::read_navigation(dir.file("out.pdf"));
        ASSERT_EQ(nav.links.size(), 2u);
        std::size_t next = 0;
        for (const Link& link : links) {
            if (link.page < 0) continue;
            ASSERT_LT(next, nav.links[0].size()) << link.name;
            const ReadLink& read = nav.links[0][next++];
            EXPECT_EQ(read.dest.page, link.page) << link.name;
            EXPECT_EQ(read.dest.kind, "XYZ") << link.name;
            EXPECT_NEAR(read.dest.x, link.x, 0.01) << link.name;
            EXPECT_NEAR(read.dest.y, link.y, 0.01) << link.name;
        }
        EXPECT_EQ(nav.links[0].size(), next);
        ASSERT_EQ(nav.outline.size(), 2u);
        EXPECT_EQ(nav.outline[0].title, "To packed");
        ASSERT_TRUE(nav.outline[0].has_dest);
        EXPECT_EQ(nav.outline[0].dest.page, 1);
        EXPECT_NEAR(nav.outline[0].dest.y, 200, 0.01);
        EXPECT_EQ(nav.outline[1].title, "To skipped");  // kept, without a destination
        EXPECT_FALSE(nav.outline[1].has_dest);
    }
}

// An /Annots array that lists one link annotation many times holds one link:
// each slice it overlaps gets it once (a 6 MB file listing one link 10^6
// times otherwise wrote a link per entry and slice). Two separate
// annotations alike in every value, one written inline, are two links.
TEST(NavigationTransfer, AnAnnotationListedManyTimesIsCarriedOnce) {
    TempDir dir("navigation");
    const std::string link =
        "<< /Type /Annot /Subtype /Link /Rect [10 10 190 290] /Border [0 0 0] "
        "/A << /S /URI /URI (https://example.org/a) >> >>";
    std::string annots = "[";
    for (int i = 0; i < 5000; ++i) annots += i % 2 == 0 ? "10 0 R " : "11 0 R ";
    annots += link + " 10 0 R]";
    fixtures::write_pdf_objects(
        dir.file("in.pdf"),
        {
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 6 0 R "
             "/Annots 7 0 R >>"},
            {6, "<< /Length 24 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream"},
            {7, annots},
            {10, link},
            {11, link},
        });
    Slot source(dir.file("in.pdf"));
    OutputDocument out;
    place(out, source, 0, {0, 0, 200, 150}, 200, 150);
    place(out, source, 0, {0, 150, 200, 300}, 200, 150);
    const NavigationCounts counts = transfer_navigation(source.slot, {0}, out);
    out.save(dir.file("out.pdf").string());
    const ReadNavigation nav = fixtures::read_navigation(dir.file("out.pdf"));
    EXPECT_EQ(counts.links_carried, 3);
    ASSERT_EQ(nav.links.size(), 2u);
    for (const auto& slice : nav.links) {
        ASSERT_EQ(slice.size(), 3u);
        for (const ReadLink& read : slice) EXPECT_EQ(read.uri, "https://example.org/a");
    }
}

TEST(NavigationTransfer, ALinkOutsideEveryExportedRegionIsNotCarried) {
    TempDir dir("navigation");
    fixtures::write_one_link_pdf(dir.file("in.pdf"));
    Slot source(dir.file("in.pdf"));
    OutputDocument out;
    place(out, source, 0, {120, 0, 200, 100}, 80, 100);  // the right part only
    transfer_navigation(source.slot, {0}, out);
    out.save(dir.file("out.pdf").string());
    const ReadNavigation nav = fixtures::read_navigation(dir.file("out.pdf"));
    ASSERT_EQ(nav.links.size(), 1u);
    EXPECT_TRUE(nav.links[0].empty());
}

}  // namespace
}  // namespace carvelle::pdf
