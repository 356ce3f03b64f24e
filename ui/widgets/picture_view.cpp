/*
 * Paints one picture centred on a filled background with its caption on top, or a placeholder
 * while the picture is null. The setters only store values and schedule a repaint; paintEvent()
 * derives each position from the current widget size, so no geometry is cached. Setters that can
 * change which text is shown also refresh the accessible name.
 */
#include "ui/widgets/picture_view.h"

#include <QFontMetricsF>
#include <QPainter>

#include "layout/int_math.h"

namespace carvelle {

namespace {

// A rectangle of `size` centred on `centre`.
QRectF centred(QPointF centre, QSizeF size) {
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                  size.height());
}

// No wrap flag is passed, so only line breaks in the text itself start a new line.
QSizeF text_size(const QFont& font, const QString& text) {
    return QFontMetricsF(font).boundingRect(QRectF(), Qt::AlignCenter, text).size();
}

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted here: Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::set_background(const QColor& colour) {
    background_ = colour;
    update();
}

void PictureView::set_placeholder(const QString& text, const QColor& colour) {
    placeholder_ = text;
    placeholder_colour_ = colour;
    name_after_text();
    update();
}

void PictureView::set_picture(const QImage& picture) {
    picture_ = picture;
    name_after_text();
    update();
}

void PictureView::name_after_text() {
    // Screen readers and UI automation find the view by the text it shows.
    setAccessibleName(picture_.isNull() ? placeholder_ : caption_);
}

QPoint PictureView::picture_position() const {
    // Size in widget units: 400 pixels at device pixel ratio 2 count as 200. For a 101-wide
    // picture in a 100-wide view, floor_div(-1, 2) gives -1, where plain division would give 0.
    const QSizeF size = picture_.deviceIndependentSize();
    return QPoint(layout::floor_div(width() - qRound(size.width()), 2),
                  layout::floor_div(height() - qRound(size.height()), 2));
}

void PictureView::set_caption(const QString& text, const QFont& font, const QColor& colour) {
    caption_ = text;
    caption_font_ = font;
    caption_colour_ = colour;
    name_after_text();
    update();
}

QRectF PictureView::caption_rect() const {
    // The 10 pixels reach the caption's middle: 20 high in a 300-high view, it spans 280 to 300.
    return centred(QPointF(width() / 2.0, height() - 10.0), text_size(caption_font_, caption_));
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Must cover the whole widget before the early returns below, since Qt does not clear it.
    painter.fillRect(rect(), background_);
    if (picture_.isNull()) {
        if (placeholder_.isEmpty()) return;
        painter.setPen(placeholder_colour_);
        painter.setFont(font());
        const QRectF box =
            centred(QPointF(width() / 2.0, height() / 2.0), text_size(font(), placeholder_));
        painter.drawText(box, Qt::AlignCenter, placeholder_);
        return;
    }
    painter.drawImage(picture_position(), picture_);
    if (caption_.isEmpty()) return;
    painter.setPen(caption_colour_);
    painter.setFont(caption_font_);
    painter.drawText(caption_rect(), Qt::AlignCenter, caption_);
}

void PictureView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}

}  // namespace carvelle
