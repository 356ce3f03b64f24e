#include "workspace/fitting_text_delegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringList>
#include <QStyle>
#include <algorithm>

namespace carvelle {

void FittingTextDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->text.isEmpty()) return;
    const QWidget* widget = option->widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The style's own text rectangle, what is left beside the picture, less
    // the margin the style keeps on either side of the text when it draws it
    // (it elides text that does not fit inside them).
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int room =
        style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
    if (room <= 0) return;
    QFont font = option->font;
    double size = font.pointSizeF();
    if (size <= 0) return;  // a pixel-sized font: left as it is
    const double smallest = size * kSmallestScale;
    // The widest of its lines (a page's name over its set's mark) decides.
    const QStringList lines = option->text.split(QLatin1Char('\n'));
    const auto widest = [&lines](const QFont& f) {
        const QFontMetrics metrics(f);
        int width = 0;
        for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
        return width;
    };
    while (widest(font) > room && size > smallest) {
        size = std::max(smallest, size - 0.5);
        font.setPointSizeF(size);
    }
    if (size == option->font.pointSizeF()) return;
    option->font = font;
    option->fontMetrics = QFontMetrics(font);
}

}  // namespace carvelle
