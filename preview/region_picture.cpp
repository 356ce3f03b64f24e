#include "preview/region_picture.h"

#include <QMouseEvent>
#include <QPainter>

namespace carvelle {

RegionPicture::RegionPicture(const PreviewMeta& meta, QWidget* parent)
    : PictureView(parent), meta_(meta) {}

void RegionPicture::show_rendered(const QImage& picture, const QString& caption) {
    set_background(QColor("#f0f0f0"));
    if (dimmed_) {
        // The background's colour over the picture at two thirds: the region
        // still shows, but plainly not as the others do; the caption over it
        // stays as readable as on every card.
        QImage veiled = picture.convertToFormat(QImage::Format_RGB32);
        veiled.setDevicePixelRatio(picture.devicePixelRatio());
        QPainter painter(&veiled);
        QColor veil = background();
        veil.setAlphaF(0.65);
        painter.fillRect(QRect(QPoint(0, 0), veiled.deviceIndependentSize().toSize()), veil);
        painter.end();
        set_picture(veiled);
    } else {
        set_picture(picture);
    }
    set_caption(caption, QFont(QStringLiteral("Arial"), 8), QColor("#333"));
    setCursor(Qt::PointingHandCursor);
    armed_ = true;
}

void RegionPicture::set_dimmed(bool dimmed) {
    dimmed_ = dimmed;
}

void RegionPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    PictureView::mousePressEvent(event);
}

void RegionPicture::leaveEvent(QEvent* event) {
    // A press here followed by one elsewhere is no double click here.
    pressed_ = false;
    PictureView::leaveEvent(event);
}

void RegionPicture::mouseDoubleClickEvent(QMouseEvent* event) {
    // The window system makes a double click of two quick presses wherever
    // their first one went: one on a button that changed the batch and one
    // on the card that then came to lie under the pointer. Only a pair of
    // presses both on this picture counts.
    const bool first_here = pressed_;
    pressed_ = false;
    if (armed_ && event->button() == Qt::LeftButton && first_here) {
        emit double_clicked();
        return;
    }
    PictureView::mouseDoubleClickEvent(event);
}

}  // namespace carvelle
