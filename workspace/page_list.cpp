#include "workspace/page_list.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/theme/theme.h"
#include "model/workspace_model.h"
#include "workspace/page_list_model.h"

namespace carvelle {

PageList::PageList(model::WorkspaceModel* workspace, QWidget* parent)
    : QFrame(parent), workspace_(workspace), rows_(new PageListModel(this)) {
    // 120 pixels wide whatever it contains.
    setObjectName(QStringLiteral("sidebar_frame"));
    setFixedWidth(120);
    theme::set_role(this, "light", "frame");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(tr(" 页面列表"), this);
    QFont title_font(QStringLiteral("微软雅黑"), 10);
    title_font.setBold(true);
    title->setFont(title_font);
    title->setContentsMargins(0, 5, 0, 5);
    theme::set_role(title, "light", "inverse");
    column->addWidget(title);

    auto* list_container = new QFrame(this);
    auto* list_layout = new QHBoxLayout(list_container);
    list_layout->setContentsMargins(2, 2, 2, 2);
    list_layout->setSpacing(0);
    column->addWidget(list_container, 1);

    view_ = new QTreeView(list_container);
    view_->setObjectName(QStringLiteral("page_tree"));
    view_->setAccessibleName(title->text().trimmed());
    theme::set_style_name(view_, "NoBorder.Treeview");
    view_->setModel(rows_);
    view_->setHeaderHidden(true);
    view_->setRootIsDecorated(false);
    view_->setIndentation(0);
    view_->setUniformRowHeights(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setColumnWidth(0, 120);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QScrollBar* bar = view_->verticalScrollBar();
    theme::set_role(bar, "primary", "round");
    // The bar stays for a steady layout, but without a handle while the list
    // has nothing to scroll.
    const auto mark_scrollable = [bar](int minimum, int maximum) {
        const bool idle = minimum == maximum;
        if (bar->property("nothing_to_scroll").toBool() == idle) return;
        bar->setProperty("nothing_to_scroll", idle);
        bar->style()->unpolish(bar);
        bar->style()->polish(bar);
        bar->update();
    };
    mark_scrollable(bar->minimum(), bar->maximum());
    connect(bar, &QScrollBar::rangeChanged, this, mark_scrollable);
    list_layout->addWidget(view_, 1);

    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !following_model_) on_row_chosen(current.row());
            });
    connect(workspace_, &model::WorkspaceModel::document_changed, this,
            &PageList::on_document_changed);
    connect(workspace_, &model::WorkspaceModel::current_page_changed, this,
            &PageList::show_current_page);
    on_document_changed();
}

QScrollBar* PageList::scroll_bar() const {
    return view_->verticalScrollBar();
}

int PageList::current_row() const {
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void PageList::on_document_changed() {
    following_model_ = true;
    rows_->set_page_count(workspace_->page_count());
    following_model_ = false;
    show_current_page();
}

void PageList::show_current_page() {
    if (rows_->page_count() <= 0) return;
    const QModelIndex index = rows_->index(workspace_->current_page());
    if (!index.isValid()) return;
    // The row follows the model; the view hears of it as of any other
    // change of the current row, but it is not a choice of the user's.
    following_model_ = true;
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    following_model_ = false;
    view_->scrollTo(index);
}

void PageList::on_row_chosen(int row) {
    // A page that cannot be shown sends the model back to the page before,
    // which puts the row back as well.
    if (!workspace_->set_current_page(row)) show_current_page();
}

}  // namespace carvelle
