#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsView>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QGraphicsItem;
class QGraphicsScene;

namespace carvelle {

// A drawing canvas of items addressed by tags, in canvas pixels with the
// origin at the top-left corner of the visible area (no scrolling of its own
// unless a scroll region is set). Items keep their tags in data(0).
class ItemCanvas : public QGraphicsView {
    Q_OBJECT
public:
    explicit ItemCanvas(QWidget* parent = nullptr);

    int canvas_width() const;
    int canvas_height() const;

    void set_background(const QColor& color);
    QColor background() const { return background_; }

    QGraphicsItem* create_rectangle(double x0, double y0, double x1, double y1, const QColor& fill,
                                    const QColor& outline = Qt::transparent, double width = 0,
                                    const QStringList& tags = {});
    QGraphicsItem* create_oval(double x0, double y0, double x1, double y1, const QColor& fill,
                               const QColor& outline, double width = 1,
                               const QStringList& tags = {});
    // Dashed when dash_length > 0.
    QGraphicsItem* create_line(double x0, double y0, double x1, double y1, const QColor& color,
                               double width, double dash_length = 0, double gap_length = 0,
                               const QStringList& tags = {});
    // Text centred at (x, y).
    QGraphicsItem* create_text(double x, double y, const QString& text, const QFont& font,
                               const QColor& color, const QStringList& tags = {});
    // Image with its top-left corner at (x, y).
    QGraphicsItem* create_image(double x, double y, const QImage& image,
                                const QStringList& tags = {});

    void delete_all();
    void move_all(double dx, double dy);
    QList<QGraphicsItem*> find_withtag(const QString& tag) const;
    QList<QGraphicsItem*> all_items() const;
    QStringList tags_of(const QGraphicsItem* item) const;

signals:
    void resized(int width, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit_scene_to_view();
    QGraphicsScene* scene_ptr_;
    QColor background_{0x55, 0x55, 0x55};
};

}  // namespace carvelle
