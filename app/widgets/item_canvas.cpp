/*
 * Draws shapes, text and images as items of a scene that the view owns, with scene coordinates
 * kept equal to viewport pixels. Each create call adds one item, stores its tags on it and returns
 * a pointer that the scene still owns. Lookups read those tags back from the items, so there is no
 * separate index to keep in step. A resize refits the scene rectangle first and then announces the
 * new size.
 */
#include "app/widgets/item_canvas.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QResizeEvent>

namespace carvelle {

ItemCanvas::ItemCanvas(QWidget* parent) : QGraphicsView(parent), scene_ptr_(new QGraphicsScene(this)) {
    setScene(scene_ptr_);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::TextAntialiasing, true);
    set_background(background_);
    fit_scene_to_view();
}

int ItemCanvas::canvas_width() const { return viewport()->width(); }
int ItemCanvas::canvas_height() const { return viewport()->height(); }

void ItemCanvas::set_background(const QColor& color) {
    background_ = color;
    setBackgroundBrush(color);
}

namespace {
// Key 0 is the slot that find_withtag and tags_of read.
void tag(QGraphicsItem* item, const QStringList& tags) { item->setData(0, tags); }
}  // namespace

QGraphicsItem* ItemCanvas::create_rectangle(double x0, double y0, double x1, double y1,
                                            const QColor& fill, const QColor& outline,
                                            double width, const QStringList& tags) {
    // Corners may come in any order: (10, 20) and (4, 5) give a 6 x 15 box at (4, 5). Width 0
    // needs NoPen, because a zero-width QPen still draws a one-pixel line.
    auto* item = scene_ptr_->addRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized(),
                                     width > 0 ? QPen(outline, width) : QPen(Qt::NoPen),
                                     QBrush(fill));
    tag(item, tags);
    return item;
}

QGraphicsItem* ItemCanvas::create_oval(double x0, double y0, double x1, double y1,
                                       const QColor& fill, const QColor& outline, double width,
                                       const QStringList& tags) {
    auto* item = scene_ptr_->addEllipse(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized(),
                                        QPen(outline, width), QBrush(fill));
    tag(item, tags);
    return item;
}

QGraphicsItem* ItemCanvas::create_line(double x0, double y0, double x1, double y1,
                                       const QColor& color, double width, double dash_length,
                                       double gap_length, const QStringList& tags) {
    QPen pen(color, width);
    // Flat caps end the line exactly at its end points; Qt's default square cap would add half the
    // width at each end.
    pen.setCapStyle(Qt::FlatCap);
    // The width test also guards the division: dash 6 and gap 4 at width 2 become {3, 2}.
    if (dash_length > 0 && width > 0) {
        // Qt measures dash patterns in units of the pen width.
        pen.setDashPattern({dash_length / width, gap_length / width});
    }
    auto* item = scene_ptr_->addLine(QLineF(x0, y0, x1, y1), pen);
    tag(item, tags);
    return item;
}

QGraphicsItem* ItemCanvas::create_text(double x, double y, const QString& text, const QFont& font,
                                       const QColor& color, const QStringList& tags) {
    auto* item = scene_ptr_->addSimpleText(text, font);
    item->setBrush(color);
    QRectF box = item->boundingRect();
    // A 40 x 10 box centred at (100, 50) is placed at (80, 45).
    item->setPos(x - box.width() / 2.0, y - box.height() / 2.0);
    tag(item, tags);
    return item;
}

QGraphicsItem* ItemCanvas::create_image(double x, double y, const QImage& image,
                                        const QStringList& tags) {
    auto* item = scene_ptr_->addPixmap(QPixmap::fromImage(image));
    item->setPos(x, y);
    item->setTransformationMode(Qt::FastTransformation);
    tag(item, tags);
    return item;
}

// Deletes the items themselves, so pointers returned earlier by the create calls dangle
// afterwards.
void ItemCanvas::delete_all() { scene_ptr_->clear(); }

void ItemCanvas::move_all(double dx, double dy) {
    for (QGraphicsItem* item : scene_ptr_->items()) {
        // Children move with their parent; moving them here too would shift them twice.
        if (!item->parentItem()) item->moveBy(dx, dy);
    }
}

QList<QGraphicsItem*> ItemCanvas::find_withtag(const QString& tag) const {
    QList<QGraphicsItem*> found;
    // Ascending order lists the bottom item first and the topmost last.
    for (QGraphicsItem* item : scene_ptr_->items(Qt::AscendingOrder)) {
        if (item->data(0).toStringList().contains(tag)) found.append(item);
    }
    return found;
}

QList<QGraphicsItem*> ItemCanvas::all_items() const { return scene_ptr_->items(Qt::AscendingOrder); }

QStringList ItemCanvas::tags_of(const QGraphicsItem* item) const {
    return item->data(0).toStringList();
}

void ItemCanvas::fit_scene_to_view() {
    // An explicit rectangle keeps the origin at the top left; otherwise the scene would derive its
    // extent from the items.
    scene_ptr_->setSceneRect(0, 0, viewport()->width(), viewport()->height());
}

void ItemCanvas::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    fit_scene_to_view();
    // Emitted after the refit, so receivers that redraw already find the scene at its new size.
    emit resized(canvas_width(), canvas_height());
}

}  // namespace carvelle
