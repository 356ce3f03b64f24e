#pragma once

#include <QAbstractListModel>

namespace carvelle {

class PageThumbnails;

// One row per page of the document, "第 N 页", made when the view asks for
// it rather than stored. With `thumbnails`, a row's decoration is its page's
// small picture, or a grey box until that has come.
class PageListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit PageListModel(PageThumbnails* thumbnails = nullptr, QObject* parent = nullptr);

    void set_page_count(int count);
    int page_count() const { return count_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    PageThumbnails* thumbnails_;
    int count_ = 0;
};

}  // namespace carvelle
