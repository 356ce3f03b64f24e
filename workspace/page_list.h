#pragma once

#include <QFrame>
#include <utility>

class QScrollBar;
class QSpinBox;
class QTimer;
class QTreeView;

namespace carvelle {
namespace model {
class WorkspaceModel;
}
class PageListModel;
class PageThumbnails;

// The left column of the main window: the title " 页面列表" over the list of
// the document's pages, one row "第 N 页" per page. The list follows the
// model's current page, and choosing a row makes that page the current one.
// Rows are made on demand by the item model, so a document of tens of
// thousands of pages fills the list at once. Under the list a field shows
// the current page's number; a number typed there and Enter go to that page
// (Ctrl+G puts the keyboard there). Each row shows its page's small picture,
// drawn in the background for the rows in sight and a few around them only;
// scrolling drops what went out of sight before it is drawn. A page that
// follows a set of its own is marked under its number: "整页" (left whole),
// "奇数页" / "偶数页" (the odd or even pages' layout) or "单独布局".
class PageList : public QFrame {
    Q_OBJECT
  public:
    explicit PageList(model::WorkspaceModel* workspace, QWidget* parent = nullptr);

    // The list itself and its scroll bar, for styling and tests.
    QTreeView* view() const { return view_; }
    QScrollBar* scroll_bar() const;
    // The row shown as current (-1: none).
    int current_row() const;
    // The "go to page" field.
    QSpinBox* page_field() const { return page_field_; }
    // Ctrl+G: the keyboard to the field, its number selected.
    void focus_page_field();
    // The rows' pictures, for tests.
    PageThumbnails* thumbnails() const { return thumbnails_; }
    // The rows whose pictures are wanted now: those in sight and kMargin
    // around them ({0, -1}: none).
    std::pair<int, int> wanted_rows() const;
    // Rows beyond each end of the sight whose pictures are drawn ahead.
    static constexpr int kMargin = 4;
    // The rows, for tests (their marks).
    PageListModel* rows() const { return rows_; }

  private:
    // Asks for the wanted rows' pictures, a moment after the list moved, so
    // that rows flown past while scrolling are never asked for.
    void want_thumbnails_soon();
    void want_thumbnails();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void on_document_changed();
    void show_current_page();
    void on_row_chosen(int row);
    // Each row's mark from the model's page sets.
    void show_marks();

    model::WorkspaceModel* workspace_;
    PageThumbnails* thumbnails_;
    PageListModel* rows_;
    QTimer* thumbnail_timer_;
    QTreeView* view_;
    QSpinBox* page_field_;
    bool following_model_ = false;  // the row is being set to the model's page
};

}  // namespace carvelle
