#include "workspace/page_list_model.h"

namespace carvelle {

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
    return {};
}

}  // namespace carvelle
