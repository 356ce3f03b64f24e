#include "workspace/page_list_model.h"

#include <QIcon>

#include "workspace/page_thumbnails.h"

namespace carvelle {

PageListModel::PageListModel(PageThumbnails* thumbnails, QObject* parent)
    : QAbstractListModel(parent), thumbnails_(thumbnails) {
    if (!thumbnails_) return;
    connect(thumbnails_, &PageThumbnails::picture_changed, this, [this](int page) {
        if (page < 0 || page >= count_) return;
        const QModelIndex changed = index(page);
        emit dataChanged(changed, changed, {Qt::DecorationRole});
    });
}

void PageListModel::set_page_count(int count) {
    beginResetModel();
    count_ = count < 0 ? 0 : count;
    endResetModel();
}

int PageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

QVariant PageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count_) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return tr("第 %1 页").arg(index.row() + 1);
    if (role == Qt::DecorationRole && thumbnails_) {
        // Asks for nothing: the list requests the rows in sight.
        // The same picture in a selected row: the page is not tinted.
        const QPixmap* picture = thumbnails_->picture(index.row());
        const QPixmap& shown = picture ? *picture : thumbnails_->placeholder();
        QIcon icon(shown);
        icon.addPixmap(shown, QIcon::Selected);
        return icon;
    }
    return {};
}

}  // namespace carvelle
