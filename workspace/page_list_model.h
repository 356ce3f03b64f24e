#pragma once

#include <QAbstractListModel>

namespace carvelle {

// One row per page of the document, "第 N 页", made when the view asks for
// it rather than stored.
class PageListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    void set_page_count(int count);
    int page_count() const { return count_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    int count_ = 0;
};

}  // namespace carvelle
