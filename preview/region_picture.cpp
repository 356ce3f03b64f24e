#include "preview/region_picture.h"

#include <QMouseEvent>

namespace carvelle {

RegionPicture::RegionPicture(const PreviewMeta& meta, QWidget* parent)
    : PictureView(parent), meta_(meta) {}

void RegionPicture::show_rendered(const QImage& picture, const QString& caption) {
    set_background(QColor("#f0f0f0"));
    set_picture(picture);
    set_caption(caption, QFont(QStringLiteral("Arial"), 8), QColor("#333"));
    setCursor(Qt::PointingHandCursor);
    armed_ = true;
}

void RegionPicture::mouseDoubleClickEvent(QMouseEvent* event) {
    if (armed_ && event->button() == Qt::LeftButton) {
        emit double_clicked();
        return;
    }
    PictureView::mouseDoubleClickEvent(event);
}

}  // namespace carvelle
