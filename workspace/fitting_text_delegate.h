#pragma once

#include <QStyledItemDelegate>

namespace carvelle {

// Draws an item's text a little smaller when it would not fit its row, so
// that a long name (the page list's "第 20000 页" beside its picture in a
// narrow column) shows whole instead of losing its last characters.
class FittingTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The smallest share of the item's font size the text is shrunk to.
    static constexpr double kSmallestScale = 0.7;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace carvelle
