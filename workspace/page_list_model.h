#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

namespace carvelle {

class PageThumbnails;

// One row per page of the document, "第 N 页", made when the view asks for
// it rather than stored. With `thumbnails`, a row's decoration is its page's
// small picture, or a grey box until that has come. A page that follows a
// page set of its own says so under its number (its set's mark), so that the
// exceptions to the document's layout show at a glance.
class PageListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit PageListModel(PageThumbnails* thumbnails = nullptr, QObject* parent = nullptr);

    void set_page_count(int count);
    int page_count() const { return count_; }
    // The set each page follows (-1: none; as WorkspaceModel::sets_of_pages,
    // empty when there are no sets) and each set's mark. The rows are told
    // only when the marks changed.
    void set_marks(const std::vector<int>& sets, const std::vector<QString>& marks);
    // The mark of a page's row (empty: it follows the document's layout).
    QString mark(int page) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    PageThumbnails* thumbnails_;
    int count_ = 0;
    std::vector<int> sets_;
    std::vector<QString> marks_;
};

}  // namespace carvelle
