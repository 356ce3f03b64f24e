// Page sets in the workspace model: which pages an edit reaches under each
// "apply to" choice, the edits made on the page that are refused when the
// page shown follows another layout, whole pages and their way back, the
// choices an edit keeps, and every such edit as one step of the history.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <vector>

#include "model/detected_layout.h"
#include "model/workspace_model.h"

namespace carvelle::model {
namespace {

constexpr int kPages = 6;

// A model of a six-page document (no file behind it) with one horizontal
// line at the middle.
struct SixPages {
    WorkspaceModel model;
    SixPages() {
        model.replace_document(nullptr, QStringLiteral("book.pdf"), kPages);
        model.set_has_document(true);
        model.start_layout({0.5}, {}, layout::Axis::Horizontal);
    }
    std::vector<layout::CutLayout> pages() const {
        std::vector<layout::CutLayout> all;
        for (int p = 0; p < kPages; ++p) all.push_back(model.page_layout(p));
        return all;
    }
};

// Which pages (0-based) differ between two layouts per page.
std::vector<int> changed_pages(const std::vector<layout::CutLayout>& before,
                               const std::vector<layout::CutLayout>& after) {
    std::vector<int> changed;
    for (std::size_t p = 0; p < before.size(); ++p)
        if (!(before[p] == after[p])) changed.push_back(static_cast<int>(p));
    return changed;
}

TEST(PageSets, EachApplyToChoiceReachesItsPagesInOneUndoableStep) {
    const struct {
        const char* name;
        ApplyTo target;
        int page;  // the page shown (0-based)
        std::vector<int> changed;
    } cases[] = {
        {"all pages", ApplyTo::AllPages, 2, {0, 1, 2, 3, 4, 5}},
        {"odd pages", ApplyTo::OddPages, 2, {0, 2, 4}},
        {"even pages", ApplyTo::EvenPages, 3, {1, 3, 5}},
        {"current page", ApplyTo::CurrentPage, 4, {4}},
    };
    const struct {
        const char* name;
        std::function<bool(WorkspaceModel&)> run;
    } edits[] = {
        {"add at",
         [](WorkspaceModel& m) { return m.add_cut_line_at(0.25, layout::Axis::Horizontal); }},
        {"add", [](WorkspaceModel& m) { return m.add_cut_line(); }},
        {"direction", [](WorkspaceModel& m) { return m.set_direction(layout::Axis::Vertical); }},
        {"type",
         [](WorkspaceModel& m) {
             return m.type_line_position(layout::Axis::Horizontal, 0, 0.4) >= 0;
         }},
        {"drag",
         [](WorkspaceModel& m) {
             const bool moved = m.move_line(layout::Axis::Horizontal, 0, 0.45) >= 0;
             m.finish_drag();
             return moved;
         }},
    };
    for (const auto& c : cases) {
        for (const auto& e : edits) {
            SixPages six;
            WorkspaceModel& m = six.model;
            m.set_current_page(c.page);
            m.set_apply_to(c.target);
            const LayoutSnapshot before = m.layout();
            const auto pages_before = six.pages();
            ASSERT_TRUE(e.run(m)) << c.name << " / " << e.name;
            EXPECT_EQ(changed_pages(pages_before, six.pages()), c.changed)
                << c.name << " / " << e.name;
            // The page shown shows what was edited.
            EXPECT_EQ(m.shown_layout(), six.pages()[static_cast<std::size_t>(c.page)]);
            EXPECT_EQ(m.history().count(), 1) << c.name << " / " << e.name;
            const LayoutSnapshot after = m.layout();
            ASSERT_TRUE(m.undo());
            EXPECT_EQ(m.layout(), before) << c.name << " / " << e.name;
            EXPECT_EQ(six.pages(), pages_before) << c.name << " / " << e.name;
            ASSERT_TRUE(m.redo());
            EXPECT_EQ(m.layout(), after) << c.name << " / " << e.name;
        }
    }
}

// An edit made on the page changes the lines on screen or nothing: a page
// that does not follow the chosen set refuses it (and no set is left
// behind), while the buttons still reach the chosen pages.
TEST(PageSets, EditsOnThePageAreRefusedWhereThePageFollowsAnotherLayout) {
    const struct {
        const char* name;
        ApplyTo target;
        int page;
        ApplyTo own_set;  // the page shown gets a layout of its own first
    } cases[] = {
        {"all pages on a page of its own", ApplyTo::AllPages, 2, ApplyTo::CurrentPage},
        {"odd pages on an even page", ApplyTo::OddPages, 1, ApplyTo::AllPages},
        {"even pages on an odd page", ApplyTo::EvenPages, 0, ApplyTo::AllPages},
    };
    for (const auto& c : cases) {
        SixPages six;
        WorkspaceModel& m = six.model;
        m.set_current_page(c.page);
        if (c.own_set == ApplyTo::CurrentPage) {
            m.set_apply_to(ApplyTo::CurrentPage);
            ASSERT_TRUE(m.add_cut_line_at(0.25, layout::Axis::Horizontal));
        }
        m.set_apply_to(c.target);
        const LayoutSnapshot before = m.layout();
        EXPECT_FALSE(m.add_cut_line_at(0.75, layout::Axis::Horizontal)) << c.name;
        EXPECT_FALSE(m.delete_cut_line(0, layout::Axis::Horizontal)) << c.name;
        EXPECT_EQ(m.type_line_position(layout::Axis::Horizontal, 0, 0.3), -1) << c.name;
        EXPECT_EQ(m.move_line(layout::Axis::Horizontal, 0, 0.3), -1) << c.name;
        m.finish_drag();
        EXPECT_EQ(m.layout(), before) << c.name;
        const auto shown = m.shown_layout();
        ASSERT_TRUE(m.add_cut_line()) << c.name;
        EXPECT_EQ(m.shown_layout(), shown) << c.name;
    }
}

TEST(PageSets, WholePagesShowNoLinesAndGoBackToTheDocumentLayout) {
    SixPages six;
    WorkspaceModel& m = six.model;
    const LayoutSnapshot start = m.layout();
    const auto covers = layout::parse_page_selection("1,last").selection;
    ASSERT_TRUE(m.make_whole(covers));
    EXPECT_FALSE(m.make_whole(covers));  // nothing left to do: no step
    EXPECT_EQ(m.history().count(), 1);
    EXPECT_TRUE(m.lines_h().empty());
    EXPECT_EQ(m.grid_points().regions_per_page(), 1);
    EXPECT_EQ(m.region_numbering().total(), 2 + 4 * 2);
    EXPECT_EQ(m.sets_of_pages(), (std::vector<int>{0, -1, -1, -1, -1, 0}));

    // The buttons on a whole page give it lines again.
    m.set_apply_to(ApplyTo::CurrentPage);
    ASSERT_TRUE(m.split_equally(3));
    EXPECT_EQ(m.lines_h().size(), 2u);
    EXPECT_FALSE(m.page_layout(0).whole);
    EXPECT_TRUE(m.page_layout(5).whole);
    ASSERT_TRUE(m.undo());

    // The first page back to the document's layout: the last stays whole.
    ASSERT_TRUE(m.restore_document_layout(layout::PageSelection::of_pages({0})));
    EXPECT_EQ(m.lines_h(), (std::vector<double>{0.5}));
    EXPECT_TRUE(m.page_layout(5).whole);
    EXPECT_FALSE(m.restore_document_layout(layout::PageSelection::of_pages({0})));
    ASSERT_TRUE(m.restore_document_layout(layout::PageSelection::last_page()));
    EXPECT_FALSE(m.document_layout().has_sets());
    EXPECT_TRUE(m.sets_of_pages().empty());

    for (int step = 0; step < 3; ++step) ASSERT_TRUE(m.undo());
    EXPECT_EQ(m.layout(), start);
    EXPECT_FALSE(m.make_whole(layout::PageSelection::range(7, 9)));  // past the end
}

// The pages an edit leaves alone keep the regions switched off on them;
// the others are all chosen again; undo gives every choice back.
TEST(PageSets, AnEditKeepsTheChoicesOfThePagesItLeftAlone) {
    SixPages six;
    WorkspaceModel& m = six.model;
    m.set_region_chosen(1, false);   // page 1's second region
    m.set_region_chosen(10, false);  // page 5's first region
    const LayoutSnapshot before = m.layout();
    m.set_current_page(4);
    m.set_apply_to(ApplyTo::CurrentPage);
    QSignalSpy choices_changed(&m, &WorkspaceModel::choices_changed);
    ASSERT_TRUE(m.add_cut_line_at(0.25, layout::Axis::Horizontal));
    const layout::RegionNumbering numbering = m.region_numbering();
    ASSERT_EQ(numbering.total(), 13);
    const layout::RegionStatus& choices = m.region_choices();
    ASSERT_EQ(static_cast<std::int64_t>(choices.size()), numbering.total());
    EXPECT_FALSE(choices[static_cast<std::size_t>(numbering.index_of(0, 2))]);
    // Page 4 changed: all its regions are chosen; page 5 kept its choice.
    for (int s = 1; s <= 3; ++s)
        EXPECT_TRUE(choices[static_cast<std::size_t>(numbering.index_of(4, s))]) << s;
    EXPECT_FALSE(choices[static_cast<std::size_t>(numbering.index_of(5, 1))]);
    EXPECT_EQ(choices_changed.count(), 1);
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(m.layout(), before);
}

// A drag on a page that had no set of its own makes it; giving the drag up
// leaves nothing behind.
TEST(PageSets, AGivenUpDragOfOnePageLeavesNoSet) {
    SixPages six;
    WorkspaceModel& m = six.model;
    m.set_current_page(3);
    m.set_apply_to(ApplyTo::CurrentPage);
    const LayoutSnapshot before = m.layout();
    ASSERT_GE(m.move_line(layout::Axis::Horizontal, 0, 0.3), 0);
    EXPECT_EQ(m.set_of_page(3), 0);
    EXPECT_EQ(m.page_layout(2).lines_h, (std::vector<double>{0.5}));
    m.cancel_drag();
    EXPECT_EQ(m.layout(), before);
    EXPECT_EQ(m.set_of_page(3), -1);
    EXPECT_FALSE(m.can_undo());
}

TEST(PageSets, AWholeDocumentLayoutIsOneStep) {
    SixPages six;
    WorkspaceModel& m = six.model;
    layout::DocumentLayout found;
    found.base.lines_v = {0.45};
    found.base.direction = layout::Axis::Vertical;
    found.sets.push_back(
        {layout::PageSelection::even_pages(), {{}, {0.55}, layout::Axis::Vertical}});
    ASSERT_TRUE(m.replace_document_layout(found, QStringLiteral("检测")));
    EXPECT_FALSE(m.replace_document_layout(found, QStringLiteral("检测")));
    EXPECT_EQ(m.document_layout(), found);
    m.set_current_page(1);
    EXPECT_EQ(m.lines_v(), (std::vector<double>{0.55}));
    EXPECT_EQ(m.history().count(), 1);
    ASSERT_TRUE(m.undo());
    EXPECT_FALSE(m.document_layout().has_sets());
    EXPECT_EQ(m.lines_h(), (std::vector<double>{0.5}));
}

// What a detection says it found: the pages that follow the common layout,
// those with a layout of their own and those left whole, from a layout per
// page (the pages that differ become sets) or from one set of lines.
TEST(DetectedLayout, CountsThePagesOfEachKind) {
    const layout::CutLayout common{{}, {0.5}, layout::Axis::Vertical};
    const layout::CutLayout drifted{{}, {0.56}, layout::Axis::Vertical};
    const layout::CutLayout whole = layout::CutLayout::whole_page();
    const struct {
        const char* name;
        std::vector<layout::CutLayout> pages;
        int common, own, whole;
    } cases[] = {
        {"all alike", {common, common, common}, 3, 0, 0},
        {"covers and a drift", {whole, common, drifted, common, whole}, 2, 1, 2},
        {"nothing common", {drifted, drifted}, 0, 2, 0},
    };
    for (const auto& c : cases) {
        const DetectedLayout found = detected_from_pages(common, c.pages);
        EXPECT_EQ(found.common_pages, c.common) << c.name;
        EXPECT_EQ(found.own_pages, c.own) << c.name;
        EXPECT_EQ(found.whole_pages, c.whole) << c.name;
        for (std::size_t p = 0; p < c.pages.size(); ++p)
            EXPECT_EQ(
                found.layout.layout_of_page(static_cast<int>(p), static_cast<int>(c.pages.size())),
                c.pages[p])
                << c.name << " page " << p;
    }
    // One set of lines for every page: grid mode with both directions,
    // otherwise the direction of the lines and grid mode as it was.
    const layout::CutLayout grid_before{{0.3}, {}, layout::Axis::Horizontal, true};
    const DetectedLayout one = detected_for_every_page(grid_before, {}, {0.4}, 4);
    EXPECT_EQ(one.layout.base, (layout::CutLayout{{}, {0.4}, layout::Axis::Vertical, true}));
    EXPECT_EQ(one.common_pages, 4);
    EXPECT_EQ(detected_for_every_page({}, {0.2}, {0.7}, 1).layout.base.grid, true);
}

TEST(PageSets, ANewDocumentAppliesEditsToAllPagesAgain) {
    SixPages six;
    WorkspaceModel& m = six.model;
    m.set_apply_to(ApplyTo::EvenPages);
    m.set_export_pages(QStringLiteral("2-3"));
    QSignalSpy apply_changed(&m, &WorkspaceModel::apply_to_changed);
    m.replace_document(nullptr, QStringLiteral("next.pdf"), 3);
    EXPECT_EQ(m.apply_to(), ApplyTo::AllPages);
    EXPECT_EQ(apply_changed.count(), 1);
    EXPECT_TRUE(m.export_pages().isEmpty());
}

}  // namespace
}  // namespace carvelle::model
