// Page navigation: page list and arrow keys.
#include <QTreeWidget>

#include "app/carvelle_app.h"

namespace carvelle {

void CarvelleApp::highlight_current_page_in_tree() {
    if (workspace_->page_count() <= 0) return;
    // Rows carry the zero-based page as text, so the row labelled 第 1 页 matches "0".
    const QString id = QString::number(workspace_->current_page());
    for (int i = 0; i < page_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = page_tree->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() != id) continue;
        // A programmatic selection notifies like a user's; on_tree_select
        // then finds the page already current and does nothing.
        page_tree->setCurrentItem(item);
        page_tree->scrollToItem(item);
        return;
    }
}

void CarvelleApp::on_tree_select() {
    QList<QTreeWidgetItem*> selected = page_tree->selectedItems();
    if (selected.isEmpty()) return;
    bool ok = false;
    // Text that is not a number converts to 0, so without ok such a row would open the first page.
    int page = selected.first()->data(0, Qt::UserRole).toString().toInt(&ok);
    if (!ok || page == workspace_->current_page()) return;
    int previous = workspace_->current_page();
    workspace_->set_current_page(page);
    // The model may keep its old page; the selection then goes back to that page's row.
    if (workspace_->current_page() == previous) highlight_current_page_in_tree();
}

// On page 0 this asks for -1, which go_to_page ignores.
void CarvelleApp::prev_page() {
    go_to_page(workspace_->current_page() - 1);
}

void CarvelleApp::next_page() {
    go_to_page(workspace_->current_page() + 1);
}

void CarvelleApp::go_to_page(int page) {
    if (!has_document() || page < 0 || page >= workspace_->page_count() || page == workspace_->current_page()) return;
    workspace_->set_current_page(page);
    // Runs after the model's change because it selects whichever page the model now holds.
    highlight_current_page_in_tree();
}

}  // namespace carvelle
