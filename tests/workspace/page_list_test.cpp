// The page list as a view of the workspace model: its rows, following the
// current page, and choosing a row.
#include "workspace/page_list.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>

#include "model/workspace_model.h"
#include "tests/support/fixtures.h"
#include "tests/support/open_document.h"

namespace carvelle {
namespace {

class PageListTest : public ::testing::Test {
  protected:
    // Puts a document of `pages` pages into the model, as opening does.
    void open(int pages) {
        const fixtures::fs::path path = dir_.file("pages" + std::to_string(pages) + ".pdf");
        fixtures::write_page_tree_pdf(path, {.pages = pages, .same_size = true});
        test_support::open_document(workspace_, path);
    }
    QString row_text(int row) const {
        return list_.view()->model()->index(row, 0).data().toString();
    }

    fixtures::TempDir dir_{"page_list"};
    model::WorkspaceModel workspace_;
    PageList list_{&workspace_};
};

TEST_F(PageListTest, RowsNameEveryPageAndFollowANewDocument) {
    EXPECT_EQ(list_.view()->model()->rowCount(), 0);
    EXPECT_EQ(list_.current_row(), -1);

    open(3);
    EXPECT_EQ(list_.view()->model()->rowCount(), 3);
    EXPECT_EQ(row_text(0), QStringLiteral("第 1 页"));
    EXPECT_EQ(row_text(2), QStringLiteral("第 3 页"));
    EXPECT_EQ(list_.current_row(), 0);

    workspace_.set_current_page(2);
    open(20000);  // made on demand: a long document fills the list at once
    EXPECT_EQ(list_.view()->model()->rowCount(), 20000);
    EXPECT_EQ(row_text(19999), QStringLiteral("第 20000 页"));
    EXPECT_EQ(list_.current_row(), 0);
}

TEST_F(PageListTest, FollowsTheCurrentPageAndAChosenRowBecomesIt) {
    open(5);
    QSignalSpy changes(&workspace_, &model::WorkspaceModel::current_page_changed);

    workspace_.set_current_page(3);
    EXPECT_EQ(list_.current_row(), 3);
    EXPECT_EQ(list_.view()->selectionModel()->selectedRows().size(), 1);
    ASSERT_EQ(changes.size(), 1);  // following the model is not a new choice

    list_.view()->setCurrentIndex(list_.view()->model()->index(1, 0));
    EXPECT_EQ(workspace_.current_page(), 1);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.last().at(0).toInt(), 1);

    // Keys move through the list like any choice.
    list_.view()->setFocus();
    QTest::keyClick(list_.view(), Qt::Key_Down);
    EXPECT_EQ(workspace_.current_page(), 2);
}

// The field under the list: disabled without a document, it shows the
// current page's number; a typed number and Enter go to that page, the
// list following.
TEST_F(PageListTest, TheFieldGoesToATypedPage) {
    QSpinBox* field = list_.page_field();
    EXPECT_FALSE(field->isEnabled());
    open(20000);
    ASSERT_TRUE(field->isEnabled());
    EXPECT_EQ(field->value(), 1);
    EXPECT_EQ(field->maximum(), 20000);
    workspace_.set_current_page(41);
    EXPECT_EQ(field->value(), 42);

    const struct {
        const char* typed;
        int page;  // from 0
    } kTyped[] = {{"12345", 12344}, {"1", 0}, {"20000", 19999}, {"007", 6}};
    for (const auto& t : kTyped) {
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(t.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(workspace_.current_page(), t.page) << t.typed;
        EXPECT_EQ(list_.current_row(), t.page) << t.typed;
        EXPECT_EQ(field->value(), t.page + 1) << t.typed;
    }
    // Following the model is no jump of the user's.
    QSignalSpy pages(&workspace_, &model::WorkspaceModel::current_page_changed);
    open(3);
    EXPECT_EQ(field->value(), 1);
    EXPECT_EQ(field->maximum(), 3);
    EXPECT_EQ(pages.count(), 0);
}

}  // namespace
}  // namespace carvelle
