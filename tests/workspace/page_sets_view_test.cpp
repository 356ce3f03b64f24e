// Page sets in the page workspace: the strip over the page view (the
// "应用于" choice, whole pages and their way back, a page list typed there),
// the info bar naming the set a page follows, layout files saved and loaded
// through the file dialogs, and the layout a document had coming back when
// it is opened again.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <fstream>
#include <sstream>

#include "layout/layout_file.h"
#include "model/settings_store.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/workspace_harness.h"
#include "ui/dialogs.h"
#include "ui/widgets/elided_label.h"
#include "workspace/page_area.h"
#include "workspace/page_set_bar.h"

namespace carvelle {
namespace {

using test_support::ScriptedDialogs;

class PageSetsViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_dialogs(&dialogs_);
        const fixtures::FixturePage portrait = fixtures::page_of(200, 300);
        for (const char* name : {"book.pdf", "other.pdf"})
            fixtures::write_pdf(dir_.file(name), fixtures::doc_of({portrait, portrait, portrait,
                                                                   portrait, portrait, portrait}));
        open("book.pdf");
    }
    void TearDown() override { set_dialogs(nullptr); }

    QString path(const std::string& name) {
        return QString::fromStdString(dir_.file(name).string());
    }
    void open(const std::string& name) {
        app_.open_document(path(name));
        ASSERT_TRUE(app_.has_document());
    }
    PageSetBar* bar() { return app_.page_area()->page_set_bar(); }
    ElidedLabel* info_bar() { return app_.page_area()->info_bar(); }
    model::WorkspaceModel& workspace() { return app_.workspace(); }
    void choose(model::ApplyTo target) {
        QComboBox* box = bar()->apply_to();
        box->setCurrentIndex(box->findData(static_cast<int>(target)));
        emit box->activated(box->currentIndex());
    }
    // Pages (0-based) whose layout is whole.
    std::vector<int> whole_pages() {
        std::vector<int> pages;
        for (int p = 0; p < workspace().page_count(); ++p)
            if (workspace().page_layout(p).whole) pages.push_back(p);
        return pages;
    }

    fixtures::TempDir dir_{"page_sets_view"};
    ScriptedDialogs dialogs_;
    test_support::WorkspaceHarness app_;
};

TEST_F(PageSetsViewTest, TheApplyToChoiceAndTheModelFollowEachOther) {
    choose(model::ApplyTo::EvenPages);
    EXPECT_EQ(workspace().apply_to(), model::ApplyTo::EvenPages);
    workspace().set_apply_to(model::ApplyTo::CurrentPage);
    EXPECT_EQ(bar()->apply_to()->currentData().toInt(),
              static_cast<int>(model::ApplyTo::CurrentPage));
}

// The buttons act on the pages typed, or on the page shown when the field
// is empty; a list that cannot be used is refused with a warning, nothing
// changed.
TEST_F(PageSetsViewTest, WholeAndRestoreActOnThePagesTypedOrThePageShown) {
    const struct {
        const char* name;
        const char* typed;
        bool whole;  // the whole button, else the restore button
        std::vector<int> after;
        bool warned;
    } steps[] = {
        {"the page shown", "", true, {2}, false},
        {"a typed list", "1, last", true, {0, 2, 5}, false},
        {"a reversed range", "5-2", true, {0, 2, 5}, true},
        {"restore the last", "last", false, {0, 2}, false},
        {"restore the page shown", "", false, {0}, false},
        {"not a list", "first", false, {0}, true},
    };
    workspace().set_current_page(2);
    int warnings = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        bar()->pages_field()->setText(QString::fromUtf8(s.typed));
        (s.whole ? bar()->whole_button() : bar()->restore_button())->click();
        EXPECT_EQ(whole_pages(), s.after);
        if (s.warned) ++warnings;
        EXPECT_EQ(dialogs_.errors.size(), warnings);
    }
    // Each change was one step.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(workspace().undo());
    EXPECT_TRUE(whole_pages().empty());
    EXPECT_FALSE(workspace().can_undo());
}

// An edit on the page shown that would change lines of another layout is
// refused, and the info bar says what to do.
TEST_F(PageSetsViewTest, AnEditOnAPageOfAnotherLayoutIsRefusedWithANotice) {
    workspace().set_current_page(1);
    ASSERT_TRUE(workspace().make_whole(layout::PageSelection::of_pages({1})));
    const model::LayoutSnapshot before = workspace().layout();
    EXPECT_FALSE(workspace().add_cut_line_at(0.3, layout::Axis::Horizontal));
    EXPECT_EQ(workspace().layout(), before);
    EXPECT_TRUE(info_bar()->text().contains(QStringLiteral("当前页")))
        << info_bar()->text().toStdString();
    workspace().set_apply_to(model::ApplyTo::CurrentPage);
    EXPECT_TRUE(workspace().add_cut_line_at(0.3, layout::Axis::Horizontal));
    EXPECT_EQ(workspace().lines_h(), std::vector<double>{0.3});
}

TEST_F(PageSetsViewTest, TheInfoBarNamesTheSetThePageFollows) {
    const QString plain = info_bar()->full_text();
    workspace().set_apply_to(model::ApplyTo::OddPages);
    ASSERT_TRUE(workspace().add_cut_line());
    EXPECT_TRUE(info_bar()->full_text().endsWith(QStringLiteral("  |  奇数页布局")))
        << info_bar()->full_text().toStdString();
    ASSERT_TRUE(workspace().make_whole(layout::PageSelection::of_pages({0})));
    EXPECT_TRUE(info_bar()->full_text().endsWith(QStringLiteral("  |  整页不分割")));
    ASSERT_TRUE(workspace().undo());
    ASSERT_TRUE(workspace().undo());
    EXPECT_EQ(info_bar()->full_text(), plain);
}

// Saved and loaded through the file dialogs: what is loaded is what was
// saved, as one step; a file that is not a layout is refused with its
// reason, the layout left alone.
TEST_F(PageSetsViewTest, LayoutFilesRoundTripThroughTheFileDialogs) {
    workspace().set_apply_to(model::ApplyTo::EvenPages);
    ASSERT_TRUE(workspace().set_direction(layout::Axis::Vertical));
    ASSERT_TRUE(workspace().make_whole(layout::parse_page_selection("1,last").selection));
    const layout::DocumentLayout saved = workspace().document_layout();
    dialogs_.next_save = path("book.layout.json");
    app_.save_layout();
    const layout::LayoutFileRead read = layout::read_layout_file(dir_.file("book.layout.json"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.layout, saved);

    open("other.pdf");
    ASSERT_FALSE(workspace().document_layout().has_sets());
    dialogs_.next_open = path("book.layout.json");
    app_.load_layout();
    EXPECT_EQ(workspace().document_layout(), saved);
    EXPECT_EQ(workspace().history().count(), 1);
    EXPECT_TRUE(dialogs_.errors.isEmpty());

    std::ofstream(dir_.file("bad.json")) << R"({"format": "carvelle-layout", "version": 1,
        "default": {"vertical": [1.5]}})";
    dialogs_.next_open = path("bad.json");
    app_.load_layout();
    ASSERT_EQ(dialogs_.errors.size(), 1);
    EXPECT_TRUE(dialogs_.errors[0].contains(QStringLiteral("default.vertical[0]")))
        << dialogs_.errors[0].toStdString();
    EXPECT_EQ(workspace().document_layout(), saved);

    ASSERT_TRUE(workspace().undo());
    EXPECT_FALSE(workspace().document_layout().has_sets());
}

// A layout made for a longer document applies by page numbers; its sets past
// this one's end are kept, ignored, and said in the info bar.
TEST_F(PageSetsViewTest, SetsPastTheDocumentsEndAreIgnoredWithANotice) {
    std::ofstream(dir_.file("long.json")) << R"({"format": "carvelle-layout", "version": 1,
        "default": {"vertical": [0.5]},
        "sets": [{"pages": "2", "whole": true}, {"pages": "40-50", "whole": true}]})";
    dialogs_.next_open = path("long.json");
    app_.load_layout();
    EXPECT_EQ(whole_pages(), (std::vector<int>{1}));
    EXPECT_EQ(workspace().document_layout().sets.size(), 2u);
    EXPECT_TRUE(info_bar()->text().contains(QStringLiteral("1 个页面组超出本文档的页数")))
        << info_bar()->text().toStdString();
}

// The layout a document had comes back when it is opened again, as one step
// that can be undone, with a notice; another document starts as always.
TEST_F(PageSetsViewTest, TheLayoutOfADocumentComesBackWhenItIsOpenedAgain) {
    ASSERT_TRUE(workspace().make_whole(layout::parse_page_selection("1,last").selection));
    ASSERT_TRUE(workspace().add_cut_line());
    const layout::DocumentLayout used = workspace().document_layout();

    open("other.pdf");
    EXPECT_FALSE(workspace().document_layout().has_sets());
    EXPECT_FALSE(workspace().can_undo());

    open("book.pdf");
    EXPECT_EQ(workspace().document_layout(), used);
    EXPECT_TRUE(info_bar()->text().contains(QStringLiteral("已恢复此文档上次的布局")))
        << info_bar()->text().toStdString();
    EXPECT_EQ(workspace().history().count(), 1);
    ASSERT_TRUE(workspace().undo());
    EXPECT_FALSE(workspace().document_layout().has_sets());
}

// Only the last documents are remembered: the oldest is forgotten first.
TEST(RememberedLayouts, TheOldestDocumentIsForgottenFirst) {
    model::SettingsStore store;
    const int bound = model::SettingsStore::kRememberedLayouts;
    for (int i = 0; i <= bound; ++i)
        store.remember_layout(QStringLiteral("/docs/%1.pdf").arg(i), QStringLiteral("L%1").arg(i));
    EXPECT_TRUE(store.remembered_layout(QStringLiteral("/docs/0.pdf")).isEmpty());
    EXPECT_EQ(store.remembered_layout(QStringLiteral("/docs/1.pdf")), QStringLiteral("L1"));
    // Using a document again makes it the newest.
    store.remember_layout(QStringLiteral("/docs/1.pdf"), QStringLiteral("again"));
    store.remember_layout(QStringLiteral("/docs/new.pdf"), QStringLiteral("N"));
    EXPECT_EQ(store.remembered_layout(QStringLiteral("/docs/1.pdf")), QStringLiteral("again"));
    EXPECT_TRUE(store.remembered_layout(QStringLiteral("/docs/2.pdf")).isEmpty());
}

}  // namespace
}  // namespace carvelle
