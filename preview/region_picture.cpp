/*
 * Ties a picture widget to its shared card: construction publishes the widget and marks the card
 * alive, and destruction marks it dead. Showing a rendered picture arms the double click.
 */
#include "preview/region_picture.h"

#include <QMouseEvent>

namespace carvelle {

RegionPicture::RegionPicture(std::shared_ptr<PreviewCard> card, const PreviewMeta& meta,
                             QWidget* parent)
    : PictureView(parent), card_(std::move(card)), meta_(meta) {
    card_->picture = this;
    card_->alive.store(true);
}

RegionPicture::~RegionPicture() {
    // The picture pointer keeps its old value, so alive must be checked before using it.
    card_->alive.store(false);
}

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
