// The workspace model's rules, driven without any widget: what an edit does
// to the region choices and the history, when edits are refused, and which
// signal tells the views.
#include "model/workspace_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <chrono>
#include <functional>
#include <vector>

#include "model/pool_jobs.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "tests/support/fixtures.h"

namespace carvelle::model {
namespace {

// A model with an open document, the lines given, and choices made in the
// preview (the second region switched off).
struct OpenedModel {
    WorkspaceModel model;
    explicit OpenedModel(std::vector<double> lines_h = {0.5}) {
        model.set_has_document(true);
        model.start_layout(std::move(lines_h), {}, layout::Axis::Horizontal);
        choose();
    }
    void choose() {
        model.extend_region_choices(4);
        model.set_region_chosen(1, false);
    }
};

const struct Edit {
    const char* name;
    std::function<bool(WorkspaceModel&)> run;
} kEdits[] = {
    {"add", [](WorkspaceModel& m) { return m.add_cut_line(); }},
    {"clear", [](WorkspaceModel& m) { return m.clear_lines(); }},
    {"split", [](WorkspaceModel& m) { return m.split_equally(3); }},
    {"add at", [](WorkspaceModel& m) { return m.add_cut_line_at(0.25, layout::Axis::Horizontal); }},
    {"delete", [](WorkspaceModel& m) { return m.delete_cut_line(0, layout::Axis::Horizontal); }},
    {"direction", [](WorkspaceModel& m) { return m.set_direction(layout::Axis::Vertical); }},
    {"grid", [](WorkspaceModel& m) { return m.set_grid_mode(true); }},
    {"replace", [](WorkspaceModel& m) { return m.replace_lines({0.3}, {0.6}, "detect"); }},
};

TEST(WorkspaceModel, EveryLayoutEditEmptiesTheChoicesAndUndoGivesThemBack) {
    for (const Edit& edit : kEdits) {
        OpenedModel opened;
        WorkspaceModel& m = opened.model;
        const LayoutSnapshot before = m.layout();
        QSignalSpy layout_changed(&m, &WorkspaceModel::layout_changed);
        QSignalSpy choices_changed(&m, &WorkspaceModel::choices_changed);
        ASSERT_TRUE(edit.run(m)) << edit.name;
        EXPECT_TRUE(m.region_choices().empty()) << edit.name;
        EXPECT_EQ(layout_changed.count(), 1) << edit.name;
        EXPECT_EQ(choices_changed.count(), 1) << edit.name;
        const LayoutSnapshot after = m.layout();
        ASSERT_TRUE(m.undo()) << edit.name;
        EXPECT_EQ(m.layout(), before) << edit.name;
        ASSERT_TRUE(m.redo()) << edit.name;
        EXPECT_EQ(m.layout(), after) << edit.name;
    }
}

TEST(WorkspaceModel, EditsWaitWhileThePreviewIsOpen) {
    for (const Edit& edit : kEdits) {
        OpenedModel opened;
        WorkspaceModel& m = opened.model;
        ASSERT_TRUE(m.add_cut_line());
        opened.choose();
        m.set_previewing(true);
        const LayoutSnapshot frozen = m.layout();
        QSignalSpy layout_changed(&m, &WorkspaceModel::layout_changed);
        EXPECT_FALSE(edit.run(m)) << edit.name;
        EXPECT_EQ(m.move_line(layout::Axis::Horizontal, 0, 0.1), -1) << edit.name;
        EXPECT_FALSE(m.undo()) << edit.name;
        EXPECT_EQ(m.layout(), frozen) << edit.name;
        EXPECT_EQ(layout_changed.count(), 0) << edit.name;
        // Choices are what the preview is for; the options stay free too.
        m.set_region_chosen(0, false);
        EXPECT_FALSE(m.region_choices()[0]) << edit.name;
        exporting::ExportOptions options = m.export_options();
        options.force_fit = !options.force_fit;
        m.set_export_options(options);
        EXPECT_EQ(m.export_options(), options) << edit.name;
        m.set_previewing(false);
        EXPECT_TRUE(m.undo()) << edit.name;
    }
}

TEST(WorkspaceModel, AddingALineNeedsADocument) {
    WorkspaceModel m;
    m.start_layout({0.4}, {}, layout::Axis::Horizontal);
    EXPECT_FALSE(m.add_cut_line());
    EXPECT_EQ(m.lines_h(), (std::vector<double>{0.4}));
    EXPECT_TRUE(m.clear_lines());
    EXPECT_TRUE(m.lines_h().empty());
}

// A drag moves on every motion and records one step when let go; it keeps
// the choices, and undo puts the line back bit for bit.
// Before any document the direction and grid mode can be set, and undo
// returns to the model as it started, not to an empty layout.
TEST(WorkspaceModel, UndoBeforeAnyDocumentReturnsToTheStartingLayout) {
    WorkspaceModel m;
    const LayoutSnapshot start = m.layout();
    ASSERT_TRUE(m.set_direction(layout::Axis::Vertical));
    ASSERT_TRUE(m.set_grid_mode(true));
    EXPECT_TRUE(m.undo());
    EXPECT_TRUE(m.undo());
    EXPECT_EQ(m.layout(), start);
    EXPECT_EQ(m.direction(), layout::Axis::Horizontal);
    EXPECT_FALSE(m.can_undo());
}

TEST(WorkspaceModel, AWholeDragIsOneStepThatKeepsTheChoices) {
    OpenedModel opened({0.2, 0.6});
    WorkspaceModel& m = opened.model;
    const LayoutSnapshot before = m.layout();
    QSignalSpy layout_changed(&m, &WorkspaceModel::layout_changed);
    int index = 0;
    for (const double to : {0.3, 0.5, 0.7})
        index = m.move_line(layout::Axis::Horizontal, index, to);
    EXPECT_EQ(index, 1);  // passed the other line: the set stays sorted
    EXPECT_EQ(m.lines_h(), (std::vector<double>{0.6, 0.7}));
    EXPECT_EQ(layout_changed.count(), 3);
    EXPECT_FALSE(m.can_undo());
    m.finish_drag();
    m.finish_drag();  // a second end records nothing more
    EXPECT_EQ(m.history().count(), 1);
    EXPECT_EQ(m.region_choices(), before.region_choices);
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(m.layout(), before);
    EXPECT_EQ(m.move_line(layout::Axis::Horizontal, 5, 0.5), -1);  // no such line
}

// A typed value and each nudge of the arrow keys are one named step each:
// clamped as a pointer is, the set kept sorted, the choices kept, undone
// one by one; refused while the preview is open.
TEST(WorkspaceModel, TypedAndNudgedPositionsAreOneNamedStepEach) {
    OpenedModel opened({0.2, 0.6});
    WorkspaceModel& m = opened.model;
    const LayoutSnapshot before = m.layout();
    const layout::Axis h = layout::Axis::Horizontal;
    EXPECT_EQ(m.type_line_position(h, 0, 0.75), 1);  // passed the other line
    EXPECT_EQ(m.lines_h(), (std::vector<double>{0.6, 0.75}));
    EXPECT_EQ(m.history().undo_text(), QStringLiteral("输入分割线位置"));
    EXPECT_EQ(m.nudge_line(h, 1, 0.001), 1);
    EXPECT_DOUBLE_EQ(m.lines_h()[1], 0.751);
    EXPECT_EQ(m.history().undo_text(), QStringLiteral("微调分割线"));
    EXPECT_EQ(m.history().count(), 2);
    EXPECT_EQ(m.region_choices(), before.region_choices);

    const struct {
        double to;
        double placed;
    } kClamps[] = {{1.5, 0.999}, {-0.2, 0.001}, {0.9995, 0.999}};
    for (const auto& c : kClamps) {
        const int at = m.type_line_position(h, 1, c.to);
        ASSERT_GE(at, 0) << c.to;
        EXPECT_DOUBLE_EQ(m.lines_h()[static_cast<std::size_t>(at)], c.placed) << c.to;
        m.undo();
    }
    // The value the line has already: nothing to undo.
    const int steps = m.history().count();
    EXPECT_EQ(m.type_line_position(h, 1, m.lines_h()[1]), 1);
    EXPECT_EQ(m.history().count(), steps);
    EXPECT_EQ(m.nudge_line(h, 7, 0.01), -1);  // no such line

    ASSERT_TRUE(m.undo());
    ASSERT_TRUE(m.undo());
    EXPECT_EQ(m.layout(), before);

    m.set_previewing(true);
    EXPECT_EQ(m.type_line_position(h, 0, 0.3), -1);
    EXPECT_EQ(m.nudge_line(h, 0, 0.01), -1);
    EXPECT_EQ(m.layout(), before);
}

TEST(WorkspaceModel, ANewDocumentStartsAnewWithNothingToUndo) {
    OpenedModel opened;
    WorkspaceModel& m = opened.model;
    ASSERT_TRUE(m.add_cut_line());
    ASSERT_TRUE(m.set_grid_mode(true));
    m.start_layout({}, {0.5}, layout::Axis::Vertical);
    EXPECT_FALSE(m.can_undo());
    EXPECT_FALSE(m.grid_mode());
    EXPECT_EQ(m.direction(), layout::Axis::Vertical);
    EXPECT_TRUE(m.region_choices().empty());
}

TEST(WorkspaceModel, ReplacingTheLinesSetsGridModeAndDirection) {
    const struct {
        std::vector<double> h, v;
        bool grid_before;
        bool grid;
        layout::Axis direction;
    } cases[] = {
        {{0.3}, {0.6}, false, true, layout::Axis::Horizontal},
        {{}, {0.6}, false, false, layout::Axis::Vertical},
        {{0.3}, {}, true, true, layout::Axis::Horizontal},
    };
    for (const auto& c : cases) {
        OpenedModel opened;
        WorkspaceModel& m = opened.model;
        m.set_grid_mode(c.grid_before);
        ASSERT_TRUE(m.replace_lines(c.h, c.v, "detect"));
        EXPECT_EQ(m.grid_mode(), c.grid);
        EXPECT_EQ(m.direction(), c.direction);
        EXPECT_EQ(m.lines_h(), c.h);
        EXPECT_EQ(m.lines_v(), c.v);
    }
}

TEST(WorkspaceModel, OptionsAndChoicesSignalOnlyRealChanges) {
    WorkspaceModel m;
    QSignalSpy options_changed(&m, &WorkspaceModel::export_options_changed);
    QSignalSpy choices_changed(&m, &WorkspaceModel::choices_changed);
    m.set_export_options(m.export_options());
    EXPECT_EQ(options_changed.count(), 0);
    exporting::ExportOptions options;
    options.strip_outside = true;
    m.set_export_options(options);
    EXPECT_EQ(options_changed.count(), 1);

    m.extend_region_choices(3);  // regions past the list count as chosen
    EXPECT_EQ(m.region_choices(), (layout::RegionStatus{true, true, true}));
    m.set_region_chosen(2, true);
    EXPECT_EQ(choices_changed.count(), 1);
    m.set_region_chosen(2, false);
    m.set_region_chosen(-1, false);
    EXPECT_EQ(choices_changed.count(), 2);
}

// Many regions at once: one signal for the lot, none when nothing changes,
// indices past the list extend it and negative ones are skipped.
TEST(WorkspaceModel, RegionsChosenInBulkSignalOnce) {
    WorkspaceModel m;
    m.extend_region_choices(4);
    QSignalSpy choices_changed(&m, &WorkspaceModel::choices_changed);
    m.set_regions_chosen({0, 2, -1, 5}, false);
    EXPECT_EQ(m.region_choices(), (layout::RegionStatus{false, true, false, true, true, false}));
    EXPECT_EQ(choices_changed.count(), 1);
    m.set_regions_chosen({0, 2}, false);
    m.set_regions_chosen({}, true);
    EXPECT_EQ(choices_changed.count(), 1);
    m.set_regions_chosen({0, 1, 2, 3, 4, 5}, true);
    EXPECT_EQ(m.region_choices(), layout::RegionStatus(6, true));
    EXPECT_EQ(choices_changed.count(), 2);
}

TEST(WorkspaceModel, ThePageTreeIsReadAheadWithoutTheEventLoop) {
    fixtures::TempDir dir("workspace_model");
    fixtures::write_page_tree_pdf(dir.file("long.pdf"), {.pages = 3000, .per_node = 50});
    const struct {
        const char* name;
        bool same_document;
        bool read_whole;
    } cases[] = {
        {"the document open", true, true},
        // Replaced since: the document in the slot now is left as it is.
        {"another document", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceModel model;
        model.replace_document(pdf::DocumentSlot::open(dir.file("long.pdf").string()),
                               QStringLiteral("long.pdf"), 3000);
        const std::uint64_t serial = model.document()->with_open_document(
            [](pdf::Document& document) { return document.serial(); });
        model.read_page_tree_ahead(c.same_document ? serial : serial + 1000);
        // Read on a pool thread: no turn of the event loop is needed.
        ASSERT_TRUE(wait_for_pool_jobs(std::chrono::seconds(20)));
        const bool left = model.document()->with_open_document(
            [](pdf::Document& document) { return document.read_ahead(1); });
        EXPECT_EQ(left, !c.read_whole);
    }
}

}  // namespace
}  // namespace carvelle::model
