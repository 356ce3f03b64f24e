/*
 * Serves the page list's rows from a page count and two small vectors, building each row's text
 * and icon when the view asks for them. Pages count from 0 here and from 1 in the text shown. A
 * finished picture is announced as a change of its one row, after which the view asks data() again
 * and gets it. A new page count resets the whole model, while new marks only refresh the text of
 * the rows there are.
 */
#include "workspace/page_list_model.h"

#include <QIcon>

#include "workspace/page_thumbnails.h"

namespace carvelle {

PageListModel::PageListModel(PageThumbnails* thumbnails, QObject* parent)
    : QAbstractListModel(parent), thumbnails_(thumbnails) {
    // Without thumbnails the rows have text only: data() then returns no decoration.
    if (!thumbnails_) return;
    connect(thumbnails_, &PageThumbnails::picture_changed, this, [this](int page) {
        if (page < 0 || page >= count_) return;
        const QModelIndex changed = index(page);
        emit dataChanged(changed, changed, {Qt::DecorationRole});
    });
}

void PageListModel::set_page_count(int count) {
    beginResetModel();
    // The marks stay as they were, so sets_ may be longer or shorter than count_ until set_marks()
    // runs; mark() checks its bounds for that reason.
    count_ = count < 0 ? 0 : count;
    endResetModel();
}

void PageListModel::set_marks(const std::vector<int>& sets, const std::vector<QString>& marks) {
    if (sets == sets_ && marks == marks_) return;
    sets_ = sets;
    marks_ = marks;
    // With no rows index(count_ - 1) would be invalid, and there is nothing to refresh.
    if (count_ > 0)
        emit dataChanged(index(0), index(count_ - 1), {Qt::DisplayRole, Qt::AccessibleTextRole});
}

QString PageListModel::mark(int page) const {
    if (page < 0 || static_cast<std::size_t>(page) >= sets_.size()) return {};
    // Two lookups, page to set to mark: with sets {-1, 0, 1} and marks {"A", "B"}, page 2 gives
    // "B" and page 0 gives nothing.
    const int set = sets_[static_cast<std::size_t>(page)];
    if (set < 0 || static_cast<std::size_t>(set) >= marks_.size()) return {};
    return marks_[static_cast<std::size_t>(set)];
}

int PageListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a row has no children.
    return parent.isValid() ? 0 : count_;
}

QVariant PageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count_) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const QString name = tr("第 %1 页").arg(index.row() + 1);
        const QString own = mark(index.row());
        if (own.isEmpty()) return name;
        return role == Qt::DisplayRole ? name + QLatin1Char('\n') + own
                                       : name + QStringLiteral(", ") + own;
    }
    if (role == Qt::DecorationRole && thumbnails_) {
        // Asks for nothing: the list requests the rows in sight.
        // The same picture in a selected row: the page is not tinted.
        const QPixmap* picture = thumbnails_->picture(index.row());
        // The icon keeps its own share of the pixmap, so it outlasts the picture's place in the
        // cache.
        const QPixmap& shown = picture ? *picture : thumbnails_->placeholder();
        QIcon icon(shown);
        icon.addPixmap(shown, QIcon::Selected);
        return icon;
    }
    return {};
}

}  // namespace carvelle
