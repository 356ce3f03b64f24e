// The undo history of cut-line edits, driven without any widget.
#include "model/layout_history.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

namespace carvelle::model {
namespace {

// The owner's layout: edits write it, the history restores into it.
struct Owner {
    LayoutSnapshot layout{{0.5}, {}, layout::Axis::Horizontal, false, {}};
    LayoutHistory history{[this](const LayoutSnapshot& restored) { layout = restored; }};

    // An edit as the program makes one: change, empty the choices, commit.
    void edit(std::vector<double> lines_h) {
        const layout::RegionStatus before = layout.region_choices;
        layout.lines_h = std::move(lines_h);
        layout.region_choices.clear();
        history.commit(QStringLiteral("edit"), layout, before);
    }
};

TEST(LayoutHistory, UndoAndRedoWalkTheEditsExactly) {
    Owner owner;
    owner.history.reset(owner.layout);
    const LayoutSnapshot start = owner.layout;
    owner.edit({0.25, 0.5});
    const LayoutSnapshot second = owner.layout;
    owner.edit({0.1 + 0.2});  // a value that only survives if copied exactly
    const LayoutSnapshot third = owner.layout;

    owner.history.undo();
    EXPECT_EQ(owner.layout, second);
    owner.history.undo();
    EXPECT_EQ(owner.layout, start);
    EXPECT_FALSE(owner.history.can_undo());
    owner.history.redo();
    owner.history.redo();
    EXPECT_EQ(owner.layout, third);
    EXPECT_FALSE(owner.history.can_redo());

    // A new edit after an undo drops what could have been redone.
    owner.history.undo();
    owner.edit({0.9});
    EXPECT_FALSE(owner.history.can_redo());
    owner.history.undo();
    EXPECT_EQ(owner.layout, second);
}

// The choices made in the preview after the last edit are what the next
// edit empties, and what undoing it gives back.
TEST(LayoutHistory, UndoGivesBackTheChoicesAnEditEmptied) {
    Owner owner;
    owner.history.reset(owner.layout);
    owner.layout.region_choices = {true, false};  // chosen in the preview
    owner.edit({0.3});
    EXPECT_TRUE(owner.layout.region_choices.empty());
    owner.history.undo();
    EXPECT_EQ(owner.layout.lines_h, std::vector<double>{0.5});
    EXPECT_EQ(owner.layout.region_choices, (layout::RegionStatus{true, false}));
}

TEST(LayoutHistory, NothingChangedRecordsNothingAndResetForgetsEverything) {
    Owner owner;
    owner.history.reset(owner.layout);
    QSignalSpy can_undo(&owner.history, &LayoutHistory::can_undo_changed);
    EXPECT_FALSE(owner.history.commit(QStringLiteral("none"), owner.layout, {}));
    EXPECT_EQ(owner.history.count(), 0);
    EXPECT_TRUE(can_undo.isEmpty());

    owner.edit({0.4});
    ASSERT_EQ(can_undo.size(), 1);
    EXPECT_TRUE(can_undo.back().at(0).toBool());

    owner.layout.lines_h = {0.7};  // a new document's layout
    owner.history.reset(owner.layout);
    EXPECT_FALSE(owner.history.can_undo());
    EXPECT_FALSE(can_undo.back().at(0).toBool());
    owner.edit({0.8});
    owner.history.undo();
    EXPECT_EQ(owner.layout.lines_h, std::vector<double>{0.7});
}

}  // namespace
}  // namespace carvelle::model
