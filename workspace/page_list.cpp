#include "workspace/page_list.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "model/workspace_model.h"
#include "ui/theme/theme.h"
#include "workspace/fitting_text_delegate.h"
#include "workspace/page_list_model.h"
#include "workspace/page_thumbnails.h"

namespace carvelle {

PageList::PageList(model::WorkspaceModel* workspace, QWidget* parent)
    : QFrame(parent),
      workspace_(workspace),
      thumbnails_(new PageThumbnails(this)),
      rows_(new PageListModel(thumbnails_, this)),
      thumbnail_timer_(new QTimer(this)) {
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
    // The one column takes the width left beside the scroll bar, and a name
    // too long for it ("第 20000 页") is drawn smaller rather than cut off.
    view_->header()->setStretchLastSection(true);
    view_->setItemDelegate(new FittingTextDelegate(view_));
    view_->setIconSize(PageThumbnails::kBox);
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
    thumbnail_timer_->setSingleShot(true);
    thumbnail_timer_->setInterval(30);
    connect(thumbnail_timer_, &QTimer::timeout, this, &PageList::want_thumbnails);
    connect(bar, &QScrollBar::valueChanged, this, &PageList::want_thumbnails_soon);
    view_->viewport()->installEventFilter(this);

    // Any page of a long document in one step: its number, then Enter.
    page_field_ = new QSpinBox(this);
    page_field_->setObjectName(QStringLiteral("page_field"));
    page_field_->setKeyboardTracking(false);
    // Typed, not stepped: the list and the paging keys step.
    page_field_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    page_field_->setAlignment(Qt::AlignCenter);
    page_field_->setPrefix(tr("第 "));
    page_field_->setSuffix(tr(" 页"));
    page_field_->setAccessibleName(tr("跳转到页"));
    page_field_->setToolTip(tr("输入页码后按回车跳转 (Ctrl+G)"));
    auto* field_row = new QHBoxLayout;
    field_row->setContentsMargins(2, 2, 2, 2);
    field_row->addWidget(page_field_);
    column->addLayout(field_row);
    connect(page_field_, &QSpinBox::valueChanged, this, [this](int number) {
        // A page that cannot be shown puts the field back with the list.
        if (!workspace_->set_current_page(number - 1)) show_current_page();
    });
    auto* go_to = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    go_to->setContext(Qt::WindowShortcut);
    connect(go_to, &QShortcut::activated, this, &PageList::focus_page_field);

    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !following_model_) on_row_chosen(current.row());
            });
    connect(workspace_, &model::WorkspaceModel::document_changed, this,
            &PageList::on_document_changed);
    connect(workspace_, &model::WorkspaceModel::current_page_changed, this,
            &PageList::show_current_page);
    connect(workspace_, &model::WorkspaceModel::layout_changed, this, &PageList::show_marks);
    on_document_changed();
}

QScrollBar* PageList::scroll_bar() const {
    return view_->verticalScrollBar();
}

int PageList::current_row() const {
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void PageList::focus_page_field() {
    if (!page_field_->isEnabled()) return;
    page_field_->setFocus(Qt::ShortcutFocusReason);
    page_field_->selectAll();
}

std::pair<int, int> PageList::wanted_rows() const {
    const int count = rows_->page_count();
    if (count <= 0 || !view_->isVisible()) return {0, -1};
    const QRect sight = view_->viewport()->rect();
    const QModelIndex top = view_->indexAt(sight.topLeft());
    const QModelIndex bottom = view_->indexAt(QPoint(0, sight.bottom()));
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : count - 1;
    return {std::max(0, first - kMargin), std::min(count - 1, last + kMargin)};
}

void PageList::want_thumbnails_soon() {
    thumbnail_timer_->start();
}

void PageList::want_thumbnails() {
    thumbnail_timer_->stop();
    const auto [first, last] = wanted_rows();
    thumbnails_->want(first, last, view_->devicePixelRatioF());
}

bool PageList::eventFilter(QObject* watched, QEvent* event) {
    // A list made taller or shown shows more rows.
    if (watched == view_->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        want_thumbnails_soon();
    return QFrame::eventFilter(watched, event);
}

void PageList::on_document_changed() {
    thumbnails_->set_document(workspace_->has_document() ? workspace_->document() : nullptr,
                              workspace_->page_count());
    following_model_ = true;
    rows_->set_page_count(workspace_->page_count());
    following_model_ = false;
    show_marks();
    {
        const QSignalBlocker quiet(page_field_);
        page_field_->setRange(1, std::max(1, workspace_->page_count()));
        page_field_->setEnabled(workspace_->page_count() > 0);
    }
    show_current_page();
    want_thumbnails_soon();
}

void PageList::show_current_page() {
    if (rows_->page_count() <= 0) return;
    {
        const QSignalBlocker quiet(page_field_);
        page_field_->setValue(workspace_->current_page() + 1);
    }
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

void PageList::show_marks() {
    // Once per change of the layout, whatever the number of pages: the rows
    // read their mark when they are painted.
    std::vector<QString> marks;
    for (const layout::PageSet& set : workspace_->document_layout().sets) {
        if (set.layout.whole)
            marks.push_back(tr("整页"));
        else if (set.pages == layout::PageSelection::odd_pages())
            marks.push_back(tr("奇数页"));
        else if (set.pages == layout::PageSelection::even_pages())
            marks.push_back(tr("偶数页"));
        else
            marks.push_back(tr("单独布局"));
    }
    rows_->set_marks(workspace_->sets_of_pages(), marks);
}

}  // namespace carvelle
