// The page list as a view of the workspace model: its rows, following the
// current page, and choosing a row.
#include "workspace/page_list.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "model/workspace_model.h"
#include "pdf/document_slot.h"
#include "tests/support/fixtures.h"
#include "tests/support/open_document.h"
#include "workspace/page_thumbnails.h"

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

// The pages that follow a set of their own are marked under their number;
// an edit that leaves the sets as they were tells the rows nothing.
TEST_F(PageListTest, PagesWithALayoutOfTheirOwnAreMarked) {
    open(20000);
    ASSERT_TRUE(workspace_.make_whole(layout::parse_page_selection("1,last").selection));
    workspace_.set_current_page(2);
    workspace_.set_apply_to(model::ApplyTo::OddPages);
    ASSERT_TRUE(workspace_.add_cut_line());
    workspace_.set_current_page(9);
    workspace_.set_apply_to(model::ApplyTo::CurrentPage);
    ASSERT_TRUE(workspace_.set_direction(layout::Axis::Vertical));
    const struct {
        int row;
        const char* text;
    } rows[] = {
        {0, "第 1 页\n奇数页"},  // the odd set came later: it wins
        {1, "第 2 页"},
        {2, "第 3 页\n奇数页"},
        {9, "第 10 页\n单独布局"},
        {19998, "第 19999 页\n奇数页"},
        {19999, "第 20000 页\n整页"},
    };
    for (const auto& r : rows) EXPECT_EQ(row_text(r.row), QString::fromUtf8(r.text)) << r.row;
    EXPECT_EQ(list_.view()->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("第 3 页, 奇数页"));

    QSignalSpy rows_changed(list_.view()->model(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(workspace_.add_cut_line());  // page 10's own layout: the sets stay
    EXPECT_EQ(rows_changed.count(), 0);
    // Four steps back, three of them changing the sets.
    for (int step = 0; step < 4; ++step) ASSERT_TRUE(workspace_.undo());
    EXPECT_EQ(rows_changed.count(), 3);
    EXPECT_EQ(row_text(0), QStringLiteral("第 1 页"));
    EXPECT_EQ(row_text(19999), QStringLiteral("第 20000 页"));
}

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

// The rows' small pictures: drawn for the rows in sight (and a few around
// them) only, landing in their rows, dropped with their document.
class PageThumbnailTest : public PageListTest {
  protected:
    void SetUp() override {
        list_.resize(120, 400);
        list_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    }
    PageThumbnails& thumbnails() { return *list_.thumbnails(); }
    // Waits until every wanted picture has come.
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return thumbnails().pending().empty() && thumbnails().requests_made() > 0; }));
    }
    QImage row_picture(int row) const {
        return list_.view()
            ->model()
            ->index(row, 0)
            .data(Qt::DecorationRole)
            .value<QIcon>()
            .pixmap(PageThumbnails::kBox)
            .toImage();
    }
    // Every picture on its way is of a wanted row.
    void expect_only_wanted_pending() {
        const auto [first, last] = list_.wanted_rows();
        for (int page : thumbnails().pending()) {
            EXPECT_GE(page, first);
            EXPECT_LE(page, last);
        }
    }
};

TEST_F(PageThumbnailTest, TheRowsInSightGetTheirPagesPictures) {
    const QImage placeholder = thumbnails().placeholder().toImage();
    open(40);
    const auto [first, last] = list_.wanted_rows();
    ASSERT_EQ(first, 0);
    ASSERT_GT(last, 2);
    ASSERT_LT(last, 39);  // the list is far shorter than 40 rows
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(thumbnails().requests_made(), last - first + 1);
    EXPECT_EQ(thumbnails().kept(), last - first + 1);

    // Each page fills its left half red: the picture in the row shows it.
    const QImage picture = row_picture(0).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    EXPECT_NE(picture, placeholder);
    // A 1:2 page fills the box's height, centred: a few pixels either side
    // of the middle are its two halves.
    const int middle_y = picture.height() / 2;
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2 - 4, middle_y)), QColor(Qt::red));
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2 + 4, middle_y)), QColor(Qt::white));
    // A row beyond the window shows the grey box and was never asked for.
    EXPECT_EQ(row_picture(39), placeholder);
    EXPECT_EQ(thumbnails().picture(39), nullptr);
    // The pictures do not hold the document: once drawn, the model alone has
    // it (closing and exporting wait for that).
    EXPECT_TRUE(QTest::qWaitFor([&] { return workspace_.document().use_count() == 1; }));
}

TEST_F(PageThumbnailTest, ScrollingCancelsThePicturesOutOfSight) {
    open(20000);
    const auto [first, last] = list_.wanted_rows();
    // The document's pages wait behind a step holding the document lock, so
    // that the window's requests are still on their way when the list moves.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    std::thread hold([&] {
        workspace_.document()->with_document([&](pdf::Document*) {
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
    });
    const auto let_go = [&] {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
        if (hold.joinable()) hold.join();
    };
    // Let go however the test ends.
    const std::unique_ptr<void, std::function<void(void*)>> guard(&hold, [&](void*) { let_go(); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !thumbnails().pending().empty(); }));
    EXPECT_EQ(thumbnails().requests_made(), last - first + 1);

    // Fast through the list: the rows flown past are never asked for.
    QScrollBar* bar = list_.scroll_bar();
    for (int value = 0; value <= 12000; value += 500) {
        bar->setValue(value);
        QCoreApplication::processEvents();
    }
    const auto [new_first, new_last] = list_.wanted_rows();
    ASSERT_GT(new_first, last);
    ASSERT_TRUE(QTest::qWaitFor([&, n = std::size_t(new_last - new_first + 1)] {
        return thumbnails().pending().size() == n;
    }));
    expect_only_wanted_pending();
    EXPECT_LE(thumbnails().requests_made(), 3 * (last - first + 1));
    let_go();

    ASSERT_NO_FATAL_FAILURE(settle());
    // Nothing of the first window came: its requests were cancelled.
    for (int row = first; row <= last; ++row) EXPECT_EQ(thumbnails().picture(row), nullptr) << row;
    for (int row = new_first; row <= new_last; ++row)
        EXPECT_NE(thumbnails().picture(row), nullptr) << row;
    EXPECT_LE(thumbnails().kept(), PageThumbnails::kKept);
}

TEST_F(PageThumbnailTest, ANewDocumentDropsTheOldPictures) {
    open(12);
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_NE(thumbnails().picture(0), nullptr);
    open(20000);
    // Dropped at once, before the new document's pictures come.
    EXPECT_EQ(thumbnails().picture(0), nullptr);
    EXPECT_EQ(thumbnails().kept(), 0);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_NE(thumbnails().picture(0), nullptr);
    const auto [first, last] = list_.wanted_rows();
    EXPECT_EQ(thumbnails().requests_made(), last - first + 1);
}

// A page that cannot be drawn keeps the plain grey box, quietly, and is not
// asked for again.
TEST_F(PageThumbnailTest, AnUnreadablePageKeepsTheGreyBox) {
    const fixtures::fs::path path = dir_.file("overcounted.pdf");
    fixtures::write_overcounted_pdf(path, 30);
    test_support::open_document(workspace_, path);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_NE(thumbnails().picture(0), nullptr);
    EXPECT_EQ(thumbnails().picture(1), nullptr);
    EXPECT_EQ(row_picture(1), thumbnails().placeholder().toImage());
    const int made = thumbnails().requests_made();
    thumbnails().want(0, 5, 1.0);
    EXPECT_EQ(thumbnails().requests_made(), made);
    EXPECT_TRUE(thumbnails().pending().empty());
}

}  // namespace
}  // namespace carvelle
