#pragma once

#include <QFrame>

class QScrollBar;
class QSpinBox;
class QTreeView;

namespace carvelle {
namespace model {
class WorkspaceModel;
}
class PageListModel;

// The left column of the main window: the title " 页面列表" over the list of
// the document's pages, one row "第 N 页" per page. The list follows the
// model's current page, and choosing a row makes that page the current one.
// Rows are made on demand by the item model, so a document of tens of
// thousands of pages fills the list at once. Under the list a field shows
// the current page's number; a number typed there and Enter go to that page
// (Ctrl+G puts the keyboard there).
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

  private:
    void on_document_changed();
    void show_current_page();
    void on_row_chosen(int row);

    model::WorkspaceModel* workspace_;
    PageListModel* rows_;
    QTreeView* view_;
    QSpinBox* page_field_;
    bool following_model_ = false;  // the row is being set to the model's page
};

}  // namespace carvelle
