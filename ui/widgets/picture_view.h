#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace carvelle {

// A widget that paints one picture centred on a plain background, with an
// optional caption over it, or a placeholder text while it has no picture.
// The picture keeps its own device pixel ratio: a picture rendered at the
// screen's resolution is painted one pixel per device pixel.
class PictureView : public QWidget {
    Q_OBJECT
  public:
    explicit PictureView(QWidget* parent = nullptr);

    void set_background(const QColor& colour);
    QColor background() const { return background_; }

    // Shown centred while there is no picture.
    void set_placeholder(const QString& text, const QColor& colour);
    QString placeholder() const { return placeholder_; }

    void set_picture(const QImage& picture);
    bool has_picture() const { return !picture_.isNull(); }
    const QImage& picture() const { return picture_; }
    // Top-left corner of the picture in widget coordinates: centred,
    // rounding down, so that a picture larger than the widget is cut off
    // evenly.
    QPoint picture_position() const;

    // Painted over the picture, centred 10 pixels above the bottom edge.
    void set_caption(const QString& text, const QFont& font, const QColor& colour);
    QString caption() const { return caption_; }
    QRectF caption_rect() const;

  signals:
    void resized();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The accessible name is the text shown: the placeholder, or the caption.
    void name_after_text();

    QColor background_{0x55, 0x55, 0x55};
    QString placeholder_;
    QColor placeholder_colour_;
    QImage picture_;
    QString caption_;
    QFont caption_font_;
    QColor caption_colour_;
};

}  // namespace carvelle
